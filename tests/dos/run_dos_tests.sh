#!/usr/bin/env bash
# RAD.EXE in DOSBox against rad-headless: each group runs its cases in one DOSBox session without
# a display and compares what the DOS program wrote (PCX dumps, redirected output, exit codes
# recorded by a batch file, since DOSBox's own exit status is always 0, and the text screen,
# where standard error goes since COMMAND.COM cannot redirect it) with the Linux build's.
# It touches nothing outside WORK_DIR and stops only the processes it started.
#
# usage: run_dos_tests.sh GROUP WORK_DIR
#   GROUP: frames | failures | runtime | machine
# Tools come from the environment: RAD_EXE, DOSTEST_EXE, RAD_HEADLESS, RAD_MKMODEL, RAD_CONVERT,
# FRAME_CHECK, DOSTEST_EXPECT, RAD_MODELS_DIR, RAD_FIXTURES_DIR.
set -euo pipefail
source "$(dirname "$0")/dosbox.sh"

group=$1
work=$2

fail() {
    echo "dos test ($group): $*" >&2
    exit 1
}

command -v dosbox >/dev/null 2>&1 || fail "dosbox is missing; install the package dosbox (scripts/setup.sh does)"
rm -rf "$work"
mkdir -p "$work/c"
drive=$work/c
cp "$RAD_EXE" "$drive/RAD.EXE"
cp "$DOSTEST_EXE" "$drive/DOSTEST.EXE"

# RC.BAT FILE: writes the errorlevel (0 to 4, 4 meaning 4 or more) to FILE. A redirection on an
# IF line truncates its file even when the test is false, so each value has its own branch.
sed 's/$/\r/' >"$drive/RC.BAT" <<'EOF'
@ECHO OFF
IF ERRORLEVEL 4 GOTO four
IF ERRORLEVEL 3 GOTO three
IF ERRORLEVEL 2 GOTO two
IF ERRORLEVEL 1 GOTO one
ECHO 0 > %1
GOTO done
:four
ECHO 4 > %1
GOTO done
:three
ECHO 3 > %1
GOTO done
:two
ECHO 2 > %1
GOTO done
:one
ECHO 1 > %1
:done
EOF

batch=$drive/RUN.BAT
printf '@ECHO OFF\r\n' >"$batch"
add() {
    printf '%s\r\n' "$*" >>"$batch"
}

# dosbox_run [memsize MB] [xms true|false]: runs RUN.BAT, which ends with EXIT.
dosbox_run() {
    local memsize=${1:-16} xms=${2:-true}
    add "EXIT"
    dosbox_conf "$work/dosbox.conf" memsize="$memsize" xms="$xms"
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout 300 dosbox -conf "$work/dosbox.conf" -c "mount c $drive" -c "c:" -c "RUN.BAT" \
        >"$work/dosbox.log" 2>&1 || fail "DOSBox did not finish: $(tail -5 "$work/dosbox.log")"
}

# Output as DOS wrote it, with the text stream's CR LF back to LF.
dos_text() {
    sed -z 's/\r\n/\n/g' "$1"
}

exit_code_of() {
    [ -f "$1" ] || fail "no exit code recorded in $1"
    tr -d ' \r\n' <"$1"
}

status=0
check() {
    # check DESCRIPTION COMMAND...: runs COMMAND, reports and remembers a failure.
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        status=1
    fi
}

# screen_rows FILE: FILE's lines as the 80-column text screen shows them, each row with its
# trailing blanks dropped, up to the last row that is not blank. A line takes as many rows as
# its length needs; one of exactly 80 (or 160, ...) characters leaves the cursor at the start of
# the next row, so its line end adds an empty row.
screen_rows() {
    awk '{
        n = length($0)
        if (n == 0) print ""
        for (i = 1; i <= n; i += 80) print substr($0, i, 80)
        if (n > 0 && n % 80 == 0) print ""
    }' "$1" | sed 's/ *$//' | awk '{ row[NR] = $0; if ($0 != "") last = NR } END { for (i = 1; i <= last; ++i) print row[i] }'
}

# The text screen as DOSTEST.EXE wrote it, in the same form.
dos_screen() {
    dos_text "$1" | sed 's/ *$//' | awk '{ row[NR] = $0; if ($0 != "") last = NR } END { for (i = 1; i <= last; ++i) print row[i] }'
}

same_text() {
    if ! cmp -s "$1" "$2"; then
        echo "--- $1 and $2 differ:"
        diff <(tr '\r' '~' <"$1") <(tr '\r' '~' <"$2") | head -20
        return 1
    fi
}

equal() {
    [ "$1" = "$2" ] || {
        echo "expected '$2', got '$1'"
        return 1
    }
}

case $group in
frames)
    # Each case: a model, a script with drags, keys, focal-length and camera changes, a frame
    # count and a dump interval. The same run of rad-headless gives the expected frames.
    "$RAD_MKMODEL" cube --size 120 --output "$work/cube.3d" >/dev/null
    "$RAD_MKMODEL" sphere --faces 600 --output "$work/sphere.3d" >/dev/null
    "$RAD_CONVERT" "$RAD_FIXTURES_DIR/tools/ring.stl" "$work/ring.3d" --up y >/dev/null
    declare -A model frames every script ticks
    model[SHIPPED]=$RAD_MODELS_DIR/rad.3d frames[SHIPPED]=12 every[SHIPPED]=4 ticks[SHIPPED]=1
    script[SHIPPED]='1 buttons 1
1 move 40 -10
4 buttons 0
5 type q1w
9 buttons 2
9 move -25 15'
    model[CUBE]=$work/cube.3d frames[CUBE]=60 every[CUBE]=3 ticks[CUBE]=1
    script[CUBE]='1 buttons 1
2 move 30 0
6 move 0 -45
10 buttons 0
12 type qwasyx1234
24 buttons 2
25 move 60 -20
30 buttons 3
31 move -200 100
34 buttons 4
35 move 5 5
38 buttons 0
40 type 33333
46 key 0
46 key 72
48 type 22'
    model[SPHERE]=$work/sphere.3d frames[SPHERE]=40 every[SPHERE]=4 ticks[SPHERE]=0.5
    script[SPHERE]='1 move 100 100
3 buttons 1
3 move -500 300
8 buttons 0
10 type 1111111111
22 type 44444444
32 move 32767 -32768'
    # Long enough for the spin to pass through many angles: sin and cos there come from the
    # runtime on DOS and from glibc on Linux, which differ in the last bit for a few of them.
    model[LONG]=$RAD_MODELS_DIR/rad.3d frames[LONG]=600 every[LONG]=60 ticks[LONG]=0.25
    script[LONG]='1 buttons 1
1 move 7 -3
2 move 7 -3
200 buttons 0
300 type qwasyx34
400 buttons 2
400 move 30 30
420 buttons 0'
    model[RING]=$work/ring.3d frames[RING]=30 every[RING]=5 ticks[RING]=2.75
    script[RING]='1 buttons 1
1 move 0 80
6 buttons 0
7 type yyxxss
15 buttons 2
15 move -40 -40
20 type 3434'
    for name in "${!model[@]}"; do
        dir=$drive/$name
        mkdir -p "$dir/OUT" "$work/linux/$name"
        cp "${model[$name]}" "$dir/RAD.3D"
        cp "${model[$name]}" "$work/linux/$name/rad.3d"
        printf '%s\n' "${script[$name]}" >"$dir/S.TXT"
        (cd "$work/linux/$name" && "$RAD_HEADLESS" --input "$dir/S.TXT" --frames "${frames[$name]}" \
            --ticks-per-frame "${ticks[$name]}" --dump . --every "${every[$name]}" >report.txt)
        add "CD $name"
        add "..\\RAD.EXE /INPUT:S.TXT /FRAMES:${frames[$name]} /TICKS:${ticks[$name]} /DUMP:OUT /EVERY:${every[$name]} > REPORT.TXT"
        add "CALL ..\\RC.BAT RC.TXT"
        add "CD .."
    done
    dosbox_run
    for name in "${!model[@]}"; do
        dir=$drive/$name
        check "$name: exit status 0" equal "$(exit_code_of "$dir/RC.TXT")" 0
        check "$name: every dumped frame equals rad-headless's" "$FRAME_CHECK" "$dir/OUT" "$work/linux/$name"
        dos_text "$dir/REPORT.TXT" >"$dir/report.lf"
        check "$name: load messages and report equal rad-headless's" same_text "$dir/report.lf" "$work/linux/$name/report.txt"
    done
    ;;

failures)
    # Bad model files: the same messages as the Linux build and exit status 1: the load messages
    # on standard output, the line that says why on standard error, which on DOS reaches only the
    # screen; DOSTEST.EXE writes the screen to a file right after each run, on a screen cleared
    # before it. A model that loads after all would run one frame and end, so nothing here can
    # hang.
    # model_case NAME: RAD.EXE in NAME on its RAD.3D, rad-headless on the same rad.3d in the
    # Linux folder of that name.
    model_case() {
        (cd "$work/linux/$1" && { "$RAD_HEADLESS" --frames 1 rad.3d >out.txt 2>err.txt; echo $? >rc.txt; } || true)
        add "CD $1"
        add "CLS"
        add "..\\RAD.EXE /FRAMES:1 > OUT.TXT"
        add "CALL ..\\RC.BAT RC.TXT"
        add "..\\DOSTEST.EXE screen SCREEN.TXT"
        add "CD .."
    }
    # check_model_case NAME WHAT: the exit status, standard output and the screen as on Linux.
    check_model_case() {
        local dos=$drive/$1 linux=$work/linux/$1
        check "$2: exit status as on Linux ($(cat "$linux/rc.txt"))" \
            equal "$(exit_code_of "$dos/RC.TXT")" "$(cat "$linux/rc.txt")"
        dos_text "$dos/OUT.TXT" >"$dos/out.lf"
        check "$2: the Linux build's standard output" same_text "$dos/out.lf" "$linux/out.txt"
        dos_screen "$dos/SCREEN.TXT" >"$dos/screen.lf"
        screen_rows "$linux/err.txt" >"$linux/screen.txt"
        check "$2: the Linux build's standard error on the screen" same_text "$dos/screen.lf" "$linux/screen.txt"
    }
    cases=()
    for fixture in "$RAD_FIXTURES_DIR"/object/bad_*.3d "$RAD_FIXTURES_DIR"/object/degenerate.3d; do
        cases+=("$fixture")
    done
    i=0
    for fixture in "${cases[@]}"; do
        i=$((i + 1))
        mkdir -p "$drive/M$i" "$work/linux/M$i"
        cp "$fixture" "$drive/M$i/RAD.3D"
        cp "$fixture" "$work/linux/M$i/rad.3d"
        model_case "M$i"
    done
    # A directory where the model should be.
    mkdir -p "$drive/DIRMODEL/RAD.3D" "$work/linux/DIRMODEL/rad.3d"
    model_case DIRMODEL
    # No model at all.
    mkdir -p "$drive/NOMODEL" "$work/linux/NOMODEL"
    model_case NOMODEL
    # Bad switches and scripts: status 2 and one line naming the problem, before the program.
    cp "$RAD_MODELS_DIR/rad.3d" "$drive/RAD.3D"
    printf '1 move 1 2\n3 jump 4\n' >"$drive/BAD.TXT"
    switches=("/FRAMES:0" "/FRAMES:x" "/BOGUS" "/EVERY:0" "/TICKS:1.2.3" "/DUMP:NOWHERE" "/INPUT:MISSING.TXT"
        "/INPUT:BAD.TXT" "/INPUT:CON" "/INPUT:C:\\NUL.TXT")
    expect=("/FRAMES: needs a whole number" "/FRAMES: needs a whole number" "unknown switch '/BOGUS'"
        "/EVERY: needs a whole number" "/TICKS: needs a decimal number" "'NOWHERE' is not one"
        "MISSING.TXT" "BAD.TXT:2: unknown event 'jump'" "it is the DOS device CON, not a regular file"
        "it is the DOS device NUL, not a regular file")
    for j in "${!switches[@]}"; do
        add "CLS"
        add "RAD.EXE ${switches[$j]} > SW$j.TXT"
        add "CALL RC.BAT SWRC$j.TXT"
        add "DOSTEST.EXE screen SWSCR$j.TXT"
    done
    # CPU exceptions end the program with a message; the XMS block comes back each time.
    add "MEM > MEM1.TXT"
    add "DOSTEST.EXE divide > EXC1.TXT"
    add "CALL RC.BAT EXCRC1.TXT"
    add "DOSTEST.EXE selector > EXC2.TXT"
    add "CALL RC.BAT EXCRC2.TXT"
    add "RAD.EXE /FRAMES:0 > SWX.TXT"
    add "CD M1"
    add "..\\RAD.EXE /FRAMES:1 > FAILX.TXT"
    add "CD .."
    add "MEM > MEM2.TXT"
    dosbox_run
    i=0
    for fixture in "${cases[@]}"; do
        i=$((i + 1))
        check_model_case "M$i" "$(basename "$fixture")"
    done
    check "a directory as the model: exit status 1" equal "$(exit_code_of "$drive/DIRMODEL/RC.TXT")" 1
    check_model_case DIRMODEL "a directory as the model"
    check "no model: exit status 1" equal "$(exit_code_of "$drive/NOMODEL/RC.TXT")" 1
    check_model_case NOMODEL "no model"
    for j in "${!switches[@]}"; do
        check "${switches[$j]}: exit status 2" equal "$(exit_code_of "$drive/SWRC$j.TXT")" 2
        check "${switches[$j]}: nothing on standard output" test ! -s "$drive/SW$j.TXT"
        # The screen's rows joined, so that a message wrapped at the 80th column reads whole.
        check "${switches[$j]}: says what is wrong" grep -qF "${expect[$j]}" <(dos_text "$drive/SWSCR$j.TXT" | tr -d '\n')
        # One message, which may wrap onto a second row, then the usage at most.
        check "${switches[$j]}: one message, then the usage at most" \
            test "$(dos_screen "$drive/SWSCR$j.TXT" | wc -l)" -le 3
    done
    check "divide by zero: exit status 3" equal "$(exit_code_of "$drive/EXCRC1.TXT")" 3
    check "divide by zero: says where" grep -q "CPU exception 00h at program offset [0-9A-F]\{8\}h" "$drive/EXC1.TXT"
    check "bad selector: exit status 3" equal "$(exit_code_of "$drive/EXCRC2.TXT")" 3
    check "bad selector: a general protection fault with its error code" \
        grep -q "CPU exception 0Dh at program offset [0-9A-F]\{8\}h, error code 0098h" "$drive/EXC2.TXT"
    check "the extended memory is all given back" same_text \
        <(grep -i "extended" "$drive/MEM1.TXT") <(grep -i "extended" "$drive/MEM2.TXT")
    ;;

runtime)
    # The runtime's printing and mathematics executed on the DOS machine (x87 at 53 bits) against
    # glibc's printf and the same code compiled for Linux.
    add "DOSTEST.EXE formats math > RUNTIME.TXT"
    add "CALL RC.BAT RC.TXT"
    dosbox_run
    "$DOSTEST_EXPECT" formats math >"$work/expected.txt"
    dos_text "$drive/RUNTIME.TXT" >"$work/runtime.lf"
    check "DOSTEST exit status 0" equal "$(exit_code_of "$drive/RC.TXT")" 0
    check "formatted numbers and sin, cos, atan2 as on Linux" same_text "$work/runtime.lf" "$work/expected.txt"
    ;;

machine)
    # Machines RAD.EXE cannot run on: one line saying what to do, exit status 1, back at the
    # prompt. Two DOSBox sessions, one without XMS and one with 1 MB of memory in all.
    cp "$RAD_MODELS_DIR/rad.3d" "$drive/RAD.3D"
    add "RAD.EXE /FRAMES:1 > NOXMS.TXT"
    add "CALL RC.BAT NOXMSRC.TXT"
    dosbox_run 16 false
    printf '@ECHO OFF\r\n' >"$batch"
    add "RAD.EXE /FRAMES:1 > LOWMEM.TXT"
    add "CALL RC.BAT LOWMEMRC.TXT"
    dosbox_run 1 true
    check "no XMS: exit status 1" equal "$(exit_code_of "$drive/NOXMSRC.TXT")" 1
    check "no XMS: names HIMEM.SYS" grep -q "^No extended memory manager (XMS) found: load HIMEM.SYS" "$drive/NOXMS.TXT"
    check "no XMS: one line" test "$(wc -l <"$drive/NOXMS.TXT")" -eq 1
    check "too little memory: exit status 1" equal "$(exit_code_of "$drive/LOWMEMRC.TXT")" 1
    check "too little memory: says how much is needed" grep -q "^Not enough extended memory: RAD.EXE needs" "$drive/LOWMEM.TXT"
    ;;

*)
    fail "unknown group '$group'"
    ;;
esac

exit $status

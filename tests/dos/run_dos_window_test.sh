#!/usr/bin/env bash
# RAD.EXE as a user meets it: the interactive program in a DOSBox window under a private Xvfb,
# driven with xdotool. Mouse motion must move the light (the lit side of a sphere follows the
# pointer), the 1 key must bring the camera nearer (the sphere grows), and Escape, or Ctrl+C in
# a second run, must end the program with its report and return to the prompt (DOSBox then ends).
# Screenshots are DOSBox's own (Ctrl+F5). It stops only the processes it started.
#
# usage: run_dos_window_test.sh WORK_DIR    (tools from the environment, as run_dos_tests.sh)
set -euo pipefail
source "$(dirname "$0")/dosbox.sh"

work=$1

fail() {
    echo "dos window test: $*" >&2
    exit 1
}
trap 'echo "dos window test: stopped at line $LINENO" >&2' ERR

for tool in Xvfb xdotool dosbox; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (scripts/setup.sh installs it)"
done
rm -rf "$work"
mkdir -p "$work/c" "$work/capture"
cp "$RAD_EXE" "$work/c/RAD.EXE"
"$RAD_MKMODEL" sphere --faces 1200 --size 100 --output "$work/c/RAD.3D" >/dev/null

xvfb_pid=
dosbox_pid=
cleanup() {
    [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# A display of its own, picked at random far above the ones Xvfb -displayfd hands out (the
# window test's), so two tests starting at once do not meet; taken numbers are skipped, and a
# server that finds its number taken after all exits and is replaced.
for attempt in $(seq 20); do
    number=$((200 + RANDOM % 700))
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    # -noreset: a server that resets when its last client leaves refuses the next one meanwhile.
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        kill -0 "$xvfb_pid" 2>/dev/null || break
        DISPLAY=:$number xdotool getmouselocation >/dev/null 2>&1 && break
        sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && DISPLAY=:$number xdotool getmouselocation >/dev/null 2>&1; then
        echo "$number" >"$work/display"
        break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
[ -n "$xvfb_pid" ] || fail "Xvfb did not start: $(tail -3 "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")

dosbox_conf "$work/dosbox.conf" autolock=false captures="$work/capture" aspect=false

# DOSBox makes a new window when the video mode changes size: every key goes to the window there
# is now, tried again while a mode switch has none visible.
current_window() {
    local w
    for _ in $(seq 100); do
        kill -0 "$dosbox_pid" 2>/dev/null || return 1
        w=$(xdotool search --onlyvisible --name DOSBox 2>/dev/null | tail -1) || true
        [ -n "$w" ] && {
            echo "$w"
            return 0
        }
        sleep 0.1
    done
    return 1
}

send_key() {
    local w
    for _ in $(seq 20); do
        w=$(current_window) && xdotool key --window "$w" "$1" 2>/dev/null && return 0
        # A key that ends the program may have arrived all the same.
        kill -0 "$dosbox_pid" 2>/dev/null || return 0
        sleep 0.2
    done
    fail "xdotool cannot type $1 into DOSBox's window"
}

# start_dosbox REPORT: RAD.EXE without switches, its output to REPORT; waits for the window.
start_dosbox() {
    HOME=$work SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -c "mount c $work/c" -c "c:" \
        -c "RAD.EXE > $1" -c "exit" >"$work/dosbox.log" 2>&1 &
    dosbox_pid=$!
    window=$(current_window) || fail "no DOSBox window: $(tail -3 "$work/dosbox.log")"
    # The pointer inside the window, so that its motion reaches DOSBox's mouse.
    for _ in $(seq 20); do
        window=$(current_window) && xdotool mousemove --window "$window" 160 100 2>/dev/null && break
        sleep 0.2
    done
    sleep 3 # the model loads, the frame loop runs
}

shots=0
# shot: DOSBox's screenshot of the screen as it is now; prints "lit N balance B".
shot() {
    send_key ctrl+F5
    for _ in $(seq 50); do
        [ "$(find "$work/capture" -name '*.png' | wc -l)" -gt "$shots" ] && break
        sleep 0.1
    done
    shots=$((shots + 1))
    local file
    file=$(find "$work/capture" -name '*.png' | sort | tail -1)
    [ -n "$file" ] || fail "DOSBox wrote no screenshot"
    "$SHOT_MEASURE" "$file"
}

field() {
    # field NAME "lit N balance B" -> the number after NAME
    echo "$2" | awk -v name="$1" '{ for (i = 1; i < NF; ++i) if ($i == name) print $(i + 1) }'
}

wait_exit() {
    for _ in $(seq 300); do
        kill -0 "$dosbox_pid" 2>/dev/null || {
            dosbox_pid=
            return 0
        }
        sleep 0.1
    done
    fail "$1 did not end the program and return to the prompt (DOSBox is still running)"
}

start_dosbox REPORT.TXT
before=$(shot)
for _ in $(seq 20); do
    xdotool mousemove_relative -- 20 0 || fail "xdotool cannot move the pointer"
    sleep 0.03
done
sleep 1
lit_right=$(shot)
for _ in $(seq 8); do
    send_key 1
    sleep 0.1
done
sleep 1
nearer=$(shot)
echo "start: $before; light moved right: $lit_right; camera nearer: $nearer"
awk -v a="$(field balance "$before")" -v b="$(field balance "$lit_right")" 'BEGIN { exit !(b > a + 2) }' ||
    fail "moving the mouse right did not light the right side (balance $before -> $lit_right)"
awk -v a="$(field lit "$lit_right")" -v b="$(field lit "$nearer")" 'BEGIN { exit !(b > a * 1.2) }' ||
    fail "the 1 key did not bring the sphere nearer (lit pixels $lit_right -> $nearer)"
send_key Escape
wait_exit Escape
grep -q "Frames: " "$work/c/REPORT.TXT" || fail "no report after Escape: $(tail -c 300 "$work/c/REPORT.TXT")"
grep -q "% of the faces are visible" "$work/c/REPORT.TXT" || fail "the report has no share of visible faces"

start_dosbox BREAK.TXT
send_key ctrl+c
wait_exit Ctrl+C
grep -q "Frames: " "$work/c/BREAK.TXT" || fail "no report after Ctrl+C: $(tail -c 300 "$work/c/BREAK.TXT")"
echo "dos window test passed"

#!/usr/bin/env bash
# End-to-end test of the real window: runs rad under a private Xvfb, drives it with xdotool as
# a user would, checks screenshots with window_check, and checks the report and exit status.
# It touches nothing outside WORK_DIR and stops only the processes it started.
#
# usage: run_window_test.sh RAD MODEL WORK_DIR WINDOW_CHECK
set -euo pipefail

rad=$1
model=$2
work=$3
check=$4

fail() {
    echo "window test: $*" >&2
    exit 1
}

for tool in Xvfb xdotool xwd; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail "$tool is missing; install the packages xvfb xdotool x11-apps (scripts/setup.sh does)"
done
[ -f "$model" ] || fail "the default model $model is missing"

rm -rf "$work"
mkdir -p "$work"
xvfb_pid=
rad_pid=
cleanup() {
    [ -n "$rad_pid" ] && kill "$rad_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display number within 10 seconds"
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
# In a sanitizer build: the desktop libraries SDL loads (libdbus, the dynamically loaded GL
# driver) keep allocations to the end that the leak checker cannot attribute. The headless
# tests check the same start-up, loop and shutdown for leaks; here the rest stays checked.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# start_rad DIR: starts rad in DIR and sets rad_pid and window to its process and window.
start_rad() {
    (cd "$1" && exec "$rad" >stdout.txt 2>stderr.txt) &
    rad_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^rad$' | head -n 1) ||
        fail "no window named rad appeared within 20 seconds; rad said: $(cat "$1/stdout.txt" "$1/stderr.txt")"
    # xwd dumps only the part of a window that lies on the screen: keep all of it there.
    xdotool windowmove --sync "$window" 0 0
    xdotool windowfocus --sync "$window"
    # Let the window take focus and draw a few frames.
    sleep 0.5
}

shot() {
    xwd -id "$window" -silent -out "$1"
}

# wait_exit: waits up to 20 seconds for rad to end and leaves its status in rad_status.
wait_exit() {
    for _ in $(seq 200); do
        kill -0 "$rad_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$rad_pid" 2>/dev/null && fail "rad did not end within 20 seconds"
    rad_status=0
    wait "$rad_pid" || rad_status=$?
    rad_pid=
}

# check_report DIR: the report's lines, in order, after the load messages.
check_report() {
    local report
    report=$(tr '\r' '\n' <"$1/stdout.txt" | grep -v -e '^read ' -e '^Load Object' -e '^Get size' -e '^Alloc Object')
    echo "$report"
    echo "$report" | grep -Eq '^Frames:        [0-9]+$' || fail "no frame count in the report"
    echo "$report" | grep -Eq '^elapsed time   [0-9]+\.[0-9]{6} seconds$' || fail "no elapsed time in the report"
    echo "$report" | grep -Eq '^average fps    [0-9]+\.[0-9]{6}$' || fail "no frame rate in the report"
    echo "$report" | grep -Eq '^[0-9]+\.[0-9]{2}% of the faces are visible$' || fail "no share of visible faces"
    [ "$(echo "$report" | wc -l)" -eq 4 ] || fail "the report is not four lines"
    [ ! -s "$1/stderr.txt" ] || fail "rad wrote to standard error: $(cat "$1/stderr.txt")"
}

echo "== the default model, light moved left, then right and nearer"
mkdir -p "$work/model"
cp "$model" "$work/model/rad.3d"
start_rad "$work/model"
# Mouse motion reaches the program only while the window has focus and holds the pointer.
xdotool mousemove --window "$window" 480 360
sleep 0.2
for _ in $(seq 8); do xdotool mousemove_relative -- -60 0; sleep 0.05; done
sleep 0.5
shot "$work/left.xwd"
"$check" object "$work/left.xwd" left | tee "$work/left.txt"
for _ in $(seq 20); do xdotool mousemove_relative -- 60 0; sleep 0.05; done
# '1' thirty times: the camera comes 300 units nearer and the object grows about threefold.
xdotool key --delay 20 $(printf '1 %.0s' $(seq 30))
sleep 0.5
shot "$work/near.xwd"
"$check" object "$work/near.xwd" right | tee "$work/near.txt"
far_area=$(sed -n 's/^area //p' "$work/left.txt")
near_area=$(sed -n 's/^area //p' "$work/near.txt")
[ "$near_area" -gt $((far_area * 2)) ] ||
    fail "after thirty presses of '1' the object covers $near_area pixels, not more than twice $far_area"
"$check" png "$work/near.xwd" "$work/window.png"
xdotool key Escape
wait_exit
[ "$rad_status" -eq 0 ] || fail "rad ended with status $rad_status after Escape"
check_report "$work/model"

echo "== a box around the eye fills the picture: 4:3 and letterboxed in a tall window"
mkdir -p "$work/box"
"$check" box "$work/box/rad.3d"
start_rad "$work/box"
xdotool windowsize --sync "$window" 800 900
sleep 0.5
shot "$work/box.xwd"
"$check" filled "$work/box.xwd"
echo "== and in a wide one"
xdotool windowsize --sync "$window" 1200 600
sleep 0.5
shot "$work/wide.xwd"
"$check" filled "$work/wide.xwd"
# Ctrl+C in the terminal (SIGINT) types Escape: the run ends normally, with its report.
kill -INT "$rad_pid"
wait_exit
[ "$rad_status" -eq 0 ] || fail "rad ended with status $rad_status after SIGINT"
check_report "$work/box"

echo "== SIGTERM and SIGHUP end the run as Escape does, with the report"
for signal_name in TERM HUP; do
    mkdir -p "$work/signal-$signal_name"
    cp "$model" "$work/signal-$signal_name/rad.3d"
    start_rad "$work/signal-$signal_name"
    kill -"$signal_name" "$rad_pid"
    wait_exit
    [ "$rad_status" -eq 0 ] || fail "rad ended with status $rad_status after SIG$signal_name"
    check_report "$work/signal-$signal_name"
done

echo "== without a display rad says so and exits 1"
mkdir -p "$work/nodisplay"
cp "$model" "$work/nodisplay/rad.3d"
status=0
(cd "$work/nodisplay" && DISPLAY= exec "$rad" >stdout.txt 2>stderr.txt) || status=$?
[ "$status" -eq 1 ] || fail "without a display rad exited with $status, not 1"
message=$(tr '\r' '\n' <"$work/nodisplay/stdout.txt" | tail -n 1)
echo "$message"
case "$message" in
"rad: cannot open a window: "*) ;;
*) fail "without a display the last line is '$message'" ;;
esac
[ ! -s "$work/nodisplay/stderr.txt" ] || fail "without a display rad also wrote: $(cat "$work/nodisplay/stderr.txt")"
echo "window test passed"

#!/usr/bin/env bash
# End-to-end test of the real window: runs rad under a private Xvfb with a small window manager
# (openbox, so that full screen and closing act as on a desktop), drives it with xdotool as a
# user would, checks screenshots with window_check, and checks the report and exit status.
# It touches nothing outside WORK_DIR and stops only the processes it started.
#
# usage: run_window_test.sh RAD MODEL WORK_DIR WINDOW_CHECK RAD_HEADLESS FIXTURES
set -euo pipefail

rad=$1
model=$2
work=$3
check=$4
headless=$5
fixtures=$6

fail() {
    echo "window test: $*" >&2
    exit 1
}

for tool in Xvfb xdotool xwd openbox; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail "$tool is missing; install the packages xvfb xdotool x11-apps openbox (scripts/setup.sh does)"
done
[ -f "$model" ] || fail "the default model $model is missing"

rm -rf "$work"
mkdir -p "$work"
xvfb_pid=
wm_pid=
rad_pid=
cleanup() {
    [ -n "$rad_pid" ] && kill "$rad_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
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

# The window manager with a configuration of its own: Alt+F4 closes a window, as on most
# desktops, and no key is bound to anything else (Debian's default sends Print Screen to a
# screenshot tool, as many desktops do, so rad would never see it).
cat >"$work/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
XML
HOME="$work" openbox --sm-disable --config-file "$work/openbox.xml" >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox did not start: $(cat "$work/openbox.log")"
    sleep 0.1
done

# start_rad DIR [ARGUMENTS...]: starts rad in DIR and sets rad_pid and window to its process
# and window.
start_rad() {
    local dir=$1
    shift
    (cd "$dir" && exec "$rad" "$@" >stdout.txt 2>stderr.txt) &
    rad_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^rad( - .*)?$' | head -n 1) ||
        fail "no window named rad appeared within 20 seconds; rad said: $(cat "$dir/stdout.txt" "$dir/stderr.txt")"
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

# resize W H: the window's inside to W x H, then a few frames at that size.
resize() {
    xdotool windowsize --sync "$window" "$1" "$2"
    sleep 0.5
    local size
    size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$size" = "$1x$2" ] || fail "the window is $size, not $1x$2"
}

# filled NAME ASPECT SCALE: the box's screenshot fills exactly the picture's place; with SCALE
# nearest or integer each source pixel is also one colour over its whole block.
filled() {
    shot "$work/$1.xwd"
    "$check" filled "$work/$1.xwd" "$2" "$3" || fail "$1: the picture is not where it belongs"
}

echo "== a box around the eye fills the picture: square pixels, letterboxed in a tall window"
mkdir -p "$work/box"
"$check" box "$work/box/rad.3d"
start_rad "$work/box"
resize 800 900
filled tall 16:10 nearest
echo "== and in a wide one"
resize 1200 600
filled wide 16:10 nearest
echo "== and in one whose sides do not divide evenly"
resize 1001 707
filled odd 16:10 nearest
# Ctrl+C in the terminal (SIGINT) types Escape: the run ends normally, with its report.
kill -INT "$rad_pid"
wait_exit
[ "$rad_status" -eq 0 ] || fail "rad ended with status $rad_status after SIGINT"
check_report "$work/box"

echo "== --aspect 4:3: the tall pixels of a 4:3 monitor"
start_rad "$work/box" --aspect 4:3
resize 800 900
filled tall43 4:3 nearest
resize 1200 600
filled wide43 4:3 nearest
xdotool key Escape
wait_exit

echo "== --vsync: SDL's renderer, which waits for the display, shows the same place"
start_rad "$work/box" --vsync
resize 1001 707
filled vsync-odd 16:10 any
resize 800 900
filled vsync-tall 16:10 any
xdotool key Escape
wait_exit
[ "$rad_status" -eq 0 ] || fail "rad --vsync ended with status $rad_status after Escape"
check_report "$work/box"

echo "== --integer-scale: whole-number scale factors only"
start_rad "$work/box" --integer-scale
resize 1000 700
filled integer 16:10 integer
resize 700 1000
filled integer-tall 16:10 integer
xdotool key Escape
wait_exit
start_rad "$work/box" --integer-scale --aspect=4:3
resize 1000 900
filled integer43 4:3 integer
xdotool key Escape
wait_exit
[ "$rad_status" -eq 0 ] || fail "rad ended with status $rad_status after Escape"

echo "== Ctrl+F10 frees the pointer, a click holds it again; the title says how"
start_rad "$work/box"
title() {
    xdotool getwindowname "$window"
}
pointer_x() {
    xdotool getmouselocation --shell | sed -n 's/^X=//p'
}
# One past the window's right edge on the screen.
window_right=$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ {x=$4} /Width:/ {w=$2} END {print x + w}')
[ "$(title)" = "rad - Ctrl+F10 frees the mouse" ] || fail "while it holds the pointer the title is '$(title)'"
# Held, the pointer cannot leave the window: a move far right stops at its edge.
xdotool mousemove 1800 500
sleep 0.2
[ "$(pointer_x)" -lt "$window_right" ] || fail "the held pointer left the window (x $(pointer_x))"
xdotool key ctrl+F10
sleep 0.3
[ "$(title)" = "rad - click in the picture to hold the mouse" ] || fail "after Ctrl+F10 the title is '$(title)'"
xdotool mousemove 1800 500
sleep 0.2
[ "$(pointer_x)" -eq 1800 ] || fail "after Ctrl+F10 the pointer cannot leave the window (x $(pointer_x))"
xdotool mousemove 400 300 click 1
sleep 0.3
[ "$(title)" = "rad - Ctrl+F10 frees the mouse" ] || fail "after a click in the window the title is '$(title)'"
xdotool mousemove 1800 500
sleep 0.2
[ "$(pointer_x)" -lt "$window_right" ] || fail "after the click the pointer is free (x $(pointer_x))"
echo "== Alt+Enter fills the screen and gives the window back; the window manager closes it"
xdotool key alt+Return
sleep 0.5
[ "$(xwininfo -id "$window" | awk '/Width:/ {print $2}')" -eq 1920 ] || fail "Alt+Enter did not fill the screen"
filled full 16:10 nearest
xdotool key alt+Return
sleep 0.5
[ "$(xwininfo -id "$window" | awk '/Width:/ {print $2}')" -eq 960 ] || fail "a second Alt+Enter did not give the window back"
xdotool key alt+F4
wait_exit
[ "$rad_status" -eq 0 ] || fail "rad ended with status $rad_status when the window was closed"
check_report "$work/box"

# screenshot DIR NAME: presses Print Screen and waits for rad to say it wrote NAME; sets frame
# to the frame it shows.
screenshot() {
    local said
    xdotool key Print
    for _ in $(seq 50); do
        said=$(grep "^rad: wrote $2 " "$1/stderr.txt" || true)
        [ -n "$said" ] && break
        sleep 0.1
    done
    [ -n "$said" ] || fail "Print Screen wrote no $2; rad said: $(cat "$1/stderr.txt")"
    [ -f "$1/$2" ] || fail "rad said it wrote $2, but there is none"
    frame=$(echo "$said" | sed -n 's/.*(frame \([0-9]*\))$/\1/p')
    [ -n "$frame" ] || fail "no frame number in '$said'"
}

# same_as_headless DIR SHOT MODEL: SHOT is the frame rad-headless dumps for MODEL at $frame.
same_as_headless() {
    rm -rf "$1/headless"
    "$headless" --frames "$frame" --dump "$1/headless" --every "$frame" "$3" >/dev/null ||
        fail "rad-headless could not draw $3"
    cmp -s "$1/$2" "$1/headless/$(printf 'frame-%06d.png' "$frame")" ||
        fail "$2 differs from the frame $frame rad-headless dumps for $3"
}

echo "== Print Screen writes the picture shown, the frame rad-headless dumps"
mkdir -p "$work/shots"
cp "$model" "$work/shots/rad.3d"
start_rad "$work/shots"
screenshot "$work/shots" rad-0001.png
same_as_headless "$work/shots" rad-0001.png "$work/shots/rad.3d"
screenshot "$work/shots" rad-0002.png
same_as_headless "$work/shots" rad-0002.png "$work/shots/rad.3d"
xdotool key Escape
wait_exit
[ "$rad_status" -eq 0 ] || fail "rad ended with status $rad_status after Escape"
[ "$(grep -c '^rad: wrote ' "$work/shots/stderr.txt")" -eq 2 ] || fail "rad said more than the two screenshots"

echo "== the window holds whole frames: stopped, it shows one that rad-headless draws"
# Each picture is drawn where it differs from the one before; a part left out would show as a
# mix of frames. Stopped, rad shows its last picture; Print Screen, typed while it is stopped,
# names a frame a little after it once rad goes on.
mkdir -p "$work/stopped"
cp "$model" "$work/stopped/rad.3d"
start_rad "$work/stopped"
kill -STOP "$rad_pid"
shot "$work/stopped/stopped.xwd"
xdotool key Print
kill -CONT "$rad_pid"
screenshot "$work/stopped" rad-0001.png
"$headless" --frames "$frame" --dump "$work/stopped/frames" "$work/stopped/rad.3d" >/dev/null ||
    fail "rad-headless could not draw the model"
"$check" frame "$work/stopped/stopped.xwd" "$work/stopped/frames" $((frame > 1000 ? frame - 1000 : 1)) "$frame" ||
    fail "the stopped window does not show a whole frame"
rm -rf "$work/stopped/frames"
xdotool key Escape
wait_exit
[ "$rad_status" -eq 0 ] || fail "rad ended with status $rad_status after Escape"

echo "== rad MESH: an OBJ and an STL converted in memory stand upright, as turned by hand"
for mesh in upright_tetra.obj upright_tetra.stl; do
    dir="$work/${mesh%.*}-${mesh##*.}"
    mkdir -p "$dir"
    start_rad "$dir" "$fixtures/$mesh"
    screenshot "$dir" rad-0001.png
    same_as_headless "$dir" rad-0001.png "$fixtures/upright_tetra.3d"
    xdotool key Escape
    wait_exit
    [ "$rad_status" -eq 0 ] || fail "rad $mesh ended with status $rad_status"
    grep -q "^rad: $fixtures/$mesh -> memory$" "$dir/stdout.txt" || fail "rad $mesh printed no summary"
done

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
message=$(cat "$work/nodisplay/stderr.txt")
echo "$message"
case "$message" in
"rad: cannot open a window: "*) ;;
*) fail "without a display rad said '$message'" ;;
esac
[ "$(wc -l <"$work/nodisplay/stderr.txt")" -eq 1 ] || fail "without a display rad said more than one line"
tail -c 1 "$work/nodisplay/stdout.txt" | od -c | grep -q '\\r' ||
    fail "without a display the load messages did not end as the loader ended them"
echo "window test passed"

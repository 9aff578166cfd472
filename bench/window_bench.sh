#!/usr/bin/env bash
# The window's cost: rad in a real window under a private Xvfb (no GPU) against rad-headless on
# the same model, each running the program's own frame loop for about the same time with no
# input, both timed by the program's own report, in turn ROUNDS times (the machine may be shared
# and noisy). Prints each round's frame rates and ratio, then the median ratio.
# It touches nothing outside its scratch directory and stops only the processes it started.
#
# usage: bench/window_bench.sh [BUILD_DIR] [MODEL] [SECONDS] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
model=$(realpath "${2:-models/rad.3d}")
seconds=${3:-5}
rounds=${4:-5}
rad=$(realpath "$build/rad")
headless=$(realpath "$build/rad-headless")

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "window_bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb_pid=
rad_pid=
cleanup() {
    [ -n "$rad_pid" ] && kill "$rad_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cp "$model" "$work/rad.3d"

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "window_bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY

fps_of() { tr '\r' '\n' <"$1" | sed -n 's/^average fps *//p'; }
frames_of() { tr '\r' '\n' <"$1" | sed -n 's/^Frames: *//p'; }

ratios=()
for round in $(seq "$rounds"); do
    (cd "$work" && exec "$rad" >window.txt 2>&1) &
    rad_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^rad( - .*)?$' | head -n 1)
    xdotool windowfocus --sync "$window"
    sleep "$seconds"
    xdotool key Escape
    wait "$rad_pid" || true
    rad_pid=
    window_fps=$(fps_of "$work/window.txt")
    frames=$(frames_of "$work/window.txt")

    (cd "$work" && "$headless" --frames "$frames" >headless.txt 2>&1)
    headless_fps=$(fps_of "$work/headless.txt")
    ratio=$(awk -v w="$window_fps" -v h="$headless_fps" 'BEGIN { printf "%.3f", w / h }')
    ratios+=("$ratio")
    echo "round $round: window $window_fps fps over $frames frames, headless $headless_fps fps over the same frames: $ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "model $model: window / headless frame rate, median of $rounds rounds: $median"

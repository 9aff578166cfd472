#!/usr/bin/env bash
# Frame rate of RAD.EXE in DOSBox, run by hand (never by the tests):
#
#   bench/dos/dos_bench.sh [FRAMES] [RAD.EXE] [RAD-HEADLESS]
#
# Runs the shipped model for FRAMES frames (default 40) of the automatic spin in DOSBox without a
# display, once per CPU setting below, and prints the program's own "average fps" from its
# report (the BIOS tick count, so the time is the emulated machine's). rad-headless's rate on this
# machine is printed beside them, over 1000 times as many frames so its clock's 55 ms steps do
# not matter. Build both first (scripts/test does).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tests/dos/dosbox.sh"
frames=${1:-40}
rad_exe=${2:-$top/build-dos/RAD.EXE}
headless=${3:-$top/build/rad-headless}
[ -f "$rad_exe" ] || rad_exe=$top/build/dos/RAD.EXE
[ -f "$rad_exe" ] || { echo "no RAD.EXE: run scripts/build-dos" >&2; exit 1; }
rad_exe=$(realpath "$rad_exe")
[ -x "$headless" ] && headless=$(realpath "$headless")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c"
cp "$rad_exe" "$work/c/RAD.EXE"
cp "$top/models/rad.3d" "$work/c/RAD.3D"

# run CORE CYCLES: the report's fps for one DOSBox session.
run() {
    dosbox_conf "$work/dosbox.conf" core="$1" cycles="$2"
    printf '@ECHO OFF\r\nRAD.EXE /FRAMES:%s > REPORT.TXT\r\nEXIT\r\n' "$frames" >"$work/c/RUN.BAT"
    rm -f "$work/c/REPORT.TXT"
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" \
        -c "mount c $work/c" -c "c:" -c "RUN.BAT" >"$work/dosbox.log" 2>&1
    sed -n 's/.*average fps *\([0-9.]*\).*/\1/p' "$work/c/REPORT.TXT"
}

echo "shipped model (models/rad.3d), $frames frames"
printf '%-40s %s\n' "DOSBox setting" "frames a second"
for setting in "dynamic max" "normal max" "normal fixed 20000" "normal fixed 60000" "dynamic fixed 150000"; do
    core=${setting%% *}
    cycles=${setting#* }
    printf '%-40s %s\n' "core=$core cycles=$cycles" "$(run "$core" "$cycles")"
done
if [ -x "$headless" ]; then
    mkdir -p "$work/linux"
    cp "$top/models/rad.3d" "$work/linux/rad.3d"
    rate=$(cd "$work/linux" && "$headless" --frames "$((frames * 1000))" | sed -n 's/.*average fps *\([0-9.]*\).*/\1/p')
    printf '%-40s %s\n' "rad-headless on this machine" "$rate"
fi

#!/usr/bin/env bash
# The benchmark's set-up: the packages rad-bench measures against and with (Mesa's OSMesa for
# the OpenGL peer, glmark2-data for the bunny), then a Release build with rad-bench. Run it once;
# then build/bench/rad-bench (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
rad_setup bench
rad_build build -DCMAKE_BUILD_TYPE=Release
echo "built build/bench/rad-bench; run: build/bench/rad-bench --json build/bench.json"

#!/usr/bin/env bash
# Boundary recovery of every benchmark device, with TetGen on the same surfaces.
# Usage: bash bench/recovery/run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
for d in cube two_cubes nested_cubes cylinder12 turned_cube thin_plate cylinder64 magnet_on_plate partial_face \
         nested3 cube_array; do
  "$build/bench/bench_recovery" --device "$d"
done

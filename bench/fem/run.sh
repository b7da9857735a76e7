#!/usr/bin/env bash
# The three devices at three mesh sizes (convergence; the script mesh, graded by the anisotropic
# refinement), then the cube magnet at about one million vertices on one and on eight threads.
set -euo pipefail
build="${1:-build}"
exe="$build/bench/bench_fem"
for device in cube-magnet bar-current cube-magnet-mu10; do
  for v in 0.0001 0.00003 0.00001; do
    "$exe" --device "$device" --volume "$v" --threads 8 --no-peer
  done
done
"$exe" --device cube-magnet --volume "${BENCH_FEM_VOLUME:-0.000003}" --threads 1
"$exe" --device cube-magnet --volume "${BENCH_FEM_VOLUME:-0.000003}" --threads 8

#!/usr/bin/env bash
# Soft-material devices on grid meshes at three sizes, each against the edge-element reference on the same
# mesh (the reference's own convergence shows in its column), then the yoke at about 500,000 elements with
# the magnetic scalar potential and with the three components of A (time, iterations, memory).
set -euo pipefail
build="${1:-build}"
exe="$build/bench/bench_fem"
for device in cube-magnet-mu10 yoke; do
  for v in 0.000002 0.0000003 0.00000008; do
    "$exe" --device "$device" --mesh grid --volume "$v" --threads 8 --no-peer
  done
done
for formulation in auto vector; do
  "$exe" --device yoke --mesh grid --volume "${BENCH_YOKE_VOLUME:-0.0000003}" --threads 8 --no-peer --no-reference \
    --formulation "$formulation"
done

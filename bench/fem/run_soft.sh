#!/usr/bin/env bash
# Soft-material devices on grid meshes at several sizes, each against the edge-element reference on the same
# mesh (the reference's own convergence shows in its column), then the yoke at about 500,000 elements with
# the magnetic scalar potential and with the three components of A (time, iterations, memory).
set -euo pipefail
build="${1:-build}"
exe="$build/bench/bench_fem"
# Grid spacings 0.05/m for the cube, 0.01/m for the yoke (cbrt(6 V) rounded to them).
for v in 0.000002 0.0000003 0.00000008; do
  "$exe" --device cube-magnet-mu10 --mesh grid --volume "$v" --threads 8 --no-peer
done
for v in 0.0000003 0.00000008; do
  "$exe" --device yoke --mesh grid --volume "$v" --threads 8 --no-peer
done
for formulation in auto vector; do
  "$exe" --device yoke --mesh grid --volume "${BENCH_YOKE_VOLUME:-0.0000003}" --threads 8 --no-peer --no-reference \
    --formulation "$formulation"
done

#!/usr/bin/env bash
# The cube magnet with linear and with quadratic elements over a range of MESH_VOLUME_BOUND values, one
# process per run; prints the worst error at the reference points, size, time and memory of each.
#   bench/fem_order/run.sh [BUILD_DIR] [THREADS] [PRECONDITIONER: ic|amg|auto, default amg]
# BENCH_BOX (air box half-side, default 1), BENCH_ANISOTROPIC (default 0.001) and BENCH_ORDER1_VOLUMES,
# BENCH_ORDER2_VOLUMES (lists) change the runs.
set -euo pipefail
build="${1:-build}"
threads="${2:-6}"
preconditioner="${3:-amg}"
box="${BENCH_BOX:-1}"
anisotropic="${BENCH_ANISOTROPIC:-0.001}"
exe="$build/bench/bench_fem_order"
printf '%-5s %-8s %9s %9s %11s %9s %8s %8s %8s\n' order volume elements unknowns worst_error mesh_s solve_s iter peak_mb
run() {
  "$exe" --order "$1" --volume "$2" --threads "$threads" --preconditioner "$preconditioner" --box "$box" \
    --anisotropic "$anisotropic" | awk -v o="$1" '/^order=/ {
    for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
    printf "%-5s %-8s %9s %9s %11s %9s %8s %8s %8s\n", o, f["volume"], f["elements"], f["unknowns"],
      f["worst_error"], f["mesh_s"], f["solve_s"], f["iterations"], f["peak_mb"] }'
}
for v in ${BENCH_ORDER1_VOLUMES:-0.001 0.0001 0.00003}; do run 1 "$v"; done
for v in ${BENCH_ORDER2_VOLUMES:-0.001 0.0003 0.0001}; do run 2 "$v"; done

#!/usr/bin/env bash
# Incomplete Cholesky against algebraic multigrid, side by side on one mesh each: the cube magnet (vector
# potential), the cube magnet with mu 10 and the iron yoke (scalar potential) through MeshSolve at about
# 34 k, 325 k and (cube magnet) 1.07 M vertices; then the cube's grid Laplacian at 1, 3.4 and 8 million
# unknowns (the 8 M case needs about 5 GB and runs only with BENCH_AMG_LARGE=1). Six threads.
set -euo pipefail
build="${1:-build}"
exe="$build/bench/bench_amg"
"$exe" --device cube-magnet --volume 0.0001 --volume 0.00001 --volume 0.000003 --threads 6
"$exe" --device cube-magnet-mu10 --volume 0.0001 --volume 0.00001 --threads 6
"$exe" --device yoke --volume 0.0001 --volume 0.00001 --threads 6
grids=(--grid 99 --grid 150)
if [ "${BENCH_AMG_LARGE:-0}" = 1 ]; then grids+=(--grid 199); fi
"$exe" "${grids[@]}" --threads 6

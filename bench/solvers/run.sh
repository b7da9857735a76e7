#!/usr/bin/env bash
# Our solvers against Eigen's on the stiffness matrix of a 45 x 45 x 45 cube (97336 unknowns).
# The direct factorisation of that size takes minutes; BENCH_SOLVERS_DIRECT_GRID sets its own size.
set -euo pipefail
build="${1:-build}"
exe="$build/bench/bench_solvers"
"$exe" --grid "${BENCH_SOLVERS_GRID:-45}" --methods pcg,cg
"$exe" --grid "${BENCH_SOLVERS_DIRECT_GRID:-30}" --methods direct

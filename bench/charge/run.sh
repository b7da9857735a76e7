#!/usr/bin/env bash
# Charge-sheet benchmark: evaluation rates (one core, all cores) and the cube check.
set -euo pipefail
build="${1:-build}"
"$build/bench/bench_charge" --rate
"$build/bench/bench_charge" --cube 0.5,0.3,0.2 --magnetisation 0.3,-0.2,1.1

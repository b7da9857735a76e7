#!/usr/bin/env bash
# Field-query benchmark: 1000 sheets x 100,000 points on one thread and on every core.
set -euo pipefail
build="${1:-build}"
"$build/bench/bench_field" --sheets 1000 --points 100000 --threads 1
"$build/bench/bench_field" --sheets 1000 --points 100000

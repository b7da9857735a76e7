#!/usr/bin/env bash
# The mesh build of every device against TetGen on the same structures; the box also at about 1.5 million
# elements. Usage: bash bench/meshbuild/run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
bench="$build/bench/bench_meshbuild"
for d in box cylinder stack array on_plate nested; do "$bench" --device "$d" --volume 0.0001; done
"$bench" --device box --volume 0.0000075

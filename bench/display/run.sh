#!/usr/bin/env bash
# Display benchmark: a device meshed to about a million elements with the mesh overlay shown, and a
# 256 x 256 slice of a charge cube's field, on Mesa's software renderer.
set -euo pipefail
build="${1:-build}"
[ -x "$build/bench/bench_display" ] || { echo "bench_display: not built (graphical build off)"; exit 0; }
LIBGL_ALWAYS_SOFTWARE=1 "$build/bench/bench_display" --volume-bound 0.00000001 --slice-n 8 --frames 20

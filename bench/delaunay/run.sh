#!/usr/bin/env bash
# Delaunay insertion against TetGen: 10^5 points in both orders, and 10^6 points in BRIO order whose
# written mesh is then checked to be Delaunay. Usage: bash bench/delaunay/run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
bench="$build/bench/bench_delaunay"
check="$build/bench/check_delaunay_mesh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$bench" --points 100000 --seed 1 --order brio
"$bench" --points 100000 --seed 1 --order drawn
"$bench" --points 1000000 --seed 1 --order brio --write "$tmp/mesh"
"$check" "$tmp/mesh"

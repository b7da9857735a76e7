#!/usr/bin/env bash
# Runs every benchmark's run.sh (bench/*/run.sh) against the build folder given.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
for r in "$here"/*/run.sh; do
  [ -f "$r" ] || continue
  echo "== $(basename "$(dirname "$r")")"
  bash "$r" "$build"
done

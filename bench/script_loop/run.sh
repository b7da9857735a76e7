#!/usr/bin/env bash
# Times the one-million-iteration script loop against lua5.4 running the same loop on
# global variables (best of five runs each), and prints key=value pairs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-build}"
exe="$build/fluxwise"
lua="$(command -v lua5.4 || true)"

best() { # command... -> best wall time in seconds over 5 runs
  local b=""
  for _ in 1 2 3 4 5; do
    local s e t
    s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  printf '%.4f' "$b"
}

ours=$(best "$exe" run "$here/loop.txt")
if [ -n "$lua" ]; then
  peer=$(best "$lua" "$here/loop.lua")
  ratio=$(printf '%.2f' "$(echo "$ours / $peer" | bc -l)")
else
  peer=NA; ratio=NA
fi
echo "bench=script_loop iterations=1000000 fluxwise_s=$ours peer=lua5.4 peer_s=$peer ratio=$ratio"

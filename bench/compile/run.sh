#!/usr/bin/env bash
# Compile cost. bench_compile times the compiler in process on a 4 MB script of short statements and a
# 1 MB single statement; luac5.4 -p compiles the same statements as a peer. Then `fluxwise listing`
# is timed on hostile inputs: 100,000 minus signs, 50,000 nested parentheses, 20,000 nested calls, a
# sum of 50,000 names, and scripts of 40,000 and 80,000 one-line statements; with a second argument
# (a fluxwise executable of an earlier build) the same inputs are timed with it too, each capped at
# 60 s. Prints key=value lines.   Usage: run.sh [BUILD [BASELINE_FLUXWISE]]
set -euo pipefail
build="${1:-build}"
baseline="${2:-}"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_compile" "$tmp" | sed 's/^/bench=compile /'

seconds() { # command... -> wall seconds (best of 3, or one run over 5 s), or "timeout" after 60 s
  local best=""
  for _ in 1 2 3; do
    local s e
    s=$(date +%s.%N)
    local rc=0
    timeout 60 "$@" >/dev/null 2>&1 || rc=$?
    if [ "$rc" -eq 124 ]; then echo timeout; return; fi
    e=$(date +%s.%N)
    local t; t=$(echo "$e - $s" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    [ "$(echo "$t > 5" | bc -l)" = 1 ] && break # slow inputs are timed once
  done
  printf '%.3f' "$best"
}

lua="$(command -v luac5.4 || true)"
for name in short_statements single_statement; do
  if [ -n "$lua" ]; then
    peer=$(seconds "$lua" -p -o /dev/null "$tmp/$name.lua")
    ours=$(seconds "$build/fluxwise" listing "$tmp/$name.txt")
    echo "bench=compile_peer input=$name peer=luac5.4 peer_s=$peer fluxwise_listing_s=$ours ratio=$(printf '%.2f' "$(echo "$ours / $peer" | bc -l)")"
  fi
done

python3 - "$tmp" <<'PY'
import sys
d = sys.argv[1]
open(d + '/minus.txt', 'w').write('x=' + '-' * 100000 + '1;\n')
open(d + '/parens.txt', 'w').write('x=' + '(' * 50000 + '1' + ')' * 50000 + ';\n')
open(d + '/calls.txt', 'w').write('x=' + 'Abs(' * 20000 + '1' + ')' * 20000 + ';\n')
open(d + '/sum.txt', 'w').write('x=' + '+'.join('a%d' % i for i in range(50000)) + ';\n')
for n in (40000, 80000):
    open(d + '/lines%d.txt' % n, 'w').write(''.join('x%d=%d;\n' % (i % 100, i) for i in range(n)))
PY
for input in minus parens calls sum lines40000 lines80000; do
  line="bench=compile_hostile input=$input bytes=$(wc -c <"$tmp/$input.txt") fluxwise_s=$(seconds "$build/fluxwise" listing "$tmp/$input.txt")"
  [ -n "$baseline" ] && line="$line baseline_s=$(seconds "$baseline" listing "$tmp/$input.txt")"
  echo "$line"
done

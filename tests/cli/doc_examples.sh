#!/usr/bin/env bash
# Runs every ```fluxwise code block of a Markdown file through `fluxwise run` and compares the Print
# lines ("> ..." on stdout) with the block's "// expect: LINE" lines, in order; the run must exit 0.
#   doc_examples.sh FLUXWISE DOC.md
set -uo pipefail
exe=$1 doc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Split the blocks into block-N.txt, each with the line of the document it starts on.
awk -v dir="$work" '
    /^```fluxwise[ \t]*$/ { n++; file = sprintf("%s/block-%03d.txt", dir, n); print NR > (file ".line"); inside = 1; next }
    /^```/ && inside { inside = 0; close(file); next }
    inside { print > file }
' "$doc"
failed=0 count=0
for block in "$work"/block-*.txt; do
    [ -e "$block" ] || continue
    count=$((count + 1))
    line=$(cat "$block.line")
    sed -n 's|^[[:space:]]*// expect: \(.*\)$|\1|p' "$block" >"$block.want"
    (cd "$work" && "$exe" run --quiet "$block" >"$block.out" 2>"$block.err")
    status=$?
    grep '^> ' "$block.out" >"$block.got"
    if [ "$status" -ne 0 ] || ! diff -u "$block.want" "$block.got" >"$block.diff"; then
        echo "FAIL: $doc:$line (exit $status)"
        cat "$block.diff" "$block.err"
        failed=$((failed + 1))
    fi
done
if [ "$count" -eq 0 ]; then echo "no fluxwise blocks in $doc"; exit 1; fi
echo "$count examples, $failed failed"
[ "$failed" -eq 0 ]

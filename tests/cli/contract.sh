#!/usr/bin/env bash
# The command line's contract: usage errors, unreadable scripts, help.
set -u
exe="$1"
fail=0
check() { # description, expected, actual
  if [ "$2" != "$3" ]; then echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"; fail=1; fi
}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

"$exe" >/dev/null 2>&1; check "no command is a usage error" 2 $?
"$exe" run >/dev/null 2>&1; check "run without a script" 2 $?
"$exe" run --bogus x.txt >/dev/null 2>&1; check "unknown option" 2 $?
"$exe" listing >/dev/null 2>&1; check "listing without a script" 2 $?

(cd "$tmp" && "$exe" run missing.txt >out 2>err); check "missing script exits 2" 2 $?
check "missing script message" "[Fluxwise] Cannot open file missing.txt!" "$(cat "$tmp/err")"
check "missing script prints nothing to stdout" "" "$(cat "$tmp/out")"

out=$("$exe" help Print); check "help text" "$(printf ' Print - Prints variable to output window\n\n Print([Any variable class])')" "$out"
check "help lists 59 built-ins" 59 "$("$exe" help | wc -l)"
check "help list starts with AddMaterial" AddMaterial "$("$exe" help | head -1)"
"$exe" help Nothing >/dev/null 2>&1; check "help of an unknown name" 2 $?

printf 'Print(1);\n' > "$tmp/a.txt"
out=$("$exe" run --quiet --status "$tmp/a.txt" 2>/dev/null); check "options combine" "> (float):1.0000" "$out"
exit $fail

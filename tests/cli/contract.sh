#!/usr/bin/env bash
# The command line's contract: usage errors, unreadable scripts, help.
set -u
exe="$1"
fail=0
check() { # description, expected, actual
  if [ "$2" != "$3" ]; then echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"; fail=1; fi
}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# Without a display, the graphical shell cannot open: a usage error, and nothing waits for a window.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" >/dev/null 2>&1; check "no command and no display is a usage error" 2 $?
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" a.txt b.txt >/dev/null 2>&1; check "two scripts are a usage error" 2 $?
"$exe" run >/dev/null 2>&1; check "run without a script" 2 $?
"$exe" run --bogus x.txt >/dev/null 2>&1; check "unknown option" 2 $?
"$exe" listing >/dev/null 2>&1; check "listing without a script" 2 $?

(cd "$tmp" && "$exe" run missing.txt >out 2>err); check "missing script exits 2" 2 $?
check "missing script message" "[Fluxwise] Cannot open file missing.txt!" "$(cat "$tmp/err")"
check "missing script prints nothing to stdout" "" "$(cat "$tmp/out")"

"$exe" run "$tmp" >/dev/null 2>"$tmp/dir.err"; check "a folder is not a script" 2 $?
check "a folder gives the open message" "[Fluxwise] Cannot open file $tmp!" "$(cat "$tmp/dir.err")"

out=$("$exe" help Print); check "help text" "$(printf ' Print - Prints variable to output window\n\n Print([Any variable class])')" "$out"
check "help lists 59 built-ins" 59 "$("$exe" help | wc -l)"
check "help list starts with AddMaterial" AddMaterial "$("$exe" help | head -1)"
"$exe" help Nothing >/dev/null 2>&1; check "help of an unknown name" 2 $?

printf 'Print(1);\n' > "$tmp/a.txt"
out=$("$exe" run --quiet --status "$tmp/a.txt" 2>/dev/null); check "options combine" "> (float):1.0000" "$out"
# Ctrl-C acts as the Stop command: the run ends after its current instruction with status 0.
printf 'x=0;\nwhile(x<1000000000){x++;}\nPrint("never");\n' > "$tmp/long.txt"
"$exe" run --status "$tmp/long.txt" >"$tmp/long.out" 2>"$tmp/long.err" &
pid=$!
for _ in $(seq 100); do grep -q Started "$tmp/long.err" 2>/dev/null && break; sleep 0.05; done
sleep 0.2
kill -INT $pid
wait $pid; check "Ctrl-C stops the run normally" 0 $?
check "nothing printed after the stop" "" "$(cat "$tmp/long.out")"
check "the finished status follows" "[status 0] Session 1; Script: Finished" "$(tail -1 "$tmp/long.err")"
exit $fail

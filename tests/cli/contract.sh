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
# --mesh-out and --vtu write the Session's mesh when the run ends; meshio reads both back.
"$exe" run --mesh-out >/dev/null 2>&1; check "--mesh-out without a prefix" 2 $?
"$exe" run --vtu >/dev/null 2>&1; check "--vtu without a file" 2 $?
box="$(dirname "$0")/../scripts/build/painted_box.txt"
"$exe" run --quiet --mesh-out "$tmp/box" --vtu "$tmp/box.vtu" "$box" >/dev/null 2>&1; check "export run" 0 $?
reader="$(dirname "$0")/../mesh/read_mesh.py"
tg=$(/usr/bin/python3 "$reader" tetgen "$tmp/box" 2>&1)
check "TetGen files fill the air box" "volume=1" "$(echo "$tg" | grep '^volume=')"
check "TetGen faces of the box's first Patch" "face_area_7=0.04" "$(echo "$tg" | grep '^face_area_7=')"
vtu=$(/usr/bin/python3 "$reader" vtu "$tmp/box.vtu" 2>&1)
check "the .vtu holds as many cells" "$(echo "$tg" | grep '^cells=')" "$(echo "$vtu" | grep '^cells=')"
check "material 2 painted inside in the .vtu" "$(echo "$vtu" | grep '^count_region_2=' | cut -d= -f2)" \
  "$(echo "$vtu" | grep '^count_material_2=' | cut -d= -f2)"
"$exe" run --quiet --mesh-out "$tmp/no/such/dir/m" "$box" >/dev/null 2>&1; check "unwritable mesh files" 2 $?
printf 'Print(1);\n' > "$tmp/nomesh.txt"
"$exe" run --vtu "$tmp/none.vtu" "$tmp/nomesh.txt" >/dev/null 2>&1; check "no mesh: nothing to write" 0 $?
[ -e "$tmp/none.vtu" ]; check "no mesh, no file" 1 $?
# On a terminal the stage and queue texts drive one progress line, cleared at the end; --quiet has none.
if command -v script >/dev/null; then
  script -qec "'$exe' run '$box'" /dev/null >"$tmp/tty.out" 2>&1
  grep -q $'\r''Session 1; Script: Mesh Building...'$'\e''\[K' "$tmp/tty.out"; check "progress line" 0 $?
  check "the output line survives the progress line" 1 "$(tr '\r' '\n' <"$tmp/tty.out" | grep -c '^> (float):8.0000')"
  script -qec "'$exe' run --quiet '$box'" /dev/null >"$tmp/tty.out" 2>&1
  grep -q 'Mesh Building' "$tmp/tty.out"; check "no progress line with --quiet" 1 $?
fi
exit $fail

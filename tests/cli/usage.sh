#!/usr/bin/env bash
# What a new user meets first on the command line: --help and help succeed, a wrong option is named,
# --status shows each stage and each kind of progress text once rather than every count the mesher
# posts, and a .vtu written after a MeshSolve that did not finish holds no B.
set -u
exe="$(realpath "$1")"
source "$(dirname "$0")/check.sh"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

"$exe" --help >"$tmp/out" 2>"$tmp/err"; check "--help exits 0" 0 $?
check "--help prints the usage on stdout" "usage: fluxwise run [--strict] [--status] [--quiet] [--mesh-out PREFIX] [--vtu FILE]" "$(head -1 "$tmp/out")"
check "--help writes nothing to stderr" "" "$(cat "$tmp/err")"
"$exe" -h >/dev/null 2>&1; check "-h exits 0" 0 $?
"$exe" help >/dev/null 2>&1; check "help exits 0" 0 $?

# A wrong option is named before the usage text, for every command, and the status stays 2.
for cmd in "run --frob x.txt" "listing --frob x.txt" "check --frob" "--frob"; do
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY "$exe" $cmd >"$tmp/out" 2>"$tmp/err"; check "$cmd exits 2" 2 $?
  check "$cmd names the option" "fluxwise: unknown option '--frob'" "$(head -1 "$tmp/err")"
  check "$cmd then shows the usage" "usage: fluxwise run [--strict] [--status] [--quiet] [--mesh-out PREFIX] [--vtu FILE]" "$(sed -n 2p "$tmp/err")"
  check "$cmd prints nothing on stdout" "" "$(cat "$tmp/out")"
done
"$exe" run x.txt --vtu >/dev/null 2>"$tmp/err"; check "an option without its value exits 2" 2 $?
check "the option without its value is named" "fluxwise: a value must follow '--vtu'" "$(head -1 "$tmp/err")"

# --status during a mesh build: every stage text once, in order; the queue counts as one line; the
# recovery texts that differ in more than their numbers each once per change.
box="$(dirname "$0")/../scripts/build/painted_box.txt"
"$exe" run --quiet --status "$box" >/dev/null 2>"$tmp/status"; check "status run" 0 $?
check "one queue line" 1 "$(grep -c '^\[status 1\] Queue: ' "$tmp/status")"
check "stages in order" "$(printf '[status 0] Session 1; Script: Started\n[status 0] Session 1; Script: Mesh Build Started...\n[status 0] Session 1; Script: Mesh Patching...\n[status 0] Session 1; Script: Mesh Building...')" \
  "$(grep '^\[status 0\]' "$tmp/status" | head -4)"
check "no line repeats the one before it" "" "$(uniq -d "$tmp/status")"
check "the finished status" "[status 0] Session 1; Script: Finished" "$(tail -1 "$tmp/status")"
# A solve that fails (no materials for the elements) leaves the .vtu without B, and says so.
printf 'ScriptRun("%s");\nMeshSolve();\nResetMaterials();\nMeshSolve();\n' "$(realpath "$box")" >"$tmp/failed.txt"
"$exe" run --quiet --vtu "$tmp/failed.vtu" "$tmp/failed.txt" >/dev/null 2>"$tmp/failed.err"; check "failed solve run" 0 $?
check "the export says why it has no B" "fluxwise: the last MeshSolve did not finish; $tmp/failed.vtu holds no B" "$(tail -1 "$tmp/failed.err")"
reader="$(dirname "$0")/../mesh/read_mesh.py"
vtu=$(/usr/bin/python3 "$reader" vtu "$tmp/failed.vtu" 2>&1)
check "the .vtu has its cells" 1 "$(echo "$vtu" | grep -c '^cells=')"
check "no B in the .vtu" "" "$(echo "$vtu" | grep '_B_')"
exit $fail

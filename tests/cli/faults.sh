#!/usr/bin/env bash
# Faults injected into the command line's runs: a full stdout, a full or size-limited disk under a
# result file and the output files, a kill, a memory limit, Ctrl-C in a long query. Each case checks
# the exit status, the message naming the cause, and that every line printed before the fault is kept.
set -u
exe="$(realpath "$1")"
boxscript="$(realpath "$(dirname "$0")/../scripts/build/painted_box.txt")"
cubescript="$(realpath "$(dirname "$0")/../../examples/cube_magnet.txt")"
source "$(dirname "$0")/check.sh"
has() { # description, file, fixed text that must be in it
  grep -qF -- "$3" "$2" || { echo "FAIL: $1"; echo "  no '$3' in:"; sed 's/^/    /' "$2"; fail=1; }
}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
full_stdout="fluxwise: cannot write to stdout: No space left on device"

# Waits (up to 20 s) until FILE holds TEXT.
wait_for() { for _ in $(seq 400); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done; return 1; }

# ---- stdout on a full device: every subcommand that prints says so and exits 2 ----
printf 'Print(1);\nPrint("two");\n' > print.txt
printf 'a = 3;\nb = 2;\nc = a - b - 1;\n' > warn.txt
for cmd in "run print.txt" "listing print.txt" "check warn.txt" "help" "help Print"; do
  # shellcheck disable=SC2086
  "$exe" $cmd >/dev/full 2>err.txt; check "$cmd > /dev/full exits 2" 2 $?
  check "$cmd > /dev/full names the cause once" "$full_stdout" "$(grep -F 'cannot write to stdout' err.txt)"
done

# ---- a kill loses no printed line and no finished result line (both are handed on as made) ----
printf 'FileOpen("kept.csv","w");\nFileWrite("a");\nFileNewLine();\nFileWrite("b");\nFileNewLine();\nPrint("first");\nPrint("second");\ni = 0;\nwhile (1) { i++; }\n' > kill.txt
"$exe" run kill.txt >kill.out 2>kill.err &
pid=$!
wait_for kill.out "> (data):second"
sleep 0.2
kill -KILL $pid; wait $pid 2>/dev/null
check "printed lines survive a kill" "$(printf '> (data):first\n> (data):second')" "$(cat kill.out)"
check "result lines survive a kill" "$(printf 'a\nb')" "$(cat kept.csv)"

# ---- a result file the script never closes, on a full device: status 1, the file named ----
printf 'FileOpen("/dev/full","w");\nFileWrite("x");\nPrint("before");\n' > unclosed.txt
for strict in "" "--strict"; do
  # shellcheck disable=SC2086
  "$exe" run $strict unclosed.txt >out.txt 2>err.txt; check "unclosed result file on a full disk $strict exits 1" 1 $?
  has "the failed close names the file $strict" err.txt "Cannot close file '/dev/full': No space left on device"
  check "the lines before the fault $strict" "> (data):before" "$(cat out.txt)"
done

# ---- a nearly full disk (a file-size limit): the result file keeps every byte that fitted ----
{
  printf 'FileOpen("result.csv","w");\nPrint("start");\n'
  printf 'for (i = 0; i < 4000; i++) { FileWrite(i); FileWrite(", line of the result"); FileNewLine(); }\n'
  printf 'Print("end");\n'
} > fsize.txt
(ulimit -f 8; exec "$exe" run fsize.txt >out.txt 2>err.txt); check "a result file past the size limit exits 1" 1 $?
has "the failed write names the file and the cause" err.txt "Cannot write to file 'result.csv': File too large"
check "the lines printed around the fault" "$(printf '> (data):start\n> (data):end')" "$(cat out.txt)"
check "the result file fills the limit" 8192 "$(stat -c %s result.csv)"
for i in $(seq 0 3999); do echo "$i.00000000, line of the result"; done > expected.csv
cmp -s -n 8192 result.csv expected.csv; check "the result file holds what was written, in order" 0 $?

# ---- output files: nothing to write, and a write that fails half-way ----
: > old.node; : > old.ele; : > old.face; : > old.vtu
"$exe" run --mesh-out old --vtu old.vtu print.txt >out.txt 2>err.txt; check "--mesh-out without a mesh exits 2" 2 $?
has "no mesh is said" err.txt "fluxwise: the Session has no mesh to write"
has "an older file is not left as this run's" err.txt "fluxwise: removed old.node, so that it is not taken for this run's"
check "no file of the target names remains" "" "$(ls old.* 2>/dev/null)"
check "the printed lines are kept" "$(printf '> (float):1.0000\n> (data):two')" "$(cat out.txt)"
(ulimit -f 16; exec "$exe" run --quiet --mesh-out box --vtu box.vtu "$boxscript" >out.txt 2>err.txt)
check "mesh files past the size limit exit 2" 2 $?
has "the failed mesh files are named with the cause" err.txt "fluxwise: cannot write the mesh files box.node, .ele, .face: File too large"
check "no partial or staging file is left" "" "$(ls -A | grep -E '^(\.?box)' )"
"$exe" run --quiet --mesh-out box --vtu box.vtu "$boxscript" >/dev/null 2>&1; check "the same run without a limit" 0 $?
check "it writes every file, no staging file" "box.ele box.face box.node box.vtu" "$(ls -A | grep -E '^\.?box' | tr '\n' ' ' | sed 's/ $//')"

# ---- memory: values that together pass the limit are refused, with the output so far kept ----
sanitized=no
if [ -n "${ASAN_OPTIONS:-}${TSAN_OPTIONS:-}" ] || ldd "$exe" 2>/dev/null | grep -qE 'lib(a|t)san'; then sanitized=yes; fi
{
  printf 'Print("start");\n'
  for i in $(seq 1 40); do printf 'a%d = Array(12500000);\nPrint(%d);\n' "$i" "$i"; done
} > arrays.txt
if [ "$sanitized" = no ]; then
  # An address-space limit (the sanitizers' shadow memory needs far more than any such limit).
  (ulimit -v 2000000; exec "$exe" run arrays.txt >out.txt 2>err.txt); check "arrays past an address-space limit exit 1" 1 $?
  grep -qE 'Cannot create an array of length 12500000|Not enough memory for' err.txt; check "the refusal is said" 0 $?
  made=$(grep -c '^> (float):' out.txt)
  check "the lines before the refusal are kept" "$(seq 1 "$made" | sed 's/^/> (float):/; s/$/.0000/' | sed '1i > (data):start')" "$(cat out.txt)"
  [ "$made" -ge 3 ] && [ "$made" -lt 40 ]; check "some arrays were made, not all ($made)" 0 $?
fi
# A quadratic solve several times the size of its mesh is refused before it starts, with what to change.
if [ "$sanitized" = no ]; then
  sed 's/^MeshBuild();/SetGlobal("FEM_ORDER", 2);\nMeshBuild();/' "$cubescript" > order2.txt
  (ulimit -v 1500000; exec "$exe" run order2.txt >out.txt 2>err.txt); check "an order-2 solve past an address-space limit exits 1" 1 $?
  grep -q 'FEM: the quadratic (FEM_ORDER 2) solve of [0-9]* elements would need about' err.txt
  check "the order-2 refusal is said" 0 $?
fi
# A memory cgroup, where the machine lets this user make one: the budget refuses before the kernel kills.
if [ "$sanitized" = no ] && command -v systemd-run >/dev/null &&
   systemd-run --user --scope -q -p MemoryMax=1G -p MemorySwapMax=0 true >/dev/null 2>&1; then
  systemd-run --user --scope -q -p MemoryMax=1G -p MemorySwapMax=0 "$exe" run arrays.txt >out.txt 2>err.txt
  check "arrays past a memory cgroup's limit exit 1 (not the kernel's kill)" 1 $?
  grep -qE 'Cannot create an array of length 12500000|Not enough memory for' err.txt; check "the cgroup refusal is said" 0 $?
else
  echo "note: no memory cgroup can be made here; the cgroup case is skipped"
fi

# ---- Ctrl-C in a long GetFieldArray: it stops within a few seconds, the output so far kept ----
cat > query.txt <<'EOS'
AddMaterial("Air", 1, [0,0,0], [0,0,0], [0,0,0]);
AddMaterial("Magnet", 1, [0,0,0], [0,0,1], [1,0,0]);
CreateChargeQuad(1, [-0.005,-0.005,-0.005], [0.005,-0.005,-0.005], [-0.005,0.005,-0.005], [0.005,0.005,-0.005],
                    [-0.005,-0.005,0.005], [0.005,-0.005,0.005], [-0.005,0.005,0.005], [0.005,0.005,0.005], 1);
SetGlobal("CHARGE_PERIODS", 1000);
SetGlobal("CHARGE_PERIODIC", [0.02, 0, 0]);
n = 1000000;
x = Array(n); y = Array(n); z = Array(n);
Print("arrays ready");
b = GetFieldArray(2, x, y, z);
Print("not reached");
EOS
"$exe" run --status query.txt >out.txt 2>err.txt &
pid=$!
wait_for out.txt "> (data):arrays ready"
sleep 2 # past the first second, after which the query posts its progress
kill -INT $pid
stopped=no
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || { stopped=yes; break; }; sleep 0.05; done
check "GetFieldArray stops within 5 s of Ctrl-C" yes "$stopped"
[ "$stopped" = yes ] || kill -KILL $pid
wait $pid; check "the stopped query exits 130" 130 $?
check "the lines before the stop are kept" "> (data):arrays ready" "$(cat out.txt)"
check "stderr ends with Stopped" "[Fluxwise] Stopped" "$(tail -1 err.txt)"
grep -q '^\[status 2\] Charge Sheets: .*% Time: ' err.txt; check "the long query posts its progress" 0 $?

exit $fail

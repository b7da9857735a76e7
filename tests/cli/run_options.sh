#!/usr/bin/env bash
# The options of `fluxwise run` for sweeps: --set (script parameters), --json (the run's record, read
# back by Python's json module and checked field by field) and --threads (a cap on every stage's threads).
set -u
exe="$(realpath "$1")"
source "$(dirname "$0")/check.sh"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# A script that reads its parameters; size has a default, tag and n must be given.
cat > p.txt <<'EOS'
28~size;
if (size == 0) { size = 0.01; }
Print(size);
Print("size " + size);
EOS
printf 'Print(tag);\n' > tag.txt

# Valid settings: args | script | expected stdout.
while IFS='|' read -r args script want; do
  out=$(eval "\"$exe\" run $args $script" 2>err); rc=$?
  check "run $args: status" 0 $rc
  check "run $args: stdout" "$(printf "$want")" "$out"
  check "run $args: no box" "" "$(cat err)"
done <<'EOT'
|p.txt|> (float):0.0100\n> (data):size 0.01000000
--set size=0.02|p.txt|> (float):0.0200\n> (data):size 0.02000000
--set size=-2.5e-3|p.txt|> (float):-0.0025\n> (data):size -0.00250000
--set size=7 --set size=.5|p.txt|> (float):0.5000\n> (data):size 0.50000000
--set size=+3E2|p.txt|> (float):300.0000\n> (data):size 300.00000000
--set 'tag="N42 grade"'|tag.txt|> (data):N42 grade
--set 'tag=""'|tag.txt|> (data):
--set 'tag="3"'|tag.txt|> (data):3
--set tag=3|tag.txt|> (float):3.0000
--set _x1=1 --set 'tag="a=b"'|tag.txt|> (data):a=b
EOT

# Malformed settings: a command-line error naming the argument; the script does not run and no record
# is written.
while IFS='|' read -r arg message; do
  "$exe" run --json bad.json --set "$arg" p.txt >out 2>err; rc=$?
  check "--set $arg: status" 2 $rc
  check "--set $arg: message" "fluxwise: --set $arg: $message" "$(cat err)"
  check "--set $arg: nothing runs" "" "$(cat out)"
  [ -e bad.json ]; check "--set $arg: no record" 1 $?
done <<'EOT'
size|expected NAME=VALUE
1size=2|'1size' is not a variable name
=2|'' is not a variable name
a.x=2|'a.x' is not a variable name
a[1]=2|'a[1]' is not a variable name
a-b=2|'a-b' is not a variable name
if=2|'if' is not a variable name
size=|'' is neither a number nor a text in double quotes
size=abc|'abc' is neither a number nor a text in double quotes
size=1e|'1e' is neither a number nor a text in double quotes
size=0x10|'0x10' is neither a number nor a text in double quotes
size=nan|'nan' is neither a number nor a text in double quotes
size=1e999|'1e999' is neither a number nor a text in double quotes
size=2 mm|'2 mm' is neither a number nor a text in double quotes
size="a"b"|'"a"b"' is neither a number nor a text in double quotes
size="open|'"open' is neither a number nor a text in double quotes
EOT
for args in "--set" "--json" "--threads" "--threads 0" "--threads -1" "--threads 1.5" "--threads many"; do
  eval "\"$exe\" run p.txt $args" >out 2>err; rc=$?
  check "run $args: status" 2 $rc
  check "run $args: nothing runs" "" "$(cat out)"
  check "run $args: one message line" 1 "$(grep -c '^fluxwise: --' err)"
done
out=$("$exe" run --threads 1 p.txt 2>&1); check "--threads 1 runs" "$(printf '> (float):0.0100\n> (data):size 0.01000000')" "$out"

# --json: the record read back field by field. The nested script raises a Yes/No box (answered Yes)
# whose [where] lines name both files; the solve gives the mesh counts, which --status reports too.
mkdir -p sub
printf 'x = 1;\n\nv = missing;\n' > sub/inner.txt
{ small_device; cat <<'EOS'; } > rec.txt
Print("size " + size);
Print(label + " caf" + tail);
ScriptRun("sub/inner.txt");
EOS
printf '"\xe9\t\\\x01"' > tailvalue # a Latin-1 e-acute, a tab, a backslash and a control byte
"$exe" run --set size=0.25 --set label='"N42"' --set tail="$(cat tailvalue)" --json nodir/rec.json rec.txt \
  >rec.out 2>rec.err
check "a record that cannot be written makes the status 2" 2 $?
check "the failure names the record" 1 "$(grep -c '^fluxwise: cannot write the record nodir/rec.json: ' rec.err)"
check "the run itself went on" "> (data):size 0.25000000" "$(tail -2 rec.out | head -1)"
"$exe" run --status --set size=0.25 --set label='"N42"' --set tail="$(cat tailvalue)" --json rec.json rec.txt \
  >rec.out 2>rec.err
check "recorded run status" 0 $?
check "no temporary file is left beside the record" "rec.json" "$(ls | grep '^rec\.json')"
counts=$(sed -n 's/.*Vertices: \([0-9]*\); Elements: \([0-9]*\).*/\1 \2/p' rec.err | tail -1)
/usr/bin/python3 - "$tmp" "$counts" >py.out 2>&1 <<'EOP'
import json, sys
folder, counts = sys.argv[1], sys.argv[2].split()
r = json.load(open(folder + "/rec.json", encoding="utf-8"))
out = open(folder + "/rec.out", encoding="utf-8", errors="surrogateescape").read().splitlines()
def want(name, expected, actual):
    if expected != actual: print("FAIL: %s\n  expected: %r\n  actual:   %r" % (name, expected, actual))
want("keys in order", ["script", "set", "exit_status", "elapsed_seconds", "mesh", "output", "messages"], list(r))
want("script", "rec.txt", r["script"])
want("set", {"size": 0.25, "label": "N42", "tail": "\u00e9\t\\\u0001"}, r["set"])
want("exit_status", 0, r["exit_status"])
want("elapsed is a number", True, isinstance(r["elapsed_seconds"], float) and 0 <= r["elapsed_seconds"] < 600)
want("mesh counts as --status reports them", [int(c) for c in counts], [r["mesh"]["vertices"], r["mesh"]["elements"]])
want("mesh has elements", True, r["mesh"]["elements"] > 0)
# stdout carries the script's bytes as they are; the record reads a byte outside UTF-8 as Latin-1.
latin = [l.encode("utf-8", "surrogateescape").decode("latin-1") if "\udce9" in l else l for l in out]
want("output is stdout, line for line", latin, r["output"])
want("size line", "> (data):size 0.25000000", r["output"][-2] if len(r["output"]) > 1 else None)
want("text line, Latin-1 read as such", "> (data):N42 caf\u00e9\t\\\u0001", r["output"][-1])
want("one box", 1, len(r["messages"]))
box = r["messages"][0]
want("box caption", "Fluxwise: COM Warning", box["caption"])
want("box text", "COM: Warning\nCannot find variable 'missing', creating new.\n\nContinue Execution?", box["text"])
want("box buttons and answer", ("YesNo", "Yes"), (box["buttons"], box["answer"]))
want("box where", [{"file": "sub/inner.txt", "line": 3}, {"file": "rec.txt", "line": 12}], box["where"])
EOP
check "record read back" "" "$(cat py.out)"
check "stdout unchanged by --json" "> (data):size 0.25000000" "$(tail -2 rec.out | head -1)"

# The record's exit status is the process's: 1 after an error box under --strict, 2 when the script
# does not compile (with its box and where), 130 after a Ctrl-C (with the output so far).
printf 'Print(1);\nx = missing;\nPrint(2);\n' > warn.txt
"$exe" run --strict --json s.json warn.txt >/dev/null 2>&1; rc=$?
check "strict run status" 1 $rc
check "strict record" "1 No 1" "$(jq -r '[.exit_status, .messages[0].answer, (.output | length)] | join(" ")' s.json)"
printf 'x = 1;\nPrint((x);\n' > bad.txt
"$exe" run --json c.json bad.txt >/dev/null 2>&1; rc=$?
check "compile error status" 2 $rc
check "compile error record" '2 [{"file":"bad.txt","line":2}] 0' \
  "$(jq -c -r '[.exit_status, (.messages[0].where | tojson), (.output | length)] | join(" ")' c.json)"
printf 'i=0;\nwhile(1){i++;Print(i);}\n' > long.txt
"$exe" run --json long.json long.txt >long.out 2>/dev/null &
pid=$!
for _ in $(seq 100); do [ -s long.out ] && break; sleep 0.05; done
sleep 0.2
kill -INT $pid; wait $pid; rc=$?
check "Ctrl-C status" 130 $rc
check "Ctrl-C record" "130 $(wc -l <long.out) $(tail -1 long.out)" \
  "$(jq -r '[.exit_status, (.output | length), .output[-1]] | join(" ")' long.json)"
echo '{"old": true}' > keep.json
"$exe" run --json keep.json p.txt >/dev/null 2>&1
check "a record replaces the file" 0 "$(jq -r .exit_status keep.json)"

# --threads N: no stage starts more threads than N, the caller included. The threads the process has
# before the solve (main, the script's worker, the Ctrl-C thread and whatever a sanitizer's runtime
# adds) are counted while the script loops, after it has written started.txt.
{ printf 'FileOpen("started.txt", "w"); FileWrite(1); FileClose();\n'
  printf 'for (i = 0; i < 2000000; i++) { }\n'; cat rec.txt; } > threads.txt
"$exe" run --quiet --threads 2 threads.txt >/dev/null 2>&1 &
pid=$!
for _ in $(seq 2000); do [ -s started.txt ] && break; sleep 0.005; done
before=$(ls /proc/$pid/task 2>/dev/null | wc -l)
max=$before
while kill -0 $pid 2>/dev/null; do
  n=$(ls /proc/$pid/task 2>/dev/null | wc -l); [ "$n" -gt "$max" ] && max=$n; sleep 0.005
done
wait $pid; check "--threads 2 run" 0 $?
if [ "$before" -lt 3 ] || [ "$max" -gt $((before + 1)) ]; then
  echo "FAIL: --threads 2 ran $max threads, $before before the solve"; fail=1
fi
exit $fail

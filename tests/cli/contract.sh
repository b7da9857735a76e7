#!/usr/bin/env bash
# The command line's contract: usage errors, unreadable scripts, help.
set -u
exe="$(realpath "$1")"
source "$(dirname "$0")/check.sh"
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
# help without a name: every built-in once, indented under its group, with its one-line summary.
"$exe" help >"$tmp/help.out"; check "help lists succeed" 0 $?
check "help lists 59 built-ins" 59 "$(grep -c '^  ' "$tmp/help.out")"
check "help starts with a group" "Materials, mesh and options" "$(head -1 "$tmp/help.out")"
check "help entry with its summary" "  AddMaterial            Adds material to material library" "$(sed -n 2p "$tmp/help.out")"
check "help says a call name's own summary" "  FileOpen               Opens file for writing" "$(grep '^  FileOpen ' "$tmp/help.out")"
check "each name once" 59 "$(grep '^  ' "$tmp/help.out" | awk '{print $1}' | sort -u | wc -l)"
"$exe" help Nothing >/dev/null 2>&1; check "help of an unknown name" 2 $?
check "help suggests by case" "fluxwise: no help for 'sin'; did you mean Sin?" "$("$exe" help sin 2>&1)"
check "help suggests by edit distance" "fluxwise: no help for 'GetFeild'; did you mean GetField?" "$("$exe" help GetFeild 2>&1)"
check "help without a near name" "fluxwise: no help for 'xyzzy'" "$("$exe" help xyzzy 2>&1)"

printf 'Print(1);\n' > "$tmp/a.txt"
out=$("$exe" run --quiet --status "$tmp/a.txt" 2>/dev/null); check "options combine" "> (float):1.0000" "$out"

# listing --lines: each listing line led by its source line and a tab; plain listing unchanged.
printf 'x = 1;\n\nif (x > 0) {\n  Print(x);\n}\n' > "$tmp/l.txt"
check "listing keeps its form" "$(printf 'PSH 0\nPSH x\nCG \nJF  000_00A\nPSH x\nCAL Print\nLBL 000_00A\n<End>')" \
  "$("$exe" listing "$tmp/l.txt" | tail -n +3)"
check "listing --lines" "$(printf '1\tPSH 1\n1\tSET x\n3\tPSH 0\n3\tPSH x\n3\tCG \n3\tJF  000_00A\n4\tPSH x\n4\tCAL Print\n3\tLBL 000_00A\n5\t<End>')" \
  "$("$exe" listing --lines "$tmp/l.txt")"
"$exe" listing --bogus "$tmp/l.txt" >/dev/null 2>&1; check "listing with an unknown option" 2 $?

# check: FILE:LINE: warning: TEXT on stdout; 0 without warnings, 1 with, 2 when it does not compile.
printf 'a = 3;\nb = 2;\nc = a - b - 1;\nPrint(c);\n' > "$tmp/w.txt"
(cd "$tmp" && "$exe" check w.txt >w.out 2>w.err); check "check with a warning exits 1" 1 $?
check "check warning line" "w.txt:3: warning: a - b - 1 is computed as a - (b - 1)" "$(cat "$tmp/w.out")"
check "check writes nothing to stderr" "" "$(cat "$tmp/w.err")"
(cd "$tmp" && "$exe" check a.txt >c.out 2>&1); check "check without warnings exits 0" 0 $?
check "check without warnings prints nothing" "" "$(cat "$tmp/c.out")"
printf 'x = 1;\nPrint((x);\n' > "$tmp/bad.txt"
(cd "$tmp" && "$exe" check bad.txt >bad.out 2>bad.err); check "check of a script that does not compile" 2 $?
check "check shows the compile error and where" "$(printf "[Fluxwise: SCRIPT Error] SCRIPT: Error\nSyntax error - Missing closing parentheses ')' in line\nLine: 'Print((x);'\n[where] bad.txt:2")" "$(cat "$tmp/bad.err")"
"$exe" check >/dev/null 2>&1; check "check without a script" 2 $?

# [where] for a nested script: the nested file's line, then the caller's.
mkdir -p "$tmp/sub"
printf 'x = 1;\n\nSolve();\n' > "$tmp/sub/inner.txt"
printf 'Print("a");\nScriptRun("sub/inner.txt");\nPrint("b");\n' > "$tmp/outer.txt"
(cd "$tmp" && "$exe" run outer.txt >n.out 2>n.err); check "a nested error does not stop the caller" 0 $?
check "nested where lines" "$(printf '[Fluxwise: COM Error] COM: Error\nSolve is an obsolete function, use MeshSolve\n[where] sub/inner.txt:3\n[where] called from outer.txt:2\n[Fluxwise: COM Info] COM: \nExecution terminated\n[where] sub/inner.txt:3\n[where] called from outer.txt:2')" "$(cat "$tmp/n.err")"

# Ctrl-C acts as the Stop command: the run ends after its current instruction, the result file
# is closed with everything written so far, stderr ends with "[Fluxwise] Stopped", status 130.
printf 'i=0;\nFileOpen("res.txt","w");\nwhile(1){i++;FileWrite(i);FileNewLine();Print(i);}\n' > "$tmp/long.txt"
(cd "$tmp" && exec "$exe" run --status long.txt >long.out 2>long.err) &
pid=$!
for _ in $(seq 100); do [ -s "$tmp/long.out" ] && break; sleep 0.05; done
sleep 0.2
kill -INT $pid
wait $pid; check "Ctrl-C exits 130" 130 $?
check "stderr ends with Stopped" "[Fluxwise] Stopped" "$(tail -1 "$tmp/long.err")"
check "the finished status comes before" "[status 0] Session 1; Script: Finished" "$(tail -2 "$tmp/long.err" | head -1)"
printed=$(tail -1 "$tmp/long.out" | sed 's/> (float)://; s/\..*//')
lines=$(grep -c . "$tmp/res.txt")
seqok=$(awk '{ if ($1 + 0 != NR) bad = 1 } END { print bad ? "no" : "yes" }' "$tmp/res.txt")
check "result file counts up from 1" yes "$seqok"
if [ "$printed" -lt 1 ] || [ "$lines" -lt "$printed" ] || [ "$lines" -gt $((printed + 1)) ]; then
  echo "FAIL: result file complete up to the stop (printed $printed, file has $lines)"; fail=1
fi

# A second Ctrl-C ends the process at once, also while the first waits for an instruction that
# blocks (opening a pipe that nobody reads).
mkfifo "$tmp/pipe"
printf 'Print("open");\nFileOpen("pipe","w");\nPrint("never");\n' > "$tmp/block.txt"
(cd "$tmp" && exec "$exe" run --status block.txt >block.out 2>block.err) &
pid=$!
for _ in $(seq 100); do grep -q Started "$tmp/block.err" 2>/dev/null && break; sleep 0.05; done
sleep 0.2
kill -INT $pid; sleep 0.3
if kill -0 $pid 2>/dev/null; then alive=yes; else alive=no; fi
check "the first Ctrl-C waits for the instruction in progress" yes "$alive"
kill -INT $pid
wait $pid; check "a second Ctrl-C exits 130 at once" 130 $?
check "the output so far is kept" "> (data):open" "$(cat "$tmp/block.out")"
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
check "no solve, no B in the .vtu" "" "$(echo "$vtu" | grep '_B_')"
# After MeshSolve the .vtu also carries B per element (cell data) and per vertex (point data).
small_device > "$tmp/solved.txt"
"$exe" run --quiet --vtu "$tmp/solved.vtu" "$tmp/solved.txt" >/dev/null 2>&1; check "solved export run" 0 $?
vtu=$(/usr/bin/python3 "$reader" vtu "$tmp/solved.vtu" 2>&1)
check "cell data B after a solve" "cell_B_components=3" "$(echo "$vtu" | grep '^cell_B_components=')"
check "point data B after a solve" "point_B_components=3" "$(echo "$vtu" | grep '^point_B_components=')"
"$exe" run --quiet --mesh-out "$tmp/no/such/dir/m" "$box" >/dev/null 2>&1; check "unwritable mesh files" 2 $?
printf 'Print(1);\n' > "$tmp/nomesh.txt"
"$exe" run --vtu "$tmp/none.vtu" "$tmp/nomesh.txt" >/dev/null 2>&1; check "no mesh: nothing to write" 2 $?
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

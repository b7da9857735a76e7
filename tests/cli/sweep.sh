#!/usr/bin/env bash
# The sweeps of docs/sweeps.md, run as the page writes them on a table of four sizes: the GNU parallel
# sweep and the merge into a CSV table, and one task of the Slurm job array with SLURM_ARRAY_TASK_ID
# set by hand. The table's fields are checked against the closed-form field of a uniformly magnetised
# cube, computed here. Exits 77 (skipped) when GNU parallel is not installed.
set -u
exe="$(realpath "$1")"
repo="$(realpath "$2")"
source "$(dirname "$0")/check.sh"
if ! command -v parallel >/dev/null; then
  echo "GNU parallel is not installed: the sweep test is skipped"
  exit 77
fi
doc="$repo/docs/sweeps.md"
block() { # the body of the page's code block opened as ```sh NAME
  awk -v open="\`\`\`sh $1" '$0 == open { on = 1; next } on && /^```/ { exit } on' "$doc"
}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# The page shows the Slurm script as it is, and every block it runs is valid shell.
sbatch="$repo/examples/sweep/cube_size.sbatch"
check "the page's Slurm script is the file" "$(cat "$sbatch")" "$(block sbatch=examples/sweep/cube_size.sbatch)"
for name in sweep=loop sweep=parallel sweep=merge; do
  [ -n "$(block $name)" ]; check "the page has its $name block" 0 $?
  block $name | bash -n; check "the $name block is valid shell" 0 $?
done
bash -n "$sbatch"; check "the Slurm script is valid shell" 0 $?
check "the page's table has 20 sizes" 20 "$(tail -n +2 "$repo/examples/sweep/sizes.csv" | grep -c .)"

# A repository folder of links, with a table of its own: four sizes, not in order.
setup() {
  mkdir -p "$1/build" "$1/examples/sweep"
  ln -s "$exe" "$1/build/fluxwise"
  ln -s "$repo/examples/cube_magnet_size.txt" "$1/examples/cube_magnet_size.txt"
  printf 'size\n0.013\n0.003\n0.018\n0.008\n' > "$1/examples/sweep/sizes.csv"
}
setup "$tmp/parallel"
setup "$tmp/slurm"

# One Slurm task, alongside the parallel sweep: task 2 is row 2, the 3 mm edge.
(cd "$tmp/slurm" && SLURM_ARRAY_TASK_ID=2 SLURM_SUBMIT_DIR="$tmp/slurm" bash "$sbatch" >task.out 2>task.err;
 echo $? > task.rc) &
task=$!
(cd "$tmp/parallel" && block sweep=parallel | bash >sweep.out 2>sweep.err); check "the parallel sweep" 0 $?
(cd "$tmp/parallel" && block sweep=merge | bash 2>merge.err); check "the merge" 0 $?
wait $task
check "the Slurm task" 0 "$(cat "$tmp/slurm/task.rc")"
check "the Slurm task's record only" "size_2.json" "$(ls "$tmp/slurm/runs")"
(cd "$tmp/slurm" && SLURM_ARRAY_TASK_ID=5 bash "$sbatch" >none.out 2>none.err); check "a task beyond the table" 2 $?
check "a task beyond the table says so" "cube_size: examples/sweep/sizes.csv has no row 5" "$(cat "$tmp/slurm/none.err")"

/usr/bin/python3 - "$tmp" >"$tmp/py.out" 2>&1 <<'EOP'
import csv, json, math, sys
folder = sys.argv[1]
def want(name, ok, detail=""):
    if not ok: print("FAIL: %s %s" % (name, detail))
def closed_form(a, d=0.002, br=1.2):
    # Bz on the axis of a uniformly magnetised cube of edge a, at d above its top face: the two
    # charged faces as rectangles of surface charge (Br / pi) atan(L W / (2 z sqrt(4 z^2 + L^2 + W^2))).
    f = lambda z: math.atan(a * a / (2 * z * math.sqrt(4 * z * z + 2 * a * a)))
    return br / math.pi * (f(d) - f(d + a))
rows = list(csv.DictReader(open(folder + "/parallel/sweep.csv", newline="")))
want("header", list(rows[0]) == ["size", "bz_fem", "bz_exact", "exit_status", "seconds", "elements"] if rows else False)
want("one row per size, by size", [r["size"] for r in rows] == ["0.003", "0.008", "0.013", "0.018"],
     [r["size"] for r in rows])
for r in rows:
    a, exact = float(r["size"]), closed_form(float(r["size"]))
    want("status of %s" % a, r["exit_status"] == "0")
    want("closed form at %s" % a, abs(float(r["bz_exact"]) - exact) < 1e-7, (r["bz_exact"], exact))
    want("finite elements at %s" % a, abs(float(r["bz_fem"]) - exact) < 0.03 * exact, (r["bz_fem"], exact))
    want("seconds of %s" % a, float(r["seconds"]) > 0)
    want("elements of %s" % a, int(r["elements"]) > 1000)
task = json.load(open(folder + "/slurm/runs/size_2.json"))
want("the task's size is row 2", task["set"] == {"size": 0.003}, task["set"])
want("the task's status", task["exit_status"] == 0)
want("the task's field", task["output"][-1] == "> (data):bz_exact %.8f" % closed_form(0.003), task["output"][-1])
EOP
check "the merged table and the task's record" "" "$(cat "$tmp/py.out")"
exit $fail

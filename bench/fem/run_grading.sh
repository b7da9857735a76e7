#!/usr/bin/env bash
# The cube magnet centred and moved to (0.05, 0.05, 0), graded from the origin (the anisotropic
# refinement, as bench_fem does by default) and from the magnet's faces (MESH_GRADING), at several
# sizes; then the dihedral bound on the cube magnet, the soft cube and the current bar. One table row a
# run: elements, worst error at the reference points (all at least 10 mm from the faces), and the
# build and solve times.
set -euo pipefail
build="${1:-build}"
exe="$build/bench/bench_fem"
threads="${BENCH_THREADS:-4}"
row() { # label, bench_fem options...
  local label="$1"; shift
  "$exe" --threads "$threads" --no-peer "$@" | awk -v label="$label" '
    /^device=/ { for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] } }
    /^worst_(error|difference_from_edge)=/ { split($0, kv, "="); worst = kv[2] }
    END { printf "%-44s elements=%-8s worst=%-7s build_s=%-6s solve_s=%s\n", label, v["elements"], worst, v["build_s"], v["total_s"] }'
}
for offset in 0,0,0 0.05,0.05,0; do
  for v in 0.0001 0.00003 0.00001; do
    row "cube at $offset anisotropic V=$v" --device cube-magnet --volume "$v" --offset "$offset"
  done
  for grading in "0.008,1.3 0.0001" "0.006,1.3 0.0001" "0.003,1.2 0.00003" "0.0025,1.15 0.00003" \
    "0.0025,1.15 0.00001"; do
    set -- $grading
    row "cube at $offset grading $1 V=$2" --device cube-magnet --volume "$2" --offset "$offset" --grading "$1"
  done
done
for device in cube-magnet cube-magnet-mu10 bar-current; do
  for d in 0 10 15; do
    row "$device V=0.00003 min-dihedral $d" --device "$device" --volume 0.00003 --min-dihedral "$d"
  done
done

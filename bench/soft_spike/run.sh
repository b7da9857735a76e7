#!/usr/bin/env bash
# Runs the soft-material spike: meshes the sphere (box half-extent 1) and the cube magnet (box 0.5) with
# gmsh at several sizes, solves each with the formulations of bench_soft_spike, and solves the cube with
# GetDP's edge elements as the reference. Needs gmsh and getdp (scripts/install-deps.sh --bench).
#   bench/soft_spike/run.sh [BUILD_DIR] [WORK_DIR]      (sizes via SIZES="0.01 0.007 ...")
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
work=${2:-/tmp/soft_spike}
bin=$build/bench/bench_soft_spike
sizes=${SIZES:-"0.01 0.007 0.005 0.0035 0.0025"}
tree_sizes=${TREE_SIZES:-"0.01 0.007 0.005"}
getdp_sizes=${GETDP_SIZES:-"0.01 0.007 0.005"}
mkdir -p "$work" && cd "$work"

mesh() { # shape h L out
  [ -f "$4" ] || gmsh -3 -format msh2 -setnumber shape "$1" -setnumber h "$2" -setnumber L "$3" \
    "$here/device.geo" -o "$4" > "$4.log" 2>&1
}

for h in $sizes; do
  mesh 0 "$h" 1 "sphere_$h.msh"
  for mu in 1 10 1000; do
    for f in nodal phi edge; do
      echo "== device=sphere h=$h mu=$mu"; "$bin" --mesh "sphere_$h.msh" --formulation $f --mu $mu
    done
    if [[ " $tree_sizes " == *" $h "* ]]; then
      echo "== device=sphere h=$h mu=$mu"; "$bin" --mesh "sphere_$h.msh" --formulation edge-tree --mu $mu
    fi
  done
  mesh 1 "$h" 0.5 "cube_$h.msh"
  for f in nodal phi edge; do
    echo "== device=cube h=$h mu=10"
    "$bin" --mesh "cube_$h.msh" --formulation $f --mu 10 --device cube --probes "$here/probes_cube.txt"
  done
done

# GetDP reference on the cube: B at every probe, printed at the point.
{
  echo 'PostOperation { { Name Probes; NameOfPostProcessing MagSta_a; Operation {'
  op=""
  while read -r x y z; do
    echo "  Print[ b, OnPoint {$x, $y, $z}, Format SimpleTable, File $op \"probes_out.txt\" ];"; op=">>"
  done < "$here/probes_cube.txt"
  echo '} } }'
} > probes.pro
cp "$here/cube.pro" .
for h in $getdp_sizes; do
  mesh 1 "$h" 0.5 "cube_$h.msh"
  start=$(date +%s.%N)
  getdp cube.pro -msh "cube_$h.msh" -setnumber mur 10 -solve MagSta_a -pos Probes > "getdp_$h.log" 2>&1
  end=$(date +%s.%N)
  echo "== device=cube h=$h mu=10"
  tets=$(awk '/^\$Elements/ { on = 1; getline; next } /^\$EndElements/ { on = 0 } on && $2 == 4 { n++ } END { print n }' "cube_$h.msh")
  dofs=$(grep -o '[0-9]* Dofs' "getdp_$h.log" | head -1 | cut -d' ' -f1)
  echo "run formulation=getdp-edge-tree mu=10 elements=$tets unknowns=$dofs total_s=$(echo "$end - $start" | bc)"
  awk 'NF >= 6 { printf "probe %.4f %.4f %.4f element %.6f %.6f %.6f\n", $1, $2, $3, $4, $5, $6 }' probes_out.txt
done

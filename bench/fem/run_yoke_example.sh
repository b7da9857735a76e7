#!/usr/bin/env bash
# The gap field of examples/yoke_magnet.txt, the reference of its test: our solve (the magnetic scalar
# potential) and the edge-element reference on the same Delaunay mesh at three mesh sizes (the example's
# own, then finer: MESH_VOLUME_BOUND and MESH_ANISOTROPIC_CONSTANT set by bench_fem --volume and
# --anisotropic), along x through the middle of the gap and at two points off that line. Then, if gmsh and
# getdp are installed (scripts/install-deps.sh --bench), GetDP's edge-element solve of the same device on
# gmsh meshes of its own (yoke_getdp/), B at the same points.
#   bench/fem/run_yoke_example.sh [BUILD_DIR] [WORK_DIR]
# SIZES="V,K ..." and GETDP_SIZES="h ..." override the mesh sizes. The finest of the default sizes
# (5.4 million elements) needs about 13 GB and 5 minutes; GetDP (MUMPS LU, one thread) at h = 0.0006 about
# 2 GB and 2 minutes, at h = 0.00045 (435k elements) 5 GB and 8.5 minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/yoke_example}
sizes=${SIZES:-"0.000002,0.0005 0.000001,0.00025 0.0000003,0.0001"}
getdp_sizes=${GETDP_SIZES:-"0.001 0.0006"}
points="-0.010,0,0 -0.008,0,0 -0.006,0,0 -0.004,0,0 -0.002,0,0 0,0,0 0.002,0,0 0.004,0,0 0.006,0,0
        0.008,0,0 0.010,0,0 0,0,0.002 0,0.008,0"
at=()
for p in $points; do at+=(--at "$p"); done
for s in $sizes; do
  "$build/bench/bench_fem" --script "$root/examples/yoke_magnet.txt" "${at[@]}" --volume "${s%,*}" \
    --anisotropic "${s#*,}" --threads 8 --no-peer
done

command -v gmsh > /dev/null && command -v getdp > /dev/null || { echo "getdp: not installed, skipped"; exit 0; }
mkdir -p "$work" && cd "$work"
cp "$here/yoke_getdp/yoke.pro" .
{
  echo 'PostOperation { { Name Probes; NameOfPostProcessing MagSta_a; Operation {'
  op=""
  for p in $points; do
    echo "  Print[ b, OnPoint {$p}, Format SimpleTable, File $op \"probes_out.txt\" ];"; op=">>"
  done
  echo '} } }'
} > probes.pro
for h in $getdp_sizes; do
  gmsh -3 -format msh2 -setnumber h "$h" "$here/yoke_getdp/yoke.geo" -o "yoke_$h.msh" > "yoke_$h.msh.log" 2>&1
  start=$(date +%s.%N)
  getdp yoke.pro -msh "yoke_$h.msh" -solve MagSta_a -pos Probes > "getdp_$h.log" 2>&1
  end=$(date +%s.%N)
  tets=$(awk '/^\$Elements/ { on = 1; getline; next } /^\$EndElements/ { on = 0 } on && $2 == 4 { n++ } END { print n }' "yoke_$h.msh")
  dofs=$(grep -o '[0-9]* Dofs' "getdp_$h.log" | head -1 | cut -d' ' -f1)
  echo "getdp h=$h elements=$tets unknowns=$dofs total_s=$(echo "$end - $start" | bc)"
  awk 'NF >= 6 { printf "at=(%g,%g,%g) getdp=(%.5f,%.5f,%.5f)\n", $1, $2, $3, $4, $5, $6 }' probes_out.txt
done

#!/usr/bin/env bash
# Fluxwise and GetDP side by side on two devices: the cylinder magnet (cylinder.txt; cylinder.geo with
# magnet.pro or magnet_nodal.pro) and bench_fem's current bar (bar.txt; bar.geo with bar.pro); the three
# .pro files include common.pro. Each configuration of a sweep of mesh sizes runs as its own processes
# under /usr/bin/time; a table gives program, device, configuration, elements (tetrahedra), worst error
# at the device's reference points (getdp_peer_compare), wall time of mesh and solve together, the mesh's
# share of it, and peak resident memory. Then, for the cylinder, the cheapest configuration (wall time)
# of each program with a worst error of at most 1 %, and the ratios Fluxwise / GetDP of wall time and
# peak memory.
#   bench/getdp_peer/run.sh [BUILD_DIR] [WORK_DIR]           (about 6 minutes on an idle machine)
#
# Fluxwise: `fluxwise run --threads FW_THREADS` (default 8) on the device script, FEM_ORDER, the cylinder's
# polygon, MESH_VOLUME_BOUND and MESH_GRADING from the configuration, the AMG preconditioner; mesh build
# and solve in the one process. Elements: the run's --json record; mesh_s: MeshBuild's own time. Lists of
# configurations (environment, space-separated):
#   FW_CYL  "ORDER,SEGMENTS,VOLUME,SIZE,RATE ..."   FW_BAR  "ORDER,VOLUME,SIZE,RATE ..."
# GetDP: gmsh -nt 1 (its serial Delaunay) writes the mesh, then one getdp process on one thread (no MPI,
# OMP_NUM_THREADS=OPENBLAS_NUM_THREADS=1) solves and prints B at the points. Wall time: the two processes'
# sum (mesh_s: gmsh's); peak: the larger of their two peaks. Configurations "SOLVER,h,g,hmax ..." in
# GETDP_CYL and GETDP_BAR, h, g, hmax the .geo's size law min(h + g d, hmax), SOLVER:
#   lu  GetDP's default solver, MUMPS' LU; the cylinder in H(curl) (magnet.pro, second-order edge elements)
#   cg  conjugate gradients with PETSc's algebraic multigrid (-ksp_type cg -pc_type gamg, relative
#       tolerance 1e-6 as Fluxwise's); the cylinder as three nodal components (magnet_nodal.pro)
# The bar is the nodal problem of bar.pro with either solver.
# GetDP's BLAS: GETDP_BLAS_DIR, a folder holding libblas.so.3 and liblapack.so.3 put first on getdp's
# library path; by default Debian's serial OpenBLAS (libopenblas0-serial) when it is installed, else the
# system's BLAS (Debian's reference BLAS makes MUMPS' factorisation about ten times slower). Set
# GETDP_BLAS_DIR=system to use the system's in any case.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/getdp_peer}
fw_threads=${FW_THREADS:-8}
fw_cyl=${FW_CYL-"1,64,0.001,0.004,1.1 2,64,0.001,0.01,1.15 2,64,0.001,0.008,1.15 2,64,0.001,0.007,1.15 2,64,0.001,0.006,1.15"}
fw_bar=${FW_BAR-"2,0.001,0.015,1.2 2,0.001,0.01,1.3 2,0.0003,0.01,1.15"}
getdp_cyl=${GETDP_CYL-"lu,0.008,0.3,0.2 lu,0.008,0.15,0.2 cg,0.008,0.15,0.2 cg,0.007,0.12,0.2 cg,0.006,0.1,0.2"}
getdp_bar=${GETDP_BAR-"lu,0.01,0.3,0.1 cg,0.01,0.3,0.1 cg,0.007,0.2,0.1"}
compare=$build/bench/getdp_peer_compare
fluxwise=$build/fluxwise
for tool in /usr/bin/time gmsh getdp bc; do
  command -v "$tool" > /dev/null || { echo "getdp_peer: $tool not installed (scripts/install-deps.sh --bench), skipped"; exit 0; }
done
for tool in "$compare" "$fluxwise"; do
  [ -x "$tool" ] || { echo "getdp_peer: $tool is missing: build first"; exit 2; }
done
blas=${GETDP_BLAS_DIR:-/usr/lib/x86_64-linux-gnu/openblas-serial}
if [ "$blas" = system ] || [ ! -e "$blas/libblas.so.3" ]; then blas=""; fi
mkdir -p "$work" && cd "$work"
results=$work/results.txt
: > "$results"

# time_run OUT CMD...: CMD's stdout into OUT.log, its stderr into OUT.err; prints "wall_s peak_kb".
time_run() {
  local out=$1; shift
  /usr/bin/time -f "%e %M" -o "$out.time" "$@" > "$out.log" 2> "$out.err" || {
    echo "run.sh: failed: $* (see $work/$out.err)" >&2; return 1; }
  cat "$out.time"
}

# row PROGRAM DEVICE CONFIG ELEMENTS ROWS_FILE WALL_S MESH_S PEAK_KB: the worst error, one table line.
row() {
  local worst
  worst=$("$compare" --device "$2" "$5" | tee "$5.errors" | sed -n 's/^worst_error=\(.*\)%$/\1/p')
  printf '%-8s %-8s %-26s %9s %8s %8.1f %7.1f %8.0f\n' "$1" "$2" "$3" "$4" "$worst" "$6" "$7" \
    "$(echo "$8 / 1024" | bc -l)" | tee -a "$results"
}

fluxwise_run() { # DEVICE CONFIG
  local device=$1 config=$2 name="fw_$1_${2//,/_}" sets=() v wall peak elements mesh
  IFS=, read -r -a v <<< "$config"
  if [ "$device" = cylinder ]; then
    sets=(--set ORDER="${v[0]}" --set SEGMENTS="${v[1]}" --set VOLUME="${v[2]}" --set SIZE="${v[3]}" --set RATE="${v[4]}")
  else
    sets=(--set ORDER="${v[0]}" --set VOLUME="${v[1]}" --set SIZE="${v[2]}" --set RATE="${v[3]}")
  fi
  read -r wall peak < <(time_run "$name" "$fluxwise" run --quiet --status --threads "$fw_threads" \
    --json "$name.json" "${sets[@]}" "$here/$device.txt")
  sed -n 's/^> (data)://p' "$name.log" > "$name.rows"
  elements=$(grep -o '"elements": [0-9]*' "$name.json" | grep -o '[0-9]*$')
  mesh=$(sed -n 's/^\[status 2\] Time: \([0-9.]*\)s; Vertices.*/\1/p' "$name.err" | tail -1)
  row fluxwise "$device" "$config" "$elements" "$name.rows" "$wall" "${mesh:-0}" "$peak"
}

# probes.pro: GetDP's b at the device's points, in getdp_peer_compare's order, into the file OUT.
probes() { # DEVICE POSTPROCESSING OUT
  {
    echo "PostOperation { { Name Probes; NameOfPostProcessing $2; Operation {"
    local op="" x y z
    while read -r x y z; do
      echo "  Print[ b, OnPoint {$x, $y, $z}, Format SimpleTable, File $op \"$3\" ];"; op=">>"
    done < <("$compare" --device "$1" --points)
    echo '} } }'
  } > probes.pro
}

getdp_run() { # DEVICE CONFIG
  local device=$1 config=$2 name="getdp_$1_${2//,/_}" solver h g hmax pro resolution options elements
  local mesh_wall mesh_peak solve_wall solve_peak
  IFS=, read -r solver h g hmax <<< "$config"
  case "$device,$solver" in
    cylinder,lu) pro=magnet.pro resolution=MagSta_a ;;
    cylinder,cg) pro=magnet_nodal.pro resolution=MagSta_a ;;
    bar,lu | bar,cg) pro=bar.pro resolution=MagSta_az ;;
    *) echo "run.sh: solver lu or cg, not $solver" >&2; return 1 ;;
  esac
  options=()
  [ "$solver" = cg ] && options=(-ksp_type cg -pc_type gamg -ksp_rtol 1e-6)
  cp "$here/$pro" "$here/common.pro" .
  probes "$device" "$resolution" "$name.out"
  read -r mesh_wall mesh_peak < <(time_run "$name.gmsh" gmsh -3 -nt 1 -format msh2 -setnumber h "$h" \
    -setnumber g "$g" -setnumber hmax "$hmax" "$here/$device.geo" -o "$name.msh")
  rm -f "$name.out"
  read -r solve_wall solve_peak < <(LD_LIBRARY_PATH=${blas}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} OMP_NUM_THREADS=1 \
    OPENBLAS_NUM_THREADS=1 time_run "$name.getdp" getdp "$pro" -msh "$name.msh" -solve "$resolution" \
    -pos Probes "${options[@]}")
  awk 'NF >= 6' "$name.out" > "$name.rows"
  elements=$(awk '/^\$Elements/ { on = 1; getline; next } /^\$EndElements/ { on = 0 } on && $2 == 4 { n++ }
                  END { print n }' "$name.msh")
  rm -f "$name.msh"
  row getdp "$device" "$config" "$elements" "$name.rows" "$(echo "$mesh_wall + $solve_wall" | bc -l)" \
    "$mesh_wall" "$(( mesh_peak > solve_peak ? mesh_peak : solve_peak ))"
}

echo "fluxwise $(git -C "$root" log -1 --format=%h 2>/dev/null || echo '?'): --threads $fw_threads"
echo "getdp $(getdp -info 2>&1 | sed -n 's/^Version *: //p'), gmsh $(gmsh --version 2>&1): one thread each; BLAS: ${blas:-system}"
printf '%-8s %-8s %-26s %9s %8s %8s %7s %8s\n' program device configuration elements worst_% wall_s mesh_s peak_MB
for c in $fw_cyl; do fluxwise_run cylinder "$c"; done
for c in $getdp_cyl; do getdp_run cylinder "$c"; done
for c in $fw_bar; do fluxwise_run bar "$c"; done
for c in $getdp_bar; do getdp_run bar "$c"; done

# The cylinder at 1 %: the cheapest configuration of each program there, and the ratios.
awk '$2 == "cylinder" && $5 <= 1.0 && (!($1 in best) || $6 < wall[$1]) { best[$1] = $0; wall[$1] = $6; peak[$1] = $8 }
  END {
    print ""
    print "cylinder magnet, the cheapest configuration with worst error <= 1 %:"
    for (p in best) print "  " best[p]
    if (("fluxwise" in best) && ("getdp" in best))
      printf "  Fluxwise / GetDP: wall time %.2f, peak memory %.2f\n", wall["fluxwise"] / wall["getdp"],
             peak["fluxwise"] / peak["getdp"]
    else
      print "  (a program reached no configuration at 1 %: extend its sweep)"
  }' "$results"

#!/usr/bin/env bash
# The cylinder magnet (on its axis), the sphere of recoil permeability 10 and the current bar with linear
# and with quadratic elements: graded from the origin (MESH_ANISOTROPIC_CONSTANT, power 2) and from the
# device's faces (MESH_GRADING [SIZE, RATE, 0]) at several sizes, one process per run. The cube magnet's
# rows are those of run_convergence.sh.
#   bench/fem_order/run_devices.sh [BUILD_DIR] [THREADS] [PRECONDITIONER: ic|amg|auto, default amg]
# BENCH_DEVICES (default "cylinder sphere bar") picks the devices.
set -euo pipefail
. "$(dirname "$0")/table.sh" "$@"
# Per device and order: the MESH_VOLUME_BOUND values of the runs graded from the origin, then the
# MESH_GRADING sizes and rates (with MESH_VOLUME_BOUND 0.001). The bar's faces are six times the cube's:
# it is graded more coarsely.
volumes() { # DEVICE ORDER
  case "$1 $2" in
    "bar 1") echo 0.001 0.0001 0.00003 0.00001 ;;
    *" 1") echo 0.001 0.0001 0.00003 ;;
    *) echo 0.001 0.0003 0.0001 ;;
  esac
}
gradings() { # DEVICE ORDER
  case "$1 $2" in
    "bar 1") echo 0.006,1.3 0.004,1.3 0.003,1.2 0.0025,1.2 ;;
    "bar 2") echo 0.012,1.3 0.008,1.3 0.006,1.2 ;;
    *" 1") echo 0.003,1.2 0.002,1.2 0.0015,1.15 ;;
    *) echo 0.008,1.3 0.005,1.2 0.004,1.2 ;;
  esac
}
for device in ${BENCH_DEVICES:-cylinder sphere bar}; do
  if [ "$device" = bar ]; then
    box=0.5 anisotropic=0.01 # the reference is the bar in the box of half-side 0.5
  else
    box=1 anisotropic=0.001
  fi
  for order in 1 2; do
    for v in $(volumes "$device" "$order"); do
      row "$device order $order anisotropic $anisotropic V=$v" --device "$device" --order "$order" \
        --volume "$v" --box "$box" --anisotropic "$anisotropic"
    done
    for g in $(gradings "$device" "$order"); do
      row "$device order $order grading $g V=0.001" --device "$device" --order "$order" --volume 0.001 \
        --box "$box" --grading "$g"
    done
  done
done

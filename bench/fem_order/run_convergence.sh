#!/usr/bin/env bash
# The cube magnet of bench_fem_order (10 cm, 1 T along z, mu 1, air box half-side 1) with linear and with
# quadratic elements, graded from the origin (MESH_ANISOTROPIC_CONSTANT 0.001, power 2, over
# MESH_VOLUME_BOUND) and from the magnet's faces (MESH_GRADING [SIZE, RATE, 0], MESH_VOLUME_BOUND 0.001),
# one process per run; then the cube moved to (0.05, 0.05, 0) in the same box, graded from its faces.
# One table row a run: elements, unknowns, the worst error at the reference points (all, at least 1 mm
# from the faces; and those at least 10 mm from them), mesh and solve times, resident peak.
#   bench/fem_order/run_convergence.sh [BUILD_DIR] [THREADS] [PRECONDITIONER: ic|amg|auto, default amg]
set -euo pipefail
. "$(dirname "$0")/table.sh" "$@"
cube="--device cube --box 1"
for v in 0.001 0.0001 0.00003; do
  row "order 1 anisotropic V=$v" $cube --order 1 --volume "$v" --anisotropic 0.001
done
for g in 0.004,1.2 0.002,1.2 0.0015,1.15 0.0008,1.3; do
  row "order 1 grading $g" $cube --order 1 --volume 0.001 --grading "$g"
done
for v in 0.001 0.0003 0.0001; do
  row "order 2 anisotropic V=$v" $cube --order 2 --volume "$v" --anisotropic 0.001
done
for g in 0.01,1.3 0.005,1.2 0.004,1.2; do
  row "order 2 grading $g" $cube --order 2 --volume 0.001 --grading "$g"
done
for g in 0.01,1.3 0.005,1.2 0.004,1.2; do
  row "order 2 at (0.05,0.05,0) grading $g" $cube --order 2 --volume 0.001 --grading "$g" --offset 0.05,0.05,0
done
# Graded from the origin, the moved cube has an edge's midpoint at the origin, where the elements are
# finest: at MESH_VOLUME_BOUND 0.0003 the refinement runs to its bound (6.0 million elements, ten
# times the centred cube's; a peak of 14 GB in the quadratic solve), so only the coarsest bound runs here.
row "order 2 at (0.05,0.05,0) anisotropic V=0.001" $cube --order 2 --volume 0.001 --anisotropic 0.001 \
  --offset 0.05,0.05,0

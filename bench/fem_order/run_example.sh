#!/usr/bin/env bash
# examples/cube_magnet.txt as a user runs it (build/fluxwise run), with linear and with quadratic elements
# (SetGlobal("FEM_ORDER", 2) before its MeshSolve; both orders with FEM_PRECONDITIONER "AMG") at several MESH_VOLUME_BOUND values, with its own
# refinement towards the origin or MESH_GRADING [SIZE, RATE, 0] in its place: the element count (the mesh
# written by --mesh-out), the example's "Largest difference" from the closed-form charge cube on the axis
# (8 points, 1 to 20 mm above the magnet's top face) and the run's wall time.
#   bench/fem_order/run_example.sh [build/fluxwise]
set -euo pipefail
exe=${1:-build/fluxwise}
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/example_run.sh"

printf '%-6s %-12s %-14s %9s %10s %8s\n' order volume_bound grading elements worst_% time_s
# ORDER BOUND GRADING (yes: the example's own refinement; SIZE,RATE: MESH_GRADING in its place)
for order in 1 2; do
  for run in "0.000004 yes" "0.000001 yes" "0.00000025 yes" "0.000001 0.001,1.3" "0.000001 0.0007,1.2"; do
    set -- $run
    read -r elements worst seconds < <(example_run cube_magnet.txt "$1" "$2" \
      "SetGlobal(\"FEM_ORDER\", $order); SetGlobal(\"FEM_PRECONDITIONER\", \"AMG\");")
    printf '%-6s %-12s %-14s %9s %10s %8.1f\n' "$order" "$1" "$2" "$elements" "$worst" "$seconds"
  done
done

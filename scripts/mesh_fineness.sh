#!/usr/bin/env bash
# How fine must the mesh be: runs the bundled devices that carry their own independent reference
# (examples/cube_magnet.txt: the closed-form charge cube; examples/square_coil.txt: Biot-Savart over the
# bars) at several MESH_VOLUME_BOUND values, with and without the anisotropic refinement or with the
# grading from the structures (MESH_GRADING) in its place, and prints the element count, the largest
# difference on the axis and the run time of each.
#   scripts/mesh_fineness.sh [build/fluxwise]
set -euo pipefail
exe=${1:-build/fluxwise}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/example_run.sh"

# run EXAMPLE BOUND ANISOTROPIC(yes|no|SIZE,RATE: MESH_GRADING [SIZE,RATE,0] in its place)
run() {
    local elements worst seconds
    read -r elements worst seconds < <(example_run "$1" "$2" "$3")
    printf '%-16s %-12s %-12s %9s %10s %8.1f\n' "$1" "$2" "$3" "$elements" "$worst" "$seconds"
}

printf '%-16s %-12s %-12s %9s %10s %8s\n' device volume_bound aniso elements worst_% time_s
for b in 0.000004 0.000002 0.000001 0.0000005 0.00000025; do run cube_magnet.txt $b yes; done
for b in 0.000001 0.00000025; do run cube_magnet.txt $b no; done
run cube_magnet.txt 0.000004 0.001,1.2
for g in 0.001,1.3 0.0007,1.1 0.001,1.05; do run cube_magnet.txt 0.000001 $g; done
for b in 0.00002 0.00001 0.000005 0.0000025 0.00000125; do run square_coil.txt $b yes; done
for b in 0.000005 0.00000125; do run square_coil.txt $b no; done

# Sourced by scripts/mesh_fineness.sh and bench/fem_order/run_example.sh: one run of a bundled example
# with its MESH_VOLUME_BOUND replaced and its mesh options changed, reporting the element count, the
# example's own "Largest difference" and the run's wall time. The caller sets exe (the fluxwise
# executable) and here (the repository); the runs share a scratch folder, removed on exit.
#
#   example_run EXAMPLE BOUND ANISOTROPIC [SETTINGS]
# ANISOTROPIC: yes (the example's own refinement), no (none), or SIZE,RATE (MESH_GRADING [SIZE,RATE,0] in
# its place); SETTINGS: script text put just before its MeshSolve(), such as SetGlobal("FEM_ORDER", 2);
# Prints "ELEMENTS WORST SECONDS".
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

example_run() {
    local example=$1 bound=$2 aniso=$3 settings=${4:-}
    local script=$work/device.txt
    sed -E "s/SetGlobal\(\"MESH_VOLUME_BOUND\", [0-9.]+\)/SetGlobal(\"MESH_VOLUME_BOUND\", $bound)/" \
        "$here/examples/$example" >"$script"
    if [ "$aniso" = no ]; then sed -i '/MESH_ANISOTROPIC_/d' "$script"; fi
    if [[ "$aniso" == *,* ]]; then
        sed -i '/MESH_ANISOTROPIC_/d' "$script"
        sed -i "s/^SetGlobal(\"MESH_ANGLE_RATIO\"/SetGlobal(\"MESH_GRADING\", [$aniso,0]);\n&/" "$script"
    fi
    if [ -n "$settings" ]; then sed -i "s/^MeshSolve();/$settings\n&/" "$script"; fi
    # The element count of the finite-element mesh: the device up to its solve, written with --mesh-out.
    sed '/^MeshSolve();/q' "$script" >"$work/mesh.txt"
    "$exe" run --quiet --mesh-out "$work/mesh" "$work/mesh.txt" >/dev/null 2>&1
    local elements start end worst
    elements=$(head -1 "$work/mesh.ele" | awk '{print $1}')
    start=$(date +%s.%N)
    worst=$("$exe" run --quiet "$script" 2>/dev/null | sed -n 's/.*Largest difference: \(.*\) %/\1/p')
    end=$(date +%s.%N)
    echo "$elements $worst $(echo "$end - $start" | bc)"
}

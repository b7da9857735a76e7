#!/usr/bin/env bash
# Generated devices built with grading from their structures and a dihedral bound: every mesh must pass
# the independent checker (sound elements, the structure surfaces kept, every element painted right,
# the materials' exact volumes) and MeshCheck must find every Patch complete.
#
#   quality_options.sh BIN_DIR FLUXWISE
set -u
bin=$(realpath "$1") fluxwise=$(realpath "$2")
work=$(mktemp -d /tmp/device_quality.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
options='SetGlobal("MESH_GRADING", [0.003,1.3,0]);\nSetGlobal("MESH_MIN_DIHEDRAL", 15);\n'
for cls in disjoint nested resting_on_larger_face prism; do
    "$bin/device_gen" --out "$work" --class "$cls" --seed 7 --count 1 >/dev/null || { echo "FAILED: device_gen $cls"; exit 1; }
    for script in "$work/${cls}"_7_*.txt; do
        name=$(basename "$script" .txt)
        sed -i "s/^MeshBuild();/${options}MeshBuild();/" "$script"
        grep -q MESH_MIN_DIHEDRAL "$script" || { echo "FAILED: $name: no MeshBuild line to put the options before"; exit 1; }
        out=$(cd "$work" && timeout 300 "$fluxwise" run --strict --mesh-out "$name" "$name.txt" 2>&1)
        line=$("$bin/device_check" --merge-depth 0.00005 "$work/$name.dev" "$work/$name")
        if [[ "$line" != "PASS "* ]]; then
            echo "FAILED: $name: $line"
            failures=$((failures + 1))
        elif ! grep -q '^> (float):0.0000$' <<<"$out"; then
            echo "FAILED: $name: MeshCheck did not find every Patch complete: $out"
            failures=$((failures + 1))
        else
            echo "ok: $name"
        fi
    done
done
[[ $failures -eq 0 ]] || { echo "$failures devices failed"; exit 1; }
echo "all devices passed"

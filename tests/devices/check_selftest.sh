#!/usr/bin/env bash
# The checker checked: it passes hand-made conforming meshes (blocks in a lattice of air) and a
# mesh that fluxwise builds for disjoint boxes, and fails each of them once corrupted by hand
# (an element's region flipped, an element dropped, one duplicated, one turned inside out, a
# vertex moved across a structure surface), naming the fault it found. Then the generator: its
# scripts compile and its devices are of their class.
#
#   check_selftest.sh BIN_DIR FLUXWISE
set -u
bin=$(realpath "$1") fluxwise=$(realpath "$2")
work=$(mktemp -d /tmp/device_selftest.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

expect() { # expect PASS|FAIL COUNT_KEY DEV PREFIX LABEL
    local want=$1 key=$2 dev=$3 prefix=$4 label=$5 line
    line=$("$bin/device_check" "$dev" "$prefix")
    if [[ "$line" != "$want "* ]]; then
        echo "FAILED: $label: expected $want, got: $line"
        failures=$((failures + 1))
    elif [[ -n "$key" && ! "$line" =~ " $key="[1-9] ]]; then
        echo "FAILED: $label: expected a count of $key, got: $line"
        failures=$((failures + 1))
    else
        echo "ok: $label"
    fi
}

# Writes PREFIX_CASE.{node,ele,face} from PREFIX with the .ele (or .node) file edited by awk; the
# program sees the element count as n.
corrupt() { # corrupt PREFIX CASE FILE AWK_PROGRAM
    local p=$1 c=$2 file=$3 prog=$4
    cp "$p.node" "${p}_$c.node"
    cp "$p.ele" "${p}_$c.ele"
    cp "$p.face" "${p}_$c.face"
    awk -v n="$(head -1 "$p.ele" | awk '{ print $1 }')" "$prog" "$p.$file" >"${p}_$c.$file"
}

# The corruptions every sound mesh must fail. Element lines: index a b c d region.
check_corruptions() { # check_corruptions PREFIX DEV
    local p=$1 dev=$2
    corrupt "$p" flip ele 'NR == 2 { $6 = $6 + 1 } { print }'
    expect FAIL wrong_paint "$dev" "${p}_flip" "${p##*/}: one element's region flipped"
    corrupt "$p" drop ele 'NR == 1 { $1 = n - 1 } NR == n + 1 { next } { print }'
    expect FAIL volume_sum "$dev" "${p}_drop" "${p##*/}: one element dropped (volume)"
    expect FAIL open_face "$dev" "${p}_drop" "${p##*/}: one element dropped (open faces)"
    corrupt "$p" dup ele 'NR == 1 { $1 = n + 1 } { print } NR == 2 { keep = $0 } END { $0 = keep; $1 = n + 1; print }'
    expect FAIL volume_sum "$dev" "${p}_dup" "${p##*/}: one element duplicated (volume)"
    corrupt "$p" invert ele 'NR == 2 { t = $2; $2 = $3; $3 = t } { print }'
    expect FAIL nonpositive "$dev" "${p}_invert" "${p##*/}: one element inside out"
}

# Hand-made meshes painted by the rule (a block; a block nested in one created after it; two
# crossing blocks, the later one taking the shared cell), and the same meshes painted by a wrong rule.
for c in block nested crossing; do
    "$bin/device_gen" --lattice "$work/lattice_$c" --case "$c" || exit 1
    expect PASS "" "$work/lattice_$c.dev" "$work/lattice_$c" "lattice $c"
    "$bin/device_gen" --lattice "$work/wrong_$c" --case "$c" --wrong || exit 1
    expect FAIL wrong_paint "$work/wrong_$c.dev" "$work/wrong_$c" "lattice $c painted by a wrong rule"
    expect FAIL material_volume "$work/wrong_$c.dev" "$work/wrong_$c" "lattice $c painted by a wrong rule (volumes)"
done
"$bin/device_gen" --lattice "$work/lattice_patch" --case patch || exit 1
expect PASS "" "$work/lattice_patch.dev" "$work/lattice_patch" "lattice with a patch on element faces"
"$bin/device_gen" --lattice "$work/wrong_patch" --case patch --wrong || exit 1
expect FAIL straddle "$work/wrong_patch.dev" "$work/wrong_patch" "lattice with a patch through elements"
mv "$work/lattice_block.dev" "$work/lattice.dev"
for ext in node ele face; do mv "$work/lattice_block.$ext" "$work/lattice.$ext"; done
check_corruptions "$work/lattice" "$work/lattice.dev"
# The block's corner (0.025, 0.025, 0.025) is lattice vertex 94; moved out to 0.03 the elements around
# it cross the block's faces while every volume stays positive.
corrupt "$work/lattice" move node 'NR == 95 { $2 = 0.03; $3 = 0.03; $4 = 0.03 } { print }'
expect FAIL straddle "$work/lattice.dev" "$work/lattice_move" "lattice: a block corner moved out"

# A real mesh: two disjoint boxes from the generator, built by fluxwise.
"$bin/device_gen" --out "$work" --class disjoint --seed 3 --count 1 >/dev/null || exit 1
(cd "$work" && timeout 120 "$fluxwise" run --strict --mesh-out disjoint_3_0 disjoint_3_0.txt >/dev/null 2>&1) ||
    { echo "FAILED: fluxwise did not build disjoint_3_0"; exit 1; }
expect PASS "" "$work/disjoint_3_0.dev" "$work/disjoint_3_0" "fluxwise mesh of disjoint boxes"
check_corruptions "$work/disjoint_3_0" "$work/disjoint_3_0.dev"

# The generator: every class compiles, and its solids relate as the class says (crossings only in
# overlap, nesting only in nested, and each of those has some).
mkdir -p "$work/gen"
for cls in $("$bin/device_gen" --classes); do
    "$bin/device_gen" --out "$work/gen" --class "$cls" --seed 11 --count 12 >/dev/null || { echo "FAILED: device_gen $cls"; exit 1; }
    bad=""
    for script in "$work/gen/$cls"_11_*.txt; do
        "$fluxwise" listing "$script" >/dev/null 2>&1
        [[ $? -eq 2 ]] && bad="$bad ${script##*/}"
    done
    relations=$(for dev in "$work/gen/$cls"_11_*.dev; do "$bin/device_check" --describe "$dev"; done)
    crossing=$(grep -c -v 'crossing_pairs=0' <<<"$relations")
    nested=$(grep -c -v 'nested_pairs=0' <<<"$relations")
    if [[ -n "$bad" ]]; then
        echo "FAILED: generated $cls scripts do not compile:$bad"
        failures=$((failures + 1))
    elif [[ $cls == overlap && $crossing -ne 12 || $cls != overlap && $crossing -ne 0 ]]; then
        echo "FAILED: $crossing of 12 generated $cls devices have crossing solids"
        failures=$((failures + 1))
    elif [[ $cls == nested && $nested -ne 12 || $cls != nested && $nested -ne 0 ]]; then
        echo "FAILED: $nested of 12 generated $cls devices have nested solids"
        failures=$((failures + 1))
    else
        echo "ok: generated $cls devices"
    fi
done

[[ $failures -eq 0 ]] || { echo "$failures checks failed"; exit 1; }
echo "all checks passed"

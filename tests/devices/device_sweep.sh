#!/usr/bin/env bash
# device_sweep: generates devices, builds each with `fluxwise run --strict --mesh-out`, bounded in time
# and memory, checks every mesh with device_check and prints a table of class x outcome.
#
#   device_sweep.sh --fluxwise EXE --bin DIR [--out DIR] [--seed S] [--count N]
#                   [--classes all|named|C1,C2,...] [--only NAME,...] [-j J] [--timeout SECONDS]
#                   [--memory BYTES (0: none)] [--require-clean] [--keep-all] [--merge-depth D]
#
# --merge-depth D passes D (script units) to device_check: the mesher welds faces and corners closer than
# 5e-5 script units, so gaps below that are meant to close.
#
# DIR holds device_gen and device_check. --classes names the generated classes to run (N devices each,
# from seed S); `named` runs the fixed named devices (narrowed by --only). Outcomes:
#   clean              exit 0, the checker passes, MeshCheck prints 0
#   refused            non-zero exit with a message box on stderr (acceptable unless --require-clean)
#   hang               still running at the time bound
#   oom                out of memory: an allocation failed (whether or not a message box said so), or
#                      the process was killed by signal 9 before the time bound
#   crash              ended by another signal
#   flood              an output file (stdout, stderr or the mesh files) grew past 256 MB
#   silent_error       non-zero exit without any message box
#   script_error       exit 2: the generated script did not compile (a generator fault)
#   corrupt_exit0      exit 0 with a structurally broken mesh (volumes, faces, vertices outside)
#   wrong_paint_exit0  exit 0, sound mesh, but elements straddle structures or carry the wrong material
#   incomplete_exit0   exit 0, sound and rightly painted mesh, but MeshCheck counts incomplete Patches
# Every device that is not clean is kept under OUT/failed (script, description, output, checker line).
# Exit status 1 when any outcome other than clean and refused occurred (refused too with
# --require-clean), 0 otherwise.
set -u

if [[ "${1:-}" == "--worker" ]]; then
    # One device: --worker OUTDIR NAME CLASS FLUXWISE BIN TIMEOUT MEMORY
    out=$2 name=$3 cls=$4 fluxwise=$5 bin=$6 limit=$7 memory=$8
    cd "$out/work" || exit 1
    start=$(date +%s%N)
    # An address-space bound of 0 is none (sanitizer builds reserve far more address space than they use).
    limits=(--fsize=268435456)
    [[ "$memory" != 0 ]] && limits+=(--as="$memory")
    timeout -k 5 "$limit" prlimit "${limits[@]}" -- \
        "$fluxwise" run --strict --mesh-out "$name" "$name.txt" >"$name.out" 2>"$name.err" </dev/null
    rc=$?
    elapsed=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
    check=""
    meshcheck=$(grep -a -o '^> (float):[0-9.]*' "$name.out" | tail -1 | sed 's/.*://')
    if [[ $rc -eq 0 ]]; then
        merge=()
        [[ -n "${MERGE_DEPTH:-}" ]] && merge=(--merge-depth "$MERGE_DEPTH")
        check=$(timeout 300 "$bin/device_check" "${merge[@]}" "$name.dev" "$name" 2>&1)
        crc=$?
        if [[ $crc -eq 2 || $crc -gt 2 ]] || [[ "$check" == *"structural="[1-9]* ]]; then
            outcome=corrupt_exit0
        elif [[ "$check" == FAIL* ]]; then
            outcome=wrong_paint_exit0
        elif [[ -z "$meshcheck" ]] || ! awk -v m="$meshcheck" 'BEGIN { exit !(m == 0) }'; then
            outcome=incomplete_exit0
        else
            outcome=clean
        fi
    elif [[ $rc -eq 124 ]] || { [[ $rc -eq 137 ]] && awk -v e="$elapsed" -v l="$limit" 'BEGIN { exit !(e >= l) }'; }; then
        outcome=hang
    elif grep -a -q -i -E 'bad_alloc|cannot allocate|out of memory|not enough memory' "$name.err" || [[ $rc -eq 137 ]]; then
        outcome=oom
    elif [[ $rc -eq 153 ]]; then
        outcome=flood
    elif [[ $rc -gt 128 ]]; then
        outcome=crash
    elif [[ $rc -eq 2 ]]; then
        outcome=script_error
    elif grep -a -q '^\[' "$name.err"; then
        outcome=refused
    else
        outcome=silent_error
    fi
    printf '%s %s %s rc=%s time=%s meshcheck=%s %s\n' "$cls" "$name" "$outcome" "$rc" "$elapsed" \
        "${meshcheck:-none}" "$check" >"$name.outcome"
    if [[ "$outcome" != clean || -n "${KEEP_ALL:-}" ]]; then
        mkdir -p "$out/failed"
        cp "$name.txt" "$name.dev" "$name.outcome" "$out/failed/"
        head -c 1000000 "$name.out" >"$out/failed/$name.out"
        head -c 1000000 "$name.err" >"$out/failed/$name.err"
    fi
    rm -f "$name.node" "$name.ele" "$name.face" "$name.out" "$name.err"
    exit 0
fi

fluxwise="" bin="" out="" seed=1 count=10 classes=all only="" jobs=2 limit=60 memory=4294967296
require_clean="" keep_all=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        --fluxwise) fluxwise=$2; shift 2 ;;
        --bin) bin=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --count) count=$2; shift 2 ;;
        --classes) classes=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        -j) jobs=$2; shift 2 ;;
        --timeout) limit=$2; shift 2 ;;
        --memory) memory=$2; shift 2 ;;
        --require-clean) require_clean=1; shift ;;
        --keep-all) keep_all=1; shift ;;
        --merge-depth) export MERGE_DEPTH=$2; shift 2 ;;
        *) echo "device_sweep: unknown argument $1" >&2; exit 2 ;;
    esac
done
if [[ -z "$fluxwise" || -z "$bin" ]]; then
    echo "usage: device_sweep.sh --fluxwise EXE --bin DIR [options] (see the head of this file)" >&2
    exit 2
fi
fluxwise=$(realpath "$fluxwise") bin=$(realpath "$bin")
[[ -n "$out" ]] || out=$(mktemp -d /tmp/device_sweep.XXXXXX)
rm -rf "$out/work" "$out/failed"
mkdir -p "$out/work"
out=$(realpath "$out")

[[ "$classes" == all ]] && classes=$("$bin/device_gen" --classes | paste -sd, -)
list="$out/work/devices.list"
: >"$list"
IFS=, read -r -a wanted <<<"$classes"
for cls in "${wanted[@]}"; do
    if [[ "$cls" == named ]]; then
        names=$("$bin/device_gen" --out "$out/work" --named) || exit 2
        for n in $names; do
            if [[ -z "$only" || ",$only," == *",$n,"* ]]; then echo "$n named" >>"$list"; fi
        done
        IFS=, read -r -a picked <<<"$only"
        for n in "${picked[@]}"; do
            if ! grep -q -x "$n" <<<"$names"; then echo "device_sweep: no named device '$n'" >&2; exit 2; fi
        done
    else
        names=$("$bin/device_gen" --out "$out/work" --class "$cls" --seed "$seed" --count "$count") || exit 2
        for n in $names; do echo "$n $cls" >>"$list"; done
    fi
done

export KEEP_ALL="$keep_all"
self=$(realpath "$0")
# shellcheck disable=SC2016
xargs -P "$jobs" -L 1 bash -c 'bash "$0" --worker "$1" "$2" "$3" "$4" "$5" "$6" "$7"' "$self" "$out" \
    <<<"$(awk -v f="$fluxwise" -v b="$bin" -v t="$limit" -v m="$memory" '{ print $1, $2, f, b, t, m }' "$list")"

# In the order of the list, so that the table keeps the order of --classes.
while read -r n _; do cat "$out/work/$n.outcome" 2>/dev/null; done <"$list" >"$out/outcomes.txt"
outcomes="clean refused hang oom crash flood silent_error script_error corrupt_exit0 wrong_paint_exit0 incomplete_exit0"
awk -v order="$outcomes" '
    { n[$1, $3]++; total[$3]++; if (!($1 in seen)) { seen[$1] = 1; cls[++nc] = $1 } }
    END {
        k = split(order, o, " ")
        printf "%-24s", "class"
        for (i = 1; i <= k; ++i) printf " %s", o[i]
        printf "\n"
        for (c = 1; c <= nc; ++c) {
            printf "%-24s", cls[c]
            for (i = 1; i <= k; ++i) printf " %*d", length(o[i]), n[cls[c], o[i]]
            printf "\n"
        }
        printf "%-24s", "total"
        for (i = 1; i <= k; ++i) printf " %*d", length(o[i]), total[o[i]]
        printf "\n"
    }' "$out/outcomes.txt"
echo "outcomes: $out/outcomes.txt; devices that were not clean: $out/failed"

bad='hang|oom|crash|flood|silent_error|script_error|corrupt_exit0|wrong_paint_exit0|incomplete_exit0'
[[ -n "$require_clean" ]] && bad="$bad|refused"
expected=$(wc -l <"$list")
got=$(wc -l <"$out/outcomes.txt")
if [[ "$got" -ne "$expected" ]]; then
    echo "device_sweep: $expected devices, $got outcomes" >&2
    exit 1
fi
if awk -v bad="^($bad)\$" '$3 ~ bad { found = 1; print "not clean: " $0 } END { exit !found }' "$out/outcomes.txt" >&2; then
    exit 1
fi
exit 0

# Sourced by the run scripts of bench_fem_order with their arguments, [BUILD_DIR] [THREADS]
# [PRECONDITIONER: ic|amg|auto] (build, 6, amg unless given); prints the table's header. Then
#   row LABEL OPTIONS...   runs bench_fem_order with OPTIONS, the threads and the preconditioner
# and prints one table row.
# Columns: the label, elements, unknowns, the worst error over all the points (at least 1 mm from the
# device's faces) and over those at least 10 mm from them, the mesh build and solve times (s) and the
# process's resident peak (MB).
header() {
  printf '%-46s %9s %9s %9s %9s %7s %7s %7s\n' run elements unknowns worst_1mm worst_10mm mesh_s solve_s peak_mb
}
row() {
  local label="$1"; shift
  "$exe" --threads "$threads" --preconditioner "$preconditioner" "$@" | awk -v label="$label" '/^order=/ {
    for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
    printf "%-46s %9s %9s %9s %9s %7s %7s %7s\n", label, f["elements"], f["unknowns"], f["worst_error"],
      f["worst_error_10mm"], f["mesh_s"], f["solve_s"], f["peak_mb"] }'
}

build="${1:-build}"
threads="${2:-6}"
preconditioner="${3:-amg}"
exe="$build/bench/bench_fem_order"
header

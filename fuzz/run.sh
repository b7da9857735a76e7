#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# each for SECONDS seconds on a corpus seeded from tests/scripts and examples. Prints one line per
# target with its executions and executions per second; a crash leaves its input in BUILD/crashes
# and fails the run.  Usage: fuzz/run.sh [BUILD [SECONDS]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-fuzz}"
mkdir -p "$build" && build="$(cd "$build" && pwd)"
seconds="${2:-60}"
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -fno-sanitize-recover=all"
# The fuzz targets need neither the desktop shell nor the benchmarks; only they and the core are built.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLUXWISE_FUZZ=ON \
  -DFLUXWISE_GUI=OFF -DFLUXWISE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "${JOBS:-8}" --target fuzz_compile fuzz_run
mkdir -p "$build/crashes"
status=0
for target in fuzz_compile fuzz_run; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  find "$root/tests/scripts" "$root/examples" -name '*.txt' -size -64k -exec cp -n {} "$corpus/" \; 2>/dev/null || true
  log="$build/$target.log"
  if ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 "$build/fuzz/$target" -max_total_time="$seconds" \
       -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
       -artifact_prefix="$build/crashes/$target-" "$corpus" >"$log" 2>&1; then result=ok; else result=FAILED; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  echo "fuzz=$target seconds=$seconds executions=$runs execs_per_s=$rate result=$result"
  [ "$result" = ok ] || tail -40 "$log"
done
exit $status

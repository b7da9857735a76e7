#!/usr/bin/env bash
# Builds the display tests of the core with ThreadSanitizer in BUILD (default build-tsan-display) and
# runs the rebuild tests (display rebuilds while a script runs MeshBuild, the slice job, Refresh's wait
# for the frame timer). Prints the reports; exits 1 if there is one or a test fails.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan-display}
cmake -S . -B "$build" -DFLUXWISE_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1 -g" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null || exit 1
cmake --build "$build" -j 8 --target test_render >/dev/null || exit 1
log=$(mktemp)
TSAN_OPTIONS="halt_on_error=0" "$build/tests/test_render" --gtest_filter='DisplayRebuild.*:GraphicsBuiltins.*' \
  >"$log" 2>&1
reports=$(grep -c 'WARNING: ThreadSanitizer' "$log")
bad=0
if [ "$reports" != 0 ] || ! grep -q '^\[  PASSED  \]' "$log" || grep -q '^\[  FAILED  \]' "$log"; then
  grep -A30 'WARNING: ThreadSanitizer\|Failure' "$log" | head -200
  echo "tsan-display: $reports reports"
  bad=1
fi
rm -f "$log"
[ $bad = 0 ] && echo "tsan-display: clean"
exit $bad

#!/usr/bin/env bash
# Builds the GUI and runner tests with ThreadSanitizer in BUILD (default build-tsan) and runs them:
# each GUI test on a virtual X server of its own, with the suppressions for Qt and Mesa, which are
# not built with the sanitizer. Prints every test that reports or fails; exits 1 if any does.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
# The same configuration as the Makefile's test-tsan, so that the tree it built is reused as it is.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DFLUXWISE_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  >/dev/null || exit 1
cmake --build "$build" -j "${JOBS:-8}" --target test_app test_script test_session >/dev/null || exit 1
supp="$PWD/tests/app/tsan.supp"
log=$(mktemp)
bad=0
run() { # name, command...
  local name=$1; shift
  TSAN_OPTIONS="halt_on_error=0 suppressions=$supp" "$@" >"$log" 2>&1
  local reports; reports=$(grep -c 'WARNING: ThreadSanitizer' "$log")
  if [ "$reports" != 0 ] || ! grep -q '^\[  PASSED  \]' "$log" || grep -q '^\[  FAILED  \]' "$log"; then
    echo "$name: $reports reports"; bad=1
  fi
}
for t in $("$build/tests/test_app" --gtest_list_tests 2>/dev/null | awk '/^[A-Za-z]/{s=$1} /^  /{print s $1}'); do
  run "$t" xvfb-run -a env LIBGL_ALWAYS_SOFTWARE=1 "$build/tests/test_app" --gtest_filter="$t"
done
run test_script "$build/tests/test_script"
run test_session "$build/tests/test_session"
rm -f "$log"
[ $bad = 0 ] && echo "tsan: clean"
exit $bad

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the unit
# and scenario tests, the same again under the sanitizers, and the real
# program in a real (virtual) window.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

JOBS="$(nproc)"

echo "== build"
build_dir "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== the unit, scenario and autopilot tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# A build of its own; any finding stops the run and fails the command. The
# shifts the library's inline headers make are passed over by name in
# tests/ubsan.supp, nothing else.
build_dir "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYROVEL_SANITIZE=ON -DGYROVEL_BENCH=OFF
(
  cd "$ROOT/build-asan"
  ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$ROOT/tests/ubsan.supp" \
    ./tests/gyrovel_tests --gtest_brief=1
)

echo "== one full game, from loading to unloading, under valgrind memcheck"
(
  cd "$ROOT/build"
  valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
    ./tests/gyrovel_soak --gtest_brief=1 --gtest_filter=Soak.OneFullGameFromLoadingToUnloading
)

# Last, so its summary closes the run: every headless test, the soak, the
# allocation count and the real program in a real window.
echo "== every test"
ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS"

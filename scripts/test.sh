#!/usr/bin/env bash
# Installs what is missing, builds the game with its tests in build/ and runs
# them.
#
#   ./scripts/test.sh          the everyday check: the formatting and the
#                              rooms' includes, the unit, scenario,
#                              autopilot and allocation tests, and the real
#                              program in a real (virtual) window
#   ./scripts/test.sh --full   all that, plus the same headless tests built
#                              and run under the sanitizers, one full game
#                              under valgrind, and the soaks (an hour of
#                              play on the scripted clock, minutes of random
#                              input in a real window), the Debian
#                              package built twice from clean clones by
#                              package.sh and compared byte for byte,
#                              checked by lintian and readelf, unpacked
#                              read-only and played, the Windows build
#                              (scripts/windows.sh) run under Wine: its
#                              headless tests, the cross-build corpus
#                              (the same games and maths, bit for bit,
#                              as on Linux), the game in a window
#                              beside the Linux one and its setup program
#                              installed, played, uninstalled; the zip and
#                              the setup program built twice and compared;
#                              the server's pages in headless chromium;
#                              the nginx sample in front of the server,
#                              through TLS; the world table's server under
#                              tens of clients with two front ends and two
#                              verifiers, and its faults under load; the
#                              README's scripts/server.sh as a person runs
#                              it; and each fuzz target run for a short
#                              while
#
# Either way the run ends with ctest's summary line. The groups run on their
# own too, e.g. `ctest --test-dir build -L window` (labels: unit, alloc,
# window, soak, valgrind, package, server, world, browser, server_proxy,
# server_load, server_script; the Windows build's own, in
# build-windows/game: windows; and fuzz in build-fuzz/).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

full=false
case "${1:-}" in
  "") ;;
  --full) full=true ;;
  *) echo "usage: $0 [--full]" >&2; exit 2 ;;
esac

JOBS="$(nproc)"

install_missing "${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${SERVER_PACKAGES[@]}"
if $full; then
  install_missing "${FUZZ_PACKAGES[@]}" "${BROWSER_PACKAGES[@]}" "${PROXY_PACKAGES[@]}" "${LOAD_PACKAGES[@]}"
fi

echo "== formatting (.clang-format; clang-format -i fixes it)"
find "$ROOT/src" "$ROOT/tools" "$ROOT/tests" "$ROOT/bench" "$ROOT/server" -name '*.cpp' -o -name '*.h' |
  sort | xargs clang-format --dry-run --Werror

echo "== layers (src/ rooms include only downwards, with no circle)"
python3 "$ROOT/tests/layers/check_layers.py" "$ROOT/src"

echo "== build"
build_dir "$ROOT/build" "${TEST_BUILD_OPTIONS[@]}"

if $full; then
  echo "== the unit, scenario and autopilot tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  # A build of its own; any finding stops the run and fails the command. The
  # shifts the library's inline headers make are passed over by name in
  # tests/ubsan.supp, nothing else.
  build_dir "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYROVEL_SANITIZE=ON \
    -DGYROVEL_TESTS=ON -DGYROVEL_BENCH=OFF
  (
    cd "$ROOT/build-asan"
    ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$ROOT/tests/ubsan.supp" \
      ./tests/gyrovel_tests --gtest_brief=1
  )

  echo "== the Windows build, its tests run under Wine"
  # Its zip goes to build-windows/out/; the library it builds is kept in
  # build-windows/allegro/ for the next run.
  "$ROOT/scripts/windows.sh" --tests "$ROOT/build-windows/out"
  ctest --test-dir "$ROOT/build-windows/game" --output-on-failure -L windows

  echo "== the Windows zip and setup program built again in another folder: the same bytes"
  # The game compiled afresh beside the first build, from the same library
  # and datafile (the .deb's check covers how the datafile is made).
  again="$ROOT/build-windows/again"
  rm -rf "$again"
  GYROVEL_WINDOWS_GAME_DIR="$again" "$ROOT/scripts/windows.sh" "$again/out" >/dev/null
  for made in "$again"/out/*; do
    cmp "$made" "$ROOT/build-windows/out/$(basename "$made")"
    echo "$(sha256sum "$made" | cut -d' ' -f1)  $(basename "$made"): the same bytes twice"
  done

  echo "== the fuzz targets, each for a short while (libFuzzer, ASan, UBSan; built by clang)"
  # A build of its own; an input that fails is kept in
  # build-fuzz/tests/fuzz/findings/ and fails the command.
  build_dir "$ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DGYROVEL_FUZZ=ON -DGYROVEL_TESTS=OFF -DGYROVEL_BENCH=OFF
  ctest --test-dir "$ROOT/build-fuzz" --output-on-failure -L fuzz

  # Last, so its summary closes the run: every test of every label.
  echo "== every test, the soaks and valgrind included"
  ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS"
else
  echo "== the unit, scenario, autopilot, allocation and window tests"
  ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS" \
    -LE '^(soak|valgrind|package|browser|server_proxy|server_load|server_script)$'
fi

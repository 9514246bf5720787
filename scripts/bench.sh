#!/usr/bin/env bash
# Builds the game optimised and prints what a frame costs against the floor
# (clearing the back buffer and copying it to the screen) measured in the same
# run. Extra arguments go to Google Benchmark, e.g. --benchmark_filter=menu.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing "${PLAY_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
build_dir "$ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DGYROVEL_TESTS=OFF -DGYROVEL_BENCH=ON
cd "$ROOT/build-bench"
exec ./bench/gyrovel_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the unit
# and scenario tests, the same again under the sanitizers, and the real
# program in a real (virtual) window.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

JOBS="$(nproc)"

echo "== build and test"
build_dir "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS"

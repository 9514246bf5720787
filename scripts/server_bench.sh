#!/usr/bin/env bash
# The world table's figures on this machine, printed: frames a second per
# verifier and games a second with 1, 2 and 4 verifiers; under the load of
# tens of clients on two front ends with two verifiers, the submissions a
# second accepted and the time from submission to verdict (median and 99th
# percentile; as fast as the clients go, and at a fixed rate the verifiers
# keep up with); and the table (GET /api/v1/table) under wrk at fixed rates,
# its requests a second and 99th percentile. Then the faults under load, as
# the --full test runs them, with what the clients got and what the
# database held. The machine's load average is printed before and after:
# the figures are this machine's, as busy as it was.
#
#   ./scripts/server_bench.sh [--clients N] [--seconds S]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing "${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${SERVER_PACKAGES[@]}" \
  "${LOAD_PACKAGES[@]}"
build_dir "$ROOT/build" "${TEST_BUILD_OPTIONS[@]}" >/dev/null
cd "$ROOT/build"
exec python3 "$ROOT/server/tests/load_test.py" --server ./gyrovel-server \
  --variants ./server/replay_variants --source "$ROOT" --measure "$@"

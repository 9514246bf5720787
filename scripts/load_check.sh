#!/usr/bin/env bash
# Runs the window tests (the soak left out) several times while four busy
# processes keep the processors loaded, to check that they hold on a busy
# machine. Usage: load_check.sh [RUNS] (default 3). Builds test.sh's
# configuration in build/ first; exits non-zero when any run failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

RUNS="${1:-3}"

install_missing "${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_dir "$ROOT/build" "${TEST_BUILD_OPTIONS[@]}"

busy=()
stop_busy() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap stop_busy EXIT
for _ in 1 2 3 4; do
  yes >/dev/null &
  busy+=("$!")
done
echo "== four busy processes: ${busy[*]}"

failed=0
for run in $(seq 1 "$RUNS"); do
  echo "== window tests, run $run of $RUNS, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  start=$SECONDS
  if ctest --test-dir "$ROOT/build" --output-on-failure -L window -LE soak; then
    echo "== run $run passed in $((SECONDS - start)) s"
  else
    echo "== run $run FAILED after $((SECONDS - start)) s"
    failed=$((failed + 1))
  fi
done
stop_busy
echo "== $((RUNS - failed)) of $RUNS runs passed"
((failed == 0))

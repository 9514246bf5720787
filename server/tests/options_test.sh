#!/usr/bin/env bash
# gyrovel-server's options: a bad value is one line on standard error and
# exit status 2, before anything is connected to; --help names the limits
# with their defaults.
#   options_test.sh GYROVEL_SERVER
set -euo pipefail
server="$1"
failed=0
while read -r option value; do
  status=0
  err="$("$server" --database "host=/nonexistent" --serve 0 "$option" "$value" 2>&1 >/dev/null)" ||
    status=$?
  lines="$(printf '%s\n' "$err" | wc -l)"
  if [ "$status" -ne 2 ] || [ "$lines" -ne 1 ] || [[ "$err" != *"$option"* ]]; then
    echo "FAIL: $option '$value': status $status, said: $err" >&2
    failed=1
  fi
done <<'CASES'
--player-submissions-per-minute 0
--player-submissions-per-minute -5
--player-submissions-per-minute 12x
--player-submissions-per-minute 99999999999999999999
--address-submissions-per-minute +7
--address-submissions-per-minute 10000001
--lease-seconds 0
--lease-seconds 86401
--lease-seconds 1.5
--lease-seconds 5s
--threads 0
--serve 70000
CASES
help="$("$server" --help)"
for expected in "--player-submissions-per-minute N" "(10)" "--address-submissions-per-minute N" \
  "(30)" "--lease-seconds N" "(120)"; do
  [[ "$help" == *"$expected"* ]] || { echo "FAIL: --help lacks $expected" >&2; failed=1; }
done
[ "$failed" -eq 0 ] && echo ok

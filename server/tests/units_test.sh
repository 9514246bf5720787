#!/usr/bin/env bash
# The systemd units of dist/server/ as systemd reads them: systemd-analyze
# verify finds nothing in them (their program put where this build has it,
# as the package puts it in /usr/sbin), the database's connection string
# comes from their EnvironmentFile alone, never the command line, and they
# run as an unprivileged user of their own. Prints how exposed systemd
# rates each.
#   units_test.sh GYROVEL_SERVER SOURCE_DIR
set -euo pipefail
server="$1"
source_dir="$2"
dir="$(mktemp -d /tmp/gyrovel-units-test-XXXXXX)"
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
units=(gyrovel-server.service gyrovel-verifier@.service)
for unit in "${units[@]}"; do
  file="$source_dir/dist/server/$unit"
  grep -q '^ExecStart=/usr/sbin/gyrovel-server ' "$file" || fail "$unit: not the packaged program"
  ! grep -E '^Exec' "$file" | grep -qE -- '--database|GYROVEL_DATABASE' ||
    fail "$unit: the connection string on a command line"
  grep -qx 'EnvironmentFile=/etc/gyrovel-server/gyrovel-server.env' "$file" ||
    fail "$unit: no EnvironmentFile"
  grep -qx 'DynamicUser=yes' "$file" || fail "$unit: not a user of its own"
  ! grep -qE '^User=(root|0)$' "$file" || fail "$unit: runs as root"
  sed "s|/usr/sbin/gyrovel-server|$server|g" "$file" >"$dir/$unit"
done
# The example environment file names what the units read.
grep -q '^GYROVEL_DATABASE=' "$source_dir/dist/server/gyrovel-server.env" ||
  fail "the example sets no GYROVEL_DATABASE"

# The template checked as an instance of it, as systemctl starts one.
cp "$dir/gyrovel-verifier@.service" "$dir/gyrovel-verifier@1.service"
if ! found="$(systemd-analyze verify --man=no "$dir/gyrovel-server.service" \
  "$dir/gyrovel-verifier@1.service" 2>&1)" || [ -n "$found" ]; then
  fail "systemd-analyze verify: $found"
fi
for unit in gyrovel-server.service gyrovel-verifier@1.service; do
  systemd-analyze security --offline=yes "$dir/$unit" 2>&1 | grep -E "Overall exposure" || true
done
echo "ok"

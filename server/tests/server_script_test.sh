#!/usr/bin/env bash
# The README's one command for the world table, as a person runs it:
# scripts/server.sh builds the server, starts its database, a verifier and
# the front end, and prints the address once it answers; a game sent there
# is proven; Ctrl-C (SIGINT to the whole foreground group, as a terminal
# sends it) stops it all and leaves no process behind. Run again on the same
# folder, it finds its database as it was left.
#   server_script_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
source "$source_dir/server/tests/harness.sh" server-script
# The script's own processes are a group of their own; its database is in
# data/.
group=""
cleanup() {
  if [ -n "$group" ]; then kill -KILL -- "-$group" 2>/dev/null || true; fi
  "$source_dir/scripts/server_db.sh" stop "$dir/data" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
show_logs() { cat "$dir/out" "$dir/err"; }

# One run of the script in a process group of its own; sets $group and
# $address.
start() {
  : >"$dir/out"
  setsid "$source_dir/scripts/server.sh" --data "$dir/data" >"$dir/out" 2>"$dir/err" &
  group=$!
  # The first run builds the server: minutes on a slow machine.
  until_true 1500 grep -q '^http://' "$dir/out" || fail "server.sh printed no address"
  address="$(grep '^http://' "$dir/out")"
  [[ "$address" =~ ^http://127\.0\.0\.1:[0-9]+/$ ]] || fail "address: $address"
}
# Ctrl-C: every process of the group is told, and all of them end.
interrupt() {
  kill -INT -- "-$group"
  gone() { ! kill -0 -- "-$group" 2>/dev/null; }
  until_true 120 gone || fail "processes were left after Ctrl-C: $(pgrep -g "$group" -a || true)"
  group=""
  ! "$source_dir/scripts/server_db.sh" url "$dir/data" >/dev/null 2>&1 ||
    ! pg_isready -q -d "$("$source_dir/scripts/server_db.sh" url "$dir/data")" ||
    fail "the database still answers after Ctrl-C"
}

start
# It answers as soon as it says where.
curl -fsS "${address}api/v1/table" >/dev/null || fail "the table at $address"
token="$(curl -fsS -X POST -d '{"name":"Dot"}' "${address}api/v1/players" | json '["token"]')"
replay="$source_dir/tests/replays/pilot-60fps-levels-1-12-rules-2.gvr"
url="$(curl -fsS -X POST -H "Authorization: Bearer $token" --data-binary @"$replay" \
  "${address}api/v1/replays" | json '["url"]')"
verified() { [ "$(curl -fsS "${address%/}$url" | json '["state"]')" = verified ]; }
until_true 120 verified || fail "not verified: $(curl -sS "${address%/}$url")"
interrupt

# Started again on the same folder: the same players and games.
start
[ "$(curl -fsS "${address}api/v1/table" | json '["rows"][0]["name"]')" = Dot ] ||
  fail "the table was not kept between runs"
interrupt
echo "ok"

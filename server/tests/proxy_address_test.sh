#!/usr/bin/env bash
# The address a submission counts against, over real HTTP: one front end
# trusting its proxy, one not, on one database. A client writes whatever it
# likes into X-Forwarded-For; only the last hop (the proxy's) and X-Real-IP
# count, and only on the front end told to trust them.
#   proxy_address_test.sh GYROVEL_SERVER SOURCE_DIR
set -euo pipefail
server="$1"
source_dir="$2"
source "$source_dir/server/tests/harness.sh" proxy-address-test

conninfo="$("$source_dir/scripts/server_db.sh" start "$dir")"
"$server" --database "$conninfo" --migrate
"$server" --database "$conninfo" --serve 0 --trust-proxy >"$dir/trusting" 2>"$dir/trusting.err" &
pids+=($!)
"$server" --database "$conninfo" --serve 0 >"$dir/plain" 2>"$dir/plain.err" &
pids+=($!)
until_true 60 test -s "$dir/trusting" || fail "the trusting front end printed no address"
until_true 60 test -s "$dir/plain" || fail "the other front end printed no address"
trusting="$(cat "$dir/trusting")"
plain="$(cat "$dir/plain")"

token="$(curl -fsS -X POST -d '{"name":"Ace"}' "${trusting}api/v1/players" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')"
counted() {
  "/usr/lib/postgresql/15/bin/psql" "$conninfo" -tAc \
    "SELECT key FROM submission_counts WHERE key LIKE 'address:%' ORDER BY key"
}
# submit URL HEADERS...: a body that is no replay; its address is counted
# before the replay is judged.
submit() {
  local url="$1" code
  shift
  local headers=() h
  for h in "$@"; do headers+=(-H "$h"); done
  code="$(curl -sS -o /dev/null -w '%{http_code}' -X POST -H "Authorization: Bearer $token" \
    "${headers[@]}" --data-binary 'not a replay' "${url}api/v1/replays")"
  [ "$code" = 422 ] || fail "submit through $url: $code"
}
# check URL ADDRESS HEADERS...: one submission with HEADERS, counted against ADDRESS alone.
check() {
  local url="$1" expected="$2"
  shift 2
  "/usr/lib/postgresql/15/bin/psql" "$conninfo" -qc "DELETE FROM submission_counts"
  submit "$url" "$@"
  [ "$(counted)" = "address:$expected" ] || fail "$* via $url counted as: $(counted)"
}

check "$trusting" 198.51.100.1 "X-Forwarded-For: 6.6.6.6, 198.51.100.1"
check "$trusting" 203.0.113.7 "X-Real-IP: 203.0.113.7" "X-Forwarded-For: 198.51.100.1"
check "$trusting" 127.0.0.1 "X-Forwarded-For: 6.6.6.6, not-an-address"
check "$trusting" 127.0.0.1
check "$plain" 127.0.0.1 "X-Real-IP: 203.0.113.7" "X-Forwarded-For: 198.51.100.1"
echo "ok"

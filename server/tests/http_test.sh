#!/usr/bin/env bash
# The real program over real HTTP: a PostgreSQL of its own, the front end and
# a verifier as scripts/server.sh starts them; a player registered, a golden
# replay submitted and asked after until it is verified; a body over the
# limit refused; SIGINT stops both. Waits are on conditions, with generous
# deadlines.
#   http_test.sh GYROVEL_SERVER SOURCE_DIR
set -euo pipefail
server="$1"
source_dir="$2"
source "$source_dir/server/tests/harness.sh" http-test

conninfo="$("$source_dir/scripts/server_db.sh" start "$dir")"
"$server" --database "$conninfo" --migrate
"$server" --database "$conninfo" --serve 0 >"$dir/address" 2>"$dir/front.err" &
pids+=($!)
"$server" --database "$conninfo" --verifier 2>"$dir/verifier.err" &
pids+=($!)
until_true 60 test -s "$dir/address" || fail "the front end printed no address"
address="$(cat "$dir/address")"
[[ "$address" =~ ^http://127\.0\.0\.1:[0-9]+/$ ]] || fail "address: $address"

token="$(curl -fsS -X POST -d '{"name":"Ace"}' "${address}api/v1/players" | json '["token"]')"
[ ${#token} -eq 64 ] || fail "token: $token"

replay="$source_dir/tests/replays/pilot-60fps-levels-1-12-rules-2.gvr"
code="$(curl -sS -o "$dir/submitted" -w '%{http_code}' -X POST -H "Authorization: Bearer $token" \
  --data-binary @"$replay" "${address}api/v1/replays")"
[ "$code" = 202 ] || fail "submit: $code $(cat "$dir/submitted")"
url="$(json '["url"]' <"$dir/submitted")"
verified() { [ "$(curl -fsS "${address%/}$url" | json '["state"]')" = verified ]; }
until_true 120 verified || fail "not verified: $(curl -sS "${address%/}$url")"
[ "$(curl -fsS "${address}api/v1/table" | json '["rows"][0]["name"]')" = Ace ] || fail "table"
curl -fsS "$address" | grep -q "proven by replay" || fail "the page at / shows no proven game"
curl -fsS -o "$dir/back.gvr" "${address%/}$url/bytes"
cmp -s "$replay" "$dir/back.gvr" || fail "the bytes came back otherwise"

# PostgreSQL stopped and started again: both answer again by themselves.
"$source_dir/scripts/server_db.sh" stop "$dir"
code="$(curl -sS -o /dev/null -w '%{http_code}' "${address}api/v1/table")"
[ "$code" = 503 ] || fail "with the database stopped: $code"
# Started again on its old port, where the front end and the verifier look.
"$source_dir/scripts/server_db.sh" start "$dir" >/dev/null
answers() { curl -fsS -o /dev/null "${address}api/v1/table"; }
until_true 60 answers || fail "the front end did not answer again"
# Every thread of the front end kept a connection from before: none of them
# may refuse a request once the database answers again.
for i in $(seq 16); do
  code="$(curl -sS -o /dev/null -w '%{http_code}' "${address}api/v1/table")"
  [ "$code" = 200 ] || fail "request $i after the restart: $code"
done
replay="$source_dir/tests/replays/pilot-30fps-levels-1-9.gvr"
code="$(curl -sS -o "$dir/submitted" -w '%{http_code}' -X POST -H "Authorization: Bearer $token" \
  --data-binary @"$replay" "${address}api/v1/replays")"
[ "$code" = 202 ] || fail "submit after the restart: $code $(cat "$dir/submitted")"
url="$(json '["url"]' <"$dir/submitted")"
until_true 120 verified || fail "not verified after the restart: $(curl -sS "${address%/}$url")"

head -c 5000000 /dev/zero >"$dir/big"
code="$(curl -sS -o /dev/null -w '%{http_code}' -X POST -H "Authorization: Bearer $token" \
  --data-binary @"$dir/big" "${address}api/v1/replays")"
[ "$code" = 413 ] || fail "over the limit: $code"
# The token is never in a log.
! grep -q "$token" "$dir"/*.err "$dir/postgres.log" || fail "the token is in a log"

# Ctrl-C stops them.
kill -INT "${pids[@]}"
for p in "${pids[@]}"; do wait "$p" || fail "a process did not stop cleanly on SIGINT"; done
pids=()
echo "ok"

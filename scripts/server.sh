#!/usr/bin/env bash
# The world table on this machine, in one command: installs what it needs,
# builds gyrovel-server in build-server/, starts a PostgreSQL of its own in
# a folder (scripts/server_db.sh), creates or migrates the schema, starts one
# verifier and the front end on 127.0.0.1, and prints the address once it
# answers. Ctrl-C stops it all.
#
#   ./scripts/server.sh [--data DIR] [--port PORT]
#
# DIR holds the database (kept between runs; default: server-data/ in the
# checkout); PORT is the front end's (default: any free one).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

data="$ROOT/server-data"
port=0
while [ $# -gt 0 ]; do
  case "$1" in
    --data) data="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    *) echo "usage: $0 [--data DIR] [--port PORT]" >&2; exit 2 ;;
  esac
done

install_missing "${PLAY_PACKAGES[@]}" "${SERVER_PACKAGES[@]}"
build_dir "$ROOT/build-server" -DCMAKE_BUILD_TYPE=Release -DGYROVEL_TESTS=OFF -DGYROVEL_BENCH=OFF >/dev/null

mkdir -p "$data"
chmod 755 "$data"
conninfo="$("$ROOT/scripts/server_db.sh" start "$data")"
pids=()
stop_all() {
  trap - INT TERM EXIT
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  "$ROOT/scripts/server_db.sh" stop "$data"
}
trap stop_all INT TERM EXIT

server="$ROOT/build-server/gyrovel-server"
"$server" --database "$conninfo" --migrate
"$server" --database "$conninfo" --verifier &
pids+=($!)
address_file="$data/address"
rm -f "$address_file"
"$server" --database "$conninfo" --serve "$port" >"$address_file" &
pids+=($!)
# The address is printed once the front end listens; it answers from then on.
for _ in $(seq 600); do
  if [ -s "$address_file" ]; then break; fi
  if ! kill -0 "${pids[1]}" 2>/dev/null; then
    echo "server.sh: the front end did not start" >&2
    exit 1
  fi
  sleep 0.1
done
address="$(cat "$address_file")"
for _ in $(seq 600); do
  if curl -fs "${address}api/v1/table" >/dev/null; then
    echo "$address"
    break
  fi
  sleep 0.1
done
wait "${pids[1]}"

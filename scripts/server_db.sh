#!/usr/bin/env bash
# A PostgreSQL cluster of the world table's own, in a folder of its choosing:
# the server's and its tests' database, never the system's.
#
#   ./scripts/server_db.sh start DIR   makes the cluster in DIR when it is not
#                                      there yet, starts it on a unix socket in
#                                      DIR and on 127.0.0.1 at a free port (its
#                                      last one, when that is still free), and
#                                      prints the connection string (libpq's
#                                      keyword form) on standard output
#   ./scripts/server_db.sh stop DIR    stops it (fast: open sessions are ended)
#   ./scripts/server_db.sh url DIR     prints the connection string again
#
# PostgreSQL will not run as root: run by root, the cluster belongs to the
# unprivileged user gyrovel-db, made here when missing. The tests start one
# in a temporary folder and stop it at their end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

PG_BIN=/usr/lib/postgresql/15/bin
DB_USER=gyrovel-db
DB_NAME=gyrovel

usage() {
  echo "usage: $0 start|stop|url DIR" >&2
  exit 2
}

# Runs a command as the cluster's owner: ourselves, unless we are root.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid="$DB_USER" --regid="$DB_USER" --clear-groups -- "$@"
  else
    "$@"
  fi
}

ensure_owner() {
  if [ "$(id -u)" -ne 0 ]; then return; fi
  if ! id -u "$DB_USER" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$DB_USER"
  fi
}

# A port nothing listens on now. Another program may take it before the
# cluster does; start then fails and says so, rather than sharing a port.
free_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# The string libpq connects with: the socket in the folder (no password, the
# owner's own), the database and the role of the server.
connection_string() {
  local dir="$1"
  echo "host=$dir/socket port=$(cat "$dir/port") dbname=$DB_NAME user=$DB_USER"
}

start() {
  local dir="$1"
  install_missing "${SERVER_PACKAGES[@]}"
  ensure_owner
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  if [ "$(id -u)" -eq 0 ]; then chown "$DB_USER:" "$dir"; fi
  # The owner must reach the folder through every parent (a temporary folder
  # made by root may be closed to it).
  if ! as_owner test -x "$dir"; then
    echo "server_db.sh: $DB_USER cannot reach $dir; choose a folder it can open" >&2
    exit 1
  fi
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    as_owner mkdir -p "$dir/data" "$dir/socket"
    as_owner "$PG_BIN/initdb" -D "$dir/data" -U "$DB_USER" --auth=trust --encoding=UTF8 \
      --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
  fi
  # Another program may take the free port before the cluster does (tests
  # start many at once): then another port is tried.
  # Started again, it tries its old port first: whatever connects to it
  # (a server that outlived a restart) finds it where it was.
  local tries
  for tries in 1 2 3 4 5; do
    if [ "$tries" -gt 1 ] || [ ! -s "$dir/port" ]; then
      as_owner sh -c "echo $(free_port) > '$dir/port'"
    fi
    if as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/postgres.log" -w -t 60 start \
      -o "-p $(cat "$dir/port") -k '$dir/socket' -c listen_addresses=127.0.0.1" >/dev/null; then
      break
    fi
    if [ "$tries" -eq 5 ]; then
      tail -n 20 "$dir/postgres.log" >&2
      exit 1
    fi
  done
  if ! as_owner "$PG_BIN/psql" -h "$dir/socket" -p "$(cat "$dir/port")" -U "$DB_USER" -d postgres \
    -tAc "SELECT 1 FROM pg_database WHERE datname = '$DB_NAME'" | grep -q 1; then
    as_owner "$PG_BIN/createdb" -h "$dir/socket" -p "$(cat "$dir/port")" -U "$DB_USER" "$DB_NAME"
  fi
  connection_string "$dir"
}

stop() {
  local dir
  dir="$(cd "$1" && pwd)"
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
  fi
}

[ $# -eq 2 ] || usage
case "$1" in
  start) start "$2" ;;
  stop) stop "$2" ;;
  url) connection_string "$(cd "$2" && pwd)" ;;
  *) usage ;;
esac

# What the server's shell tests share. Sourced with the test's name, once
# `source_dir` is set:
#   source "$source_dir/server/tests/harness.sh" NAME
# It makes `dir`, a temporary folder the database's user can enter (and
# nginx's workers, started by root), where a test's database and logs go;
# `pids`, the processes the test started, ended on exit with the database
# in `dir`, whether the test passed or not; `fail`, which shows the logs
# (`show_logs`, which a test may define again) and stops; `until_true`,
# which waits on a condition with a deadline and never for a fixed time;
# `json`, which reads a field of an answer; and `free_port`.
dir="$(mktemp -d "/tmp/gyrovel-$1-XXXXXX")"
chmod 755 "$dir"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  "$source_dir/scripts/server_db.sh" stop "$dir" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
show_logs() { cat "$dir"/*.err; }
fail() {
  echo "FAIL: $*" >&2
  show_logs >&2 || true
  exit 1
}
# until_true SECONDS COMMAND...: true once COMMAND is.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
# json EXPRESSION < ANSWER: e.g. json '["rows"][0]["name"]'.
json() { python3 -c "import json,sys; print(json.load(sys.stdin)$1)"; }
# A port nothing listens on now.
free_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

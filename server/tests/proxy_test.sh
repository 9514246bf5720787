#!/usr/bin/env bash
# The nginx sample (dist/server/nginx-gyrovel.conf) in front of the real
# front end: a certificate of the test's own for 127.0.0.1, which curl checks
# (and refuses without); nginx run from a temporary prefix on free loopback
# ports, as root or not; a player registered, a replay submitted and proven,
# the table read, all through TLS; plain HTTP sent on to TLS; the body limit
# where the front end's is; registering too often refused with a 429; and the
# address the front end counts is the client's own, whatever it wrote into
# the proxy's headers; and connections at once from one address limited.
#   proxy_test.sh GYROVEL_SERVER SOURCE_DIR
set -euo pipefail
server="$1"
source_dir="$2"
sample="$source_dir/dist/server/nginx-gyrovel.conf"
source "$source_dir/server/tests/harness.sh" proxy-test
show_logs() { tail -n 30 "$dir"/*.err "$dir/nginx/error.log"; }

conninfo="$("$source_dir/scripts/server_db.sh" start "$dir")"
"$server" --database "$conninfo" --migrate
"$server" --database "$conninfo" --serve 0 --trust-proxy >"$dir/address" 2>"$dir/front.err" &
pids+=($!)
"$server" --database "$conninfo" --verifier 2>"$dir/verifier.err" &
pids+=($!)
until_true 60 test -s "$dir/address" || fail "the front end printed no address"
backend="$(sed -E 's|^http://([0-9.:]+)/$|\1|' "$dir/address")"

# A certificate for the address curl asks for, and only curl told of it
# trusts it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$dir/tls.key" -out "$dir/tls.pem" 2>/dev/null
chmod 600 "$dir/tls.key"

# The sample as it stands, its ports, addresses and certificate made the
# test's: loopback and free ports only. Each rewrite must find its line, so
# a sample changed out of the test's sight fails here, not silently.
mkdir -p "$dir/nginx"
rewrite() {
  local https_port="$1" http_port="$2"
  python3 - "$sample" "$dir/nginx/site.conf" "$https_port" "$http_port" "$backend" "$dir" <<'PY'
import re, sys
sample, site, https_port, http_port, backend, folder = sys.argv[1:]
text = open(sample).read()
for pattern, by in [
        (r"(?m)^\s*listen \[::\].*\n", ""),
        (r"listen 443 ", "listen 127.0.0.1:%s " % https_port),
        (r"listen 80;", "listen 127.0.0.1:%s;" % http_port),
        (r"server 127\.0\.0\.1:8080;", "server %s;" % backend),
        (r"ssl_certificate \S+;", "ssl_certificate %s/tls.pem;" % folder),
        (r"ssl_certificate_key \S+;", "ssl_certificate_key %s/tls.key;" % folder)]:
    text, n = re.subn(pattern, by, text)
    if not n:
        sys.exit("the sample has no line for %r" % pattern)
open(site, "w").write(text)
PY
  cat >"$dir/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log;
events { worker_connections 256; }
http {
  access_log $dir/nginx/access.log;
  client_body_temp_path $dir/nginx/body;
  proxy_temp_path $dir/nginx/proxy;
  fastcgi_temp_path $dir/nginx/fastcgi;
  uwsgi_temp_path $dir/nginx/uwsgi;
  scgi_temp_path $dir/nginx/scgi;
  include $dir/nginx/site.conf;
}
CONF
}

# Another program may take a free port before nginx does: then others are
# tried.
started=false
for tries in 1 2 3 4 5; do
  https_port="$(free_port)"
  http_port="$(free_port)"
  rewrite "$https_port" "$http_port"
  nginx -t -q -p "$dir/nginx" -e "$dir/nginx/error.log" -c "$dir/nginx/nginx.conf" 2>"$dir/nginx-t.err" ||
    fail "nginx -t refuses the sample: $(cat "$dir/nginx-t.err")"
  nginx -p "$dir/nginx" -e "$dir/nginx/error.log" -c "$dir/nginx/nginx.conf" -g "daemon off;" \
    2>"$dir/nginx.err" &
  nginx_pid=$!
  pids+=("$nginx_pid")
  listening() { [ -s "$dir/nginx/nginx.pid" ] || ! kill -0 "$nginx_pid" 2>/dev/null; }
  until_true 60 listening || fail "nginx neither started nor stopped"
  if kill -0 "$nginx_pid" 2>/dev/null; then
    started=true
    break
  fi
done
$started || fail "nginx did not start"
base="https://127.0.0.1:$https_port"
tls=(--cacert "$dir/tls.pem")

# The certificate is checked: without being told of it, curl refuses it.
answers() { curl -fsS "${tls[@]}" -o /dev/null "$base/api/v1/table"; }
until_true 60 answers || fail "nothing answers through TLS"
if curl -sS -o /dev/null "$base/api/v1/table" 2>"$dir/untrusted"; then
  fail "curl took a certificate it was never told of"
fi
grep -qi "certificate" "$dir/untrusted" || fail "refused for another reason: $(cat "$dir/untrusted")"

code="$(curl -sS -o /dev/null -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$http_port/api/v1/table")"
[[ "$code" == "301 https://127.0.0.1/api/v1/table" ]] || fail "plain HTTP: $code"

# Register, submit, proven, on the table; the client's own address (curl
# sends from 127.0.0.3) is the one counted, not the proxy's nor the one it
# forged.
token="$(curl -fsS "${tls[@]}" -X POST -d '{"name":"Ace"}' "$base/api/v1/players" | json '["token"]')"
[ ${#token} -eq 64 ] || fail "token: $token"
replay="$source_dir/tests/replays/pilot-60fps-levels-1-12-rules-2.gvr"
code="$(curl -sS "${tls[@]}" --interface 127.0.0.3 -o "$dir/submitted" -w '%{http_code}' \
  -X POST -H "Authorization: Bearer $token" -H "X-Forwarded-For: 6.6.6.6" -H "X-Real-IP: 6.6.6.6" \
  --data-binary @"$replay" "$base/api/v1/replays")"
[ "$code" = 202 ] || fail "submit: $code $(cat "$dir/submitted")"
counted="$(/usr/lib/postgresql/15/bin/psql "$conninfo" -tAc \
  "SELECT string_agg(key, ' ') FROM submission_counts WHERE key LIKE 'address:%'")"
[ "$counted" = "address:127.0.0.3" ] || fail "the front end counted: $counted"
url="$(json '["url"]' <"$dir/submitted")"
verified() { [ "$(curl -fsS "${tls[@]}" "$base$url" | json '["state"]')" = verified ]; }
until_true 120 verified || fail "not verified: $(curl -sS "${tls[@]}" "$base$url")"
[ "$(curl -fsS "${tls[@]}" "$base/api/v1/table" | json '["rows"][0]["name"]')" = Ace ] ||
  fail "the table"
curl -fsS "${tls[@]}" "$base/" | grep -q "proven by replay" || fail "the page at /"
curl -fsS "${tls[@]}" -o "$dir/back.gvr" "$base$url/bytes"
cmp -s "$replay" "$dir/back.gvr" || fail "the bytes came back otherwise"

# The largest body passes to the front end (which finds it no replay), one
# byte more is refused by nginx in the API's form.
limit="$(sed -nE 's/^\s*client_max_body_size ([0-9]+)m;/\1/p' "$sample")"
[ -n "$limit" ] || fail "no client_max_body_size in megabytes in the sample"
head -c $((limit << 20)) /dev/zero >"$dir/largest"
code="$(curl -sS "${tls[@]}" -o "$dir/answer" -w '%{http_code}' -X POST \
  -H "Authorization: Bearer $token" --data-binary @"$dir/largest" "$base/api/v1/replays")"
[ "$code" = 422 ] || fail "the largest body: $code $(cat "$dir/answer")"
echo -n x >>"$dir/largest"
code="$(curl -sS "${tls[@]}" -o "$dir/answer" -w '%{http_code}' -X POST \
  -H "Authorization: Bearer $token" --data-binary @"$dir/largest" "$base/api/v1/replays")"
[ "$code" = 413 ] || fail "one byte more: $code $(cat "$dir/answer")"
json '["error"]' <"$dir/answer" >/dev/null || fail "413 not in the API's form: $(cat "$dir/answer")"

# Registering is limited to a few at once per address: refused with a 429
# well before thirty, however slow the machine (the zone refills at one
# every ten seconds), while the table still answers.
refused=false
for n in $(seq 1 30); do
  code="$(curl -sS "${tls[@]}" -o "$dir/answer" -w '%{http_code}' -X POST \
    -d "{\"name\":\"Player_$n\"}" "$base/api/v1/players")"
  if [ "$code" = 429 ]; then
    refused=true
    break
  fi
  [ "$code" = 201 ] || [ "$code" = 200 ] || fail "registering Player_$n: $code $(cat "$dir/answer")"
done
$refused || fail "thirty registrations at once, none refused"
[ "$n" -gt 1 ] || fail "the first registration of this address refused"
json '["error"]' <"$dir/answer" >/dev/null || fail "429 not in the API's form: $(cat "$dir/answer")"
answers || fail "the table is refused along with registering"

# Connections at once from one address: as many as the sample allows are
# held open mid-request (headers sent, the body never), and the next is
# refused by the connection limit, until they close.
connections="$(sed -nE 's/^\s*limit_conn gyrovel_connections ([0-9]+);/\1/p' "$sample")"
[ -n "$connections" ] || fail "no limit_conn in the sample"
python3 - "$https_port" "$dir/tls.pem" "$connections" "$dir/nginx/error.log" <<'PY' ||
import socket, ssl, sys, time
port, cafile, allowed, error_log = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
context = ssl.create_default_context(cafile=cafile)
context.set_alpn_protocols(["http/1.1"])

def connect():
    return context.wrap_socket(socket.create_connection(("127.0.0.1", port), timeout=60),
                               server_hostname="127.0.0.1")

def status(request):
    with connect() as s:
        s.sendall(request)
        return s.recv(4096).split(b" ", 2)[1]

held = []
for _ in range(allowed):
    s = connect()
    s.sendall(b"POST /api/v1/replays HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n")
    held.append(s)
table = b"GET /api/v1/table HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
# Once nginx has read the held requests' headers, which it does at once.
deadline = time.monotonic() + 60
while status(table) != b"429":
    if time.monotonic() > deadline:
        sys.exit("never refused with %d connections held" % allowed)
    time.sleep(0.1)
if b"limiting connections" not in open(error_log, "rb").read():
    sys.exit("the 429 was not the connection limit's")
for s in held:
    s.close()
deadline = time.monotonic() + 60
while status(table) != b"200":
    if time.monotonic() > deadline:
        sys.exit("still refused once the connections closed")
    time.sleep(0.1)
PY
  fail "the connection limit"

# The token is never in a log, nginx's included.
! grep -rq "$token" "$dir"/*.err "$dir/postgres.log" "$dir/nginx"/*.log || fail "the token is in a log"
echo "ok"

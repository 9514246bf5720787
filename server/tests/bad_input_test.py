#!/usr/bin/env python3
"""Bad input for the real program over real sockets: the front end and a
verifier on a PostgreSQL of their own, sent garbled and cut HTTP, bodies over
the limit, forged replays, bad names and tokens. Each is refused with a 4xx
and a reason (or, for a forgery that passes every check of the file, rejected
by the verifier playing it again); after each the database holds what it
should and the front end still answers. Prints a table of what the client
got and what the database held. Last, no token and no database password is
in any log or on a command line.

    bad_input_test.py GYROVEL_SERVER REPLAY_EDIT SOURCE_DIR
"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

SERVER, REPLAY_EDIT, SOURCE = sys.argv[1:4]
DB_SCRIPT = os.path.join(SOURCE, "scripts", "server_db.sh")
GOLDEN = os.path.join(SOURCE, "tests", "replays")
DEADLINE = 120  # seconds: generous, for a busy machine
# Twice the largest body the server takes.
OVER_LIMIT = 8 * 1024 * 1024
# The database's password: the front end and the verifier connect over TCP
# with it, given in their environment, never on a command line.
PASSWORD = "pw-" + os.urandom(12).hex()

folder = tempfile.mkdtemp(prefix="gyrovel-bad-input-")
os.chmod(folder, 0o755)
processes = []
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


def until(condition, what):
    end = time.monotonic() + DEADLINE
    while not condition():
        if time.monotonic() > end:
            raise SystemExit("gave up waiting: " + what)
        time.sleep(0.1)


# The client, on raw sockets: what it sends is exactly what is written here.
class Answer:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body
        # A sender whose connection broke under it while it still sent: most
        # clients report that, never reading the answer that came before.
        self.broken = None

    def reason(self):
        """The API's {"error": ...}, or a page's title."""
        if self.headers.get("content-type", "").startswith("text/html"):
            title = re.search(rb"<title>([^<]*)</title>", self.body)
            return title.group(1).decode() if title else ""
        try:
            return json.loads(self.body).get("error", "")
        except ValueError:
            return ""

    def json(self):
        return json.loads(self.body)

    def __str__(self):
        if self.status is None:
            return "no answer (closed)"
        if self.status == 202:
            return "202 %s as replay %d" % (self.json()["state"], self.json()["id"])
        return "%d %s" % (self.status, self.reason() or self.body[:60].decode(errors="replace"))


def parse_answer(raw):
    head, _, body = raw.partition(b"\r\n\r\n")
    match = re.match(rb"HTTP/1\.[01] (\d{3})", head)
    if not match:
        return Answer(None, {}, raw)
    headers = {}
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        headers[name.strip().lower().decode()] = value.strip().decode()
    length = int(headers.get("content-length", len(body)))
    return Answer(int(match.group(1)), headers, body[:length])


def exchange(raw, end="write", pieces=None):
    """Sends `raw` (or the byte strings `pieces` one after another), then
    closes the sending side (end="write"), the whole connection ("all"), or
    nothing ("none"); reads the answer until the server closes."""
    s = socket.create_connection(("127.0.0.1", PORT), timeout=DEADLINE)
    sending_failed = []

    def send():
        try:
            for piece in pieces if pieces is not None else [raw]:
                s.sendall(piece)
            if end == "write":
                s.shutdown(socket.SHUT_WR)
        except OSError as e:
            sending_failed.append(e)

    if end == "all":
        send()
        s.close()
        return Answer(None, {}, b"")
    sender = threading.Thread(target=send)
    sender.start()
    got = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
            answer = parse_answer(got)
            if end == "none" and answer.status and len(answer.body) >= int(
                answer.headers.get("content-length", 0)
            ):
                break
    except ConnectionResetError as e:
        # What came before the reset is the answer, if any came.
        sending_failed.append(e)
    sender.join()
    s.close()
    answer = parse_answer(got)
    if sending_failed:
        answer.broken = sending_failed[0]
    return answer


def request(method, target, body=b"", headers=None, version="HTTP/1.1"):
    lines = ["%s %s %s" % (method, target, version), "Host: 127.0.0.1", "Connection: close"]
    if body is not None:
        lines.append("Content-Length: %d" % len(body))
    for name, value in (headers or {}).items():
        lines.append("%s: %s" % (name, value))
    head = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
    return head + (body or b"")


def call(method, target, body=b"", token=None, headers=None):
    headers = dict(headers or {})
    if token is not None:
        headers["Authorization"] = "Bearer " + token
    return exchange(request(method, target, body, headers))


# The database, as psql sees it.
def sql(query):
    out = subprocess.run(
        ["psql", CONNINFO, "-XAtq", "-F", "\t", "-c", query],
        check=True, capture_output=True, text=True,
    ).stdout
    return [line.split("\t") for line in out.splitlines()]


def held():
    players = [r[0] for r in sql("SELECT name FROM players ORDER BY id")]
    replays = sql(
        "SELECT r.id, p.name, r.state, coalesce(r.score::text, '-'), coalesce(r.reason, ''),"
        " r.version FROM replays r JOIN players p ON p.id = r.player_id ORDER BY r.id"
    )
    return players, [tuple(r) for r in replays]


def golden(name):
    with open(os.path.join(GOLDEN, name), "rb") as f:
        return f.read()


def forged(name, *edits):
    out = os.path.join(folder, "forged.gvr")
    subprocess.run([REPLAY_EDIT, os.path.join(GOLDEN, name), out, *edits], check=True)
    with open(out, "rb") as f:
        return f.read()


def chunked(body, size=65536):
    return b"".join(
        b"%x\r\n%s\r\n" % (len(body[i : i + size]), body[i : i + size])
        for i in range(0, len(body), size)
    )


def tcp_conninfo(password):
    port = re.search(r"port=(\d+)", CONNINFO).group(1)
    return "host=127.0.0.1 port=%s dbname=gyrovel user=gyrovel-db password=%s" % (port, password)


def start():
    global PORT, CONNINFO
    CONNINFO = subprocess.run(
        [DB_SCRIPT, "start", folder], check=True, capture_output=True, text=True
    ).stdout.strip()
    # The test's own psql keeps the socket; TCP asks for the password.
    subprocess.run(["psql", CONNINFO, "-Xq"], check=True, text=True,
                   input="ALTER ROLE CURRENT_USER PASSWORD '%s';" % PASSWORD)
    with open(os.path.join(folder, "data", "pg_hba.conf"), "w") as f:
        f.write("local all all trust\nhost all all 127.0.0.1/32 scram-sha-256\n")
    sql("SELECT pg_reload_conf()")
    env = dict(os.environ, GYROVEL_DATABASE=tcp_conninfo(PASSWORD))
    subprocess.run([SERVER, "--migrate"], env=env, check=True)
    address = open(os.path.join(folder, "address"), "w")
    front_log = open(os.path.join(folder, "front.err"), "w")
    verifier_log = open(os.path.join(folder, "verifier.err"), "w")
    processes.append(
        subprocess.Popen([SERVER, "--serve", "0"], env=env, stdout=address, stderr=front_log)
    )
    processes.append(subprocess.Popen([SERVER, "--verifier"], env=env, stderr=verifier_log))

    def printed():
        with open(os.path.join(folder, "address")) as f:
            return re.match(r"http://127\.0\.0\.1:(\d+)/", f.read())

    until(printed, "the front end's address")
    PORT = int(printed().group(1))


def stop():
    for p in processes:
        p.terminate()
    for p in processes:
        try:
            p.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            p.kill()
    subprocess.run([DB_SCRIPT, "stop", folder])
    subprocess.run(["rm", "-rf", folder])


def registered(name):
    answer = call("POST", "/api/v1/players", json.dumps({"name": name}).encode())
    if answer.status != 201:
        raise SystemExit("could not register %s: %s" % (name, answer))
    return answer.json()["token"]


def settled(replay_id):
    """The replay's state once a verifier has decided it."""
    rows = []

    def decided():
        rows[:] = sql("SELECT state FROM replays WHERE id = %d" % replay_id)
        return rows and rows[0][0] != "queued"

    until(decided, "a verdict on replay %d" % replay_id)
    return rows[0][0]


def run_cases(tokens):
    ace, bob, eve = tokens["Ace"], tokens["bob"], tokens["eve"]
    honest = golden("pilot-60fps-levels-1-12-rules-2.gvr")
    # Names by JSON's own escapes, so that the bytes sent are exactly these.
    name_body = lambda text: b'{"name": "' + text + b'"}'
    table = "GET /api/v1/table HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    cut_head = (
        "POST /api/v1/replays HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer %s\r\n"
        "Content-Length: %d\r\n\r\n" % (eve, len(honest))
    ).encode()
    flipped = bob[:10] + ("0" if bob[10] != "0" else "1") + bob[11:]

    # (what, send, status, the database after: None for "unchanged", or a
    # function of the states before and after that says what it holds or
    # raises AssertionError)
    cases = [
        # HTTP itself, garbled.
        ("not HTTP: a TLS hello", lambda: exchange(bytes.fromhex("160301020001000001fc0303")),
         400, None),
        ("a request line of garbage", lambda: exchange(b"HELLO THERE\r\n\r\n"), 400, None),
        ("an unknown HTTP version", lambda: exchange(
            request("GET", "/api/v1/table", None, version="HTTP/3.0")), 400, None),
        ("a header line without a colon", lambda: exchange(
            (table + "no colon here\r\n\r\n").encode()), 400, None),
        ("a NUL in a header", lambda: exchange(
            (table + "X-Thing: a\0b\r\n\r\n").encode()), 400, None),
        ("a control character in the target", lambda: exchange(
            b"GET /api/v1/\x01table HTTP/1.1\r\nHost: x\r\n\r\n"), 400, None),
        ("a Content-Length not a number", lambda: exchange(
            (table + "Content-Length: twelve\r\n\r\n").encode()), 400, None),
        ("two Content-Lengths that differ", lambda: exchange(
            (table + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab").encode()), 400, None),
        ("a chunk size not hex", lambda: exchange(
            ("POST /api/v1/players HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
             "zz\r\n{}\r\n0\r\n\r\n").encode()), 400, None),
        ("headers over the limit", lambda: exchange(
            (table + "X-Padding: %s\r\n\r\n" % ("a" * 40000)).encode()), 431, None),
        ("a Content-Length of 2^64", lambda: exchange(
            (table + "Content-Length: 18446744073709551616\r\n\r\n").encode()), 400, None),
        # Bodies cut short or over the limit.
        ("a replay cut short, Content-Length kept, sending side closed",
         lambda: exchange(cut_head + honest[:1000]), 400, None),
        ("a replay cut short, the connection closed",
         lambda: exchange(cut_head + honest[:1000], end="all"), None, None),
        ("a body over the limit, by Content-Length",
         lambda: call("POST", "/api/v1/replays", b"\0" * OVER_LIMIT, eve), 413, None),
        ("a body over the limit, chunked without Content-Length", lambda: exchange(
            request("POST", "/api/v1/replays", None,
                    {"Authorization": "Bearer " + eve, "Transfer-Encoding": "chunked"})
            + chunked(b"\0" * OVER_LIMIT) + b"0\r\n\r\n"), 413, None),
        ("a name's body over the limit, chunked", lambda: exchange(
            request("POST", "/api/v1/players", None, {"Transfer-Encoding": "chunked"})
            + chunked(b" " * OVER_LIMIT) + b"0\r\n\r\n"), 413, None),
        # Replays that are not what they say.
        ("garbage for a replay", lambda: call("POST", "/api/v1/replays", os.urandom(3000), eve),
         422, None),
        ("an empty replay", lambda: call("POST", "/api/v1/replays", b"", eve), 422, None),
        ("a replay cut short (a whole request)",
         lambda: call("POST", "/api/v1/replays", honest[:-100], eve), 422, None),
        ("score raised, checksum left", lambda: call(
            "POST", "/api/v1/replays",
            forged("pilot-60fps-levels-1-12-rules-2.gvr", "score+4096", "unsealed"), eve),
         422, None),
        ("another datafile", lambda: call(
            "POST", "/api/v1/replays",
            forged("pilot-60fps-levels-1-12-rules-2.gvr", "datafile"), eve), 422, None),
        ("rules this build does not know", lambda: call(
            "POST", "/api/v1/replays",
            forged("pilot-60fps-levels-1-12-rules-2.gvr", "rules=999"), eve), 422, None),
        ("longer than the server plays again", lambda: call(
            "POST", "/api/v1/replays",
            forged("pilot-60fps-levels-1-12-rules-2.gvr", "frames=4000000000"), eve), 422, None),
        ("score raised, checksum recomputed", lambda: call(
            "POST", "/api/v1/replays",
            forged("pilot-60fps-levels-1-12-rules-2.gvr", "score+4096"), ace), 202,
         lambda before, after, answer: rejected_by_playing(answer)),
        ("another version of the game", lambda: call(
            "POST", "/api/v1/replays",
            forged("pilot-unpaced-levels-1-4.gvr", "version=0.0.1-elsewhere"), ace), 202,
         lambda before, after, answer: verified_with_version(answer, "0.0.1-elsewhere")),
        # Names.
        ("a name too short", lambda: call("POST", "/api/v1/players", name_body(b"ab")), 400,
         None),
        ("an empty name", lambda: call("POST", "/api/v1/players", name_body(b"")), 400, None),
        ("a name too long", lambda: call("POST", "/api/v1/players", name_body(b"a" * 17)), 400,
         None),
        ("a name far too long", lambda: call("POST", "/api/v1/players", name_body(b"a" * 100000)),
         400, None),
        ("a bell in a name", lambda: call("POST", "/api/v1/players", name_body(rb"ab\u0007cd")),
         400, None),
        ("a NUL in a name", lambda: call("POST", "/api/v1/players", name_body(rb"abc\u0000")),
         400, None),
        ("a newline in a name", lambda: call("POST", "/api/v1/players", name_body(rb"ab\ncd")),
         400, None),
        ("a name with a space", lambda: call("POST", "/api/v1/players", name_body(b"Ace ")), 400,
         None),
        ("a name in another alphabet (Cyrillic 'Ace')", lambda: call(
            "POST", "/api/v1/players", name_body("Асе".encode())), 400, None),
        ("a name with an accent", lambda: call(
            "POST", "/api/v1/players", name_body("Åsa".encode())), 400, None),
        ("a name in bytes that are no UTF-8", lambda: call(
            "POST", "/api/v1/players", name_body(b"ab\xff\xfecd")), 400, None),
        ("SQL in a name", lambda: call(
            "POST", "/api/v1/players", name_body(b"a'; DROP TABLE players;--")), 400, None),
        ("SQL in a name that fits", lambda: call(
            "POST", "/api/v1/players", name_body(b"x'OR'1'='1")), 400, None),
        ("a name as a number", lambda: call("POST", "/api/v1/players", b'{"name": 123}'), 400,
         None),
        ("no name", lambda: call("POST", "/api/v1/players", b"{}"), 400, None),
        ("a JSON body cut short", lambda: call("POST", "/api/v1/players", b'{"name": "Ab'), 400,
         None),
        ("JSON nested a million deep", lambda: call(
            "POST", "/api/v1/players", b"[" * 1000000 + b"]" * 1000000), 400, None),
        # Names and tokens.
        ("a taken name, in another case", lambda: call(
            "POST", "/api/v1/players", name_body(b"ACE")), 409, None),
        ("a name used without its token (the name in the query)", lambda: call(
            "POST", "/api/v1/replays?player=Ace", golden("pilot-30fps-levels-1-9.gvr")), 401,
         None),
        ("a token of another player (bob's, the query naming Ace)", lambda: call(
            "POST", "/api/v1/replays?player=Ace", golden("pilot-30fps-levels-1-9.gvr"), bob), 202,
         lambda before, after, answer: stored_as(after, answer, "bob")),
        ("the scheme in lower case, two spaces before the token", lambda: call(
            "POST", "/api/v1/replays", golden("pilot-60fps-levels-1-12.gvr"),
            headers={"Authorization": "bearer  " + ace}), 202,
         lambda before, after, answer: stored_as(after, answer, "Ace")),
        ("a token one digit off", lambda: call(
            "POST", "/api/v1/replays", golden("pilot-unpaced-levels-1-4.gvr"), flipped), 401,
         None),
        ("a token in capitals", lambda: call(
            "POST", "/api/v1/replays", golden("pilot-unpaced-levels-1-4.gvr"), ace.upper()), 401,
         None),
        ("a token too short", lambda: call(
            "POST", "/api/v1/replays", golden("pilot-unpaced-levels-1-4.gvr"), ace[:63]), 401,
         None),
        ("a token too long", lambda: call(
            "POST", "/api/v1/replays", golden("pilot-unpaced-levels-1-4.gvr"), ace + "0"), 401,
         None),
        ("a token of SQL", lambda: call(
            "POST", "/api/v1/replays", golden("pilot-unpaced-levels-1-4.gvr"),
            "' OR 1=1 --".ljust(64, "x")), 401, None),
        ("a token of another scheme (Basic)", lambda: call(
            "POST", "/api/v1/replays", golden("pilot-unpaced-levels-1-4.gvr"),
            headers={"Authorization": "Basic QWNlOnNlY3JldA=="}), 401, None),
        ("an empty Authorization", lambda: call(
            "POST", "/api/v1/replays", golden("pilot-unpaced-levels-1-4.gvr"),
            headers={"Authorization": ""}), 401, None),
        # Targets.
        ("an id of 20 digits", lambda: call("GET", "/api/v1/replays/99999999999999999999"), 404,
         None),
        ("an id of SQL", lambda: call("GET", "/api/v1/replays/1%20OR%201=1"), 404, None),
        ("an id below 1", lambda: call("GET", "/api/v1/replays/0"), 404, None),
        ("a negative page", lambda: call("GET", "/api/v1/table?page=-1"), 400, None),
        ("a page of 20 digits", lambda: call("GET", "/api/v1/table?page=99999999999999999999"),
         400, None),
        ("a page not a number", lambda: call("GET", "/api/v1/table?page=1e3"), 400, None),
        ("a player's name of SQL in the path", lambda: call(
            "GET", "/api/v1/players/x'%20OR%20'1'='1/replays"), 404, None),
        ("a player's page with a long name", lambda: call("GET", "/players/" + "a" * 10000),
         404, None),
        ("a target far too long", lambda: call("GET", "/api/v1/" + "a" * 15000), 404, None),
        ("an unknown method", lambda: call("BREW", "/api/v1/table"), 405, None),
        ("DELETE on a replay", lambda: call("DELETE", "/api/v1/replays/1"), 405, None),
    ]

    rows = []
    for what, send, status, check in cases:
        before = held()
        answer = send()
        after = held()
        said = str(answer)
        if answer.status != status:
            fail("%s: expected %s, got %s" % (what, status, said))
        elif status is not None and status >= 400 and not answer.reason():
            fail("%s: %d without a reason" % (what, status))
        if answer.broken:
            fail("%s: the connection broke while the request was sent: %s" % (what, answer.broken))
        if check is None:
            state = "unchanged: %d players, %d replays" % (len(after[0]), len(after[1]))
            if after != before:
                fail("%s: the database changed: %s -> %s" % (what, before, after))
        else:
            try:
                state = check(before, held(), answer)
            except AssertionError as e:
                fail("%s: %s" % (what, e))
                state = "WRONG: %s" % e
        still = call("GET", "/api/v1/table")
        if still.status != 200:
            fail("%s: the front end no longer answers: %s" % (what, still))
        rows.append((what, said, state))
    return rows


def rejected_by_playing(answer):
    replay_id = answer.json()["id"]
    state = settled(replay_id)
    [(reason, score)] = sql(
        "SELECT reason, coalesce(score::text, 'none') FROM replays WHERE id = %d" % replay_id)
    assert state == "rejected", "replay %d is %s" % (replay_id, state)
    assert "played again" in reason, reason
    on_table = [r for r in call("GET", "/api/v1/table?all=1").json()["rows"]
                if r["replay"] == replay_id]
    assert not on_table, "it is on the table"
    return "replay %d rejected by the verifier: %s; no score, not on the table" % (
        replay_id, reason)


def verified_with_version(answer, version):
    replay_id = answer.json()["id"]
    state = settled(replay_id)
    [(kept,)] = sql("SELECT version FROM replays WHERE id = %d" % replay_id)
    assert state == "verified", "replay %d is %s" % (replay_id, state)
    assert kept == version, kept
    return "replay %d verified; its version kept as %r" % (replay_id, kept)


def stored_as(after, answer, player):
    replay_id = answer.json()["id"]
    owners = [r[1] for r in after[1] if int(r[0]) == replay_id]
    assert owners == [player], "replay %d is %s's" % (replay_id, owners)
    # Decided before the next case looks at what changed.
    state = settled(replay_id)
    return "replay %d stored as %s's (then %s)" % (replay_id, player, state)


def secrets_check(tokens):
    # Make both log what they log when things go wrong: the database gone
    # and back.
    verifier_log = os.path.join(folder, "verifier.err")
    lines = lambda: len(open(verifier_log).readlines())
    quiet = lines()
    subprocess.run([DB_SCRIPT, "stop", folder], check=True)
    refused = call("GET", "/api/v1/table")
    if refused.status != 503:
        fail("with the database stopped: %s" % refused)
    until(lambda: lines() > quiet, "the verifier's log line")
    subprocess.run([DB_SCRIPT, "start", folder], check=True, capture_output=True)
    until(lambda: call("GET", "/api/v1/table").status == 200, "the front end answering again")
    # A wrong password: refused, and said without it.
    wrong = "pw-" + os.urandom(12).hex()
    refused = subprocess.run([SERVER, "--verify-queued"], capture_output=True, text=True,
                             env=dict(os.environ, GYROVEL_DATABASE=tcp_conninfo(wrong)))
    if refused.returncode == 0 or "password" not in refused.stderr:
        fail("a wrong password: %d %s" % (refused.returncode, refused.stderr))
    if wrong in refused.stderr + refused.stdout:
        fail("the wrong password is in the verifier's log")
    logs = refused.stderr
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            logs += open(path, errors="replace").read()
    for p in processes:
        with open("/proc/%d/cmdline" % p.pid, "rb") as f:
            logs += f.read().decode(errors="replace")
    for secret, what in [(PASSWORD, "the database password")] + [
        (t, "%s's token" % n) for n, t in tokens.items()
    ]:
        if secret in logs:
            fail("%s is in a log or on a command line" % what)
    return len(logs)


def main():
    try:
        start()
        tokens = {name: registered(name) for name in ("Ace", "bob", "eve")}
        rows = run_cases(tokens)
        width = max(len(r[0]) for r in rows)
        said_width = min(72, max(len(r[1]) for r in rows))
        print("%-*s | %-*s | %s" % (width, "bad input", said_width, "the client got",
                                    "the database after"))
        for what, said, state in rows:
            print("%-*s | %-*s | %s" % (width, what, said_width, said, state))
        scanned = secrets_check(tokens)
        print("no token, no password in %d characters of logs and command lines" % scanned)
    finally:
        stop()
    if failures:
        print("%d failure(s)" % len(failures), file=sys.stderr)
        sys.exit(1)
    print("ok")


main()

#!/usr/bin/env python3
"""The game's client of the world table against the real server: a
PostgreSQL of its own (scripts/server_db.sh), the front end and a verifier,
and a copy of the game whose allegro.cfg names the server. A real game sent
with --submit and proven, --world printing it, the token kept readable by
the player alone and nowhere else, games kept in the outbox while the server
is down (no front end, then no database) and sent oldest first once it is
back, a forged replay rejected by playing it, garbage refused at the door
and, from the outbox, set aside for good; an answer too long or not JSON,
and a server whose certificate no authority signed, each said in one line. Waits are on conditions, with generous deadlines.

    client_test.py GYROVEL GYROVEL_SERVER FORGE_REPLAY SOURCE_DIR

GYROVEL may be the Windows build's gyrovel.exe, run under Wine in the
prefix of tests/wine/wine.py (GYROVEL_WINEPREFIX): the zip's copy, which
keeps the outbox beside it and the token in the prefix's %APPDATA%.
"""
import hashlib
import http.server
import json
import os
import re
import shutil
import signal
import ssl
import stat
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

GAME, SERVER, FORGE, SOURCE = sys.argv[1:5]
WINDOWS = GAME.endswith(".exe")
if WINDOWS:
    sys.path.insert(0, os.path.join(SOURCE, "tests", "wine"))
    import wine  # noqa: E402
GOLDEN = os.path.join(SOURCE, "tests", "replays")
DB_SCRIPT = os.path.join(SOURCE, "scripts", "server_db.sh")

root = tempfile.mkdtemp(prefix="gyrovel-world-test-")
os.chmod(root, 0o755)  # the database's own user reaches its folder
db = os.path.join(root, "db")
processes = []
db_running = False


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    for name in ("front.err", "verifier.err"):
        path = os.path.join(root, name)
        if os.path.exists(path):
            with open(path) as f:
                sys.stderr.write(f"--- {name}\n{f.read()}")
    sys.exit(1)


def cleanup():
    for p in processes:
        if p.poll() is None:
            p.kill()
        p.wait()
    if db_running:
        subprocess.run([DB_SCRIPT, "stop", db], check=False)
    shutil.rmtree(root, ignore_errors=True)


def until(what, condition, seconds=120):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            fail("gave up waiting: " + what)
        time.sleep(0.1)


def start_db():
    global db_running
    out = subprocess.run([DB_SCRIPT, "start", db], check=True, capture_output=True, text=True)
    db_running = True
    return out.stdout.strip()


def stop_db():
    global db_running
    subprocess.run([DB_SCRIPT, "stop", db], check=True, capture_output=True)
    db_running = False


def start_front(conninfo, port):
    address_file = os.path.join(root, "address")
    if os.path.exists(address_file):
        os.remove(address_file)
    # The connection string reaches the server through its environment, as
    # server.sh hands it, out of what ps shows.
    env = dict(os.environ, GYROVEL_DATABASE=conninfo)
    p = subprocess.Popen([SERVER, "--serve", str(port)], env=env,
                         stdout=open(address_file, "w"),
                         stderr=open(os.path.join(root, "front.err"), "a"))
    processes.append(p)
    until("the front end's address", lambda: os.path.getsize(address_file) > 0, 60)
    with open(address_file) as f:
        return p, f.read().strip()


def stop(p):
    p.send_signal(signal.SIGINT)
    p.wait(timeout=60)


# The game's copy: its own folder and allegro.cfg, its own per-user places.
game_dir = os.path.join(root, "game")
os.makedirs(game_dir)
game = os.path.join(game_dir, os.path.basename(GAME))
shutil.copy(GAME, game)
env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
env.update(HOME=os.path.join(root, "home"), XDG_DATA_HOME=os.path.join(root, "data"),
           XDG_CONFIG_HOME=os.path.join(root, "config"))
data = game_dir if WINDOWS else os.path.join(root, "data", "gyrovel")
outbox = os.path.join(data, "outbox")


def game_path(path):
    """A file's name as the game takes it: under Wine, on its Z: drive."""
    if WINDOWS and path.startswith("/"):
        return "Z:" + path.replace("/", "\\")
    return path


def run(*args):
    args = [game_path(a) for a in args]
    if WINDOWS:
        no_proxy = {k: None for k in os.environ if "proxy" in k.lower()}
        code, out, err = wine.run([game, *args], 600, extra_env=no_proxy)
        return code, out.replace("\r\n", "\n"), err.replace("\r\n", "\n")
    r = subprocess.run([game, *args], env=env, capture_output=True, text=True, timeout=600)
    return r.returncode, r.stdout, r.stderr


def tokens_file():
    if not WINDOWS:
        return os.path.join(data, "world-tokens.txt")
    users = os.path.join(wine.PREFIX, "drive_c", "users")
    for user in sorted(os.listdir(users)):
        path = os.path.join(users, user, "AppData", "Roaming", "Gyrovel", "world-tokens.txt")
        if os.path.exists(path):
            return path
    fail("no world-tokens.txt in the prefix's %APPDATA%")


def waiting():
    if not os.path.isdir(outbox):
        return []
    return sorted(n for n in os.listdir(outbox) if n.endswith(".gvr"))


def golden(name):
    return os.path.join(GOLDEN, name)


def api(address, path):
    with urllib.request.urlopen(address.rstrip("/") + path, timeout=30) as r:
        return json.load(r)


def one_line(err, pattern, what):
    if not re.fullmatch(r"gyrovel: [^\n]*" + pattern + r"[^\n]*\n", err):
        fail(f"{what}: not one line saying {pattern!r}: {err!r}")


def main():
    if WINDOWS:
        wine.ensure_prefix()
        users = os.path.join(wine.PREFIX, "drive_c", "users")
        for user in os.listdir(users):
            kept = os.path.join(users, user, "AppData", "Roaming", "Gyrovel", "world-tokens.txt")
            if os.path.exists(kept):
                os.remove(kept)
    conninfo = start_db()
    subprocess.run([SERVER, "--migrate"], env=dict(os.environ, GYROVEL_DATABASE=conninfo),
                   check=True)
    front, address = start_front(conninfo, 0)
    if not re.fullmatch(r"http://127\.0\.0\.1:\d+/", address):
        fail("address: " + address)
    port = int(address.rsplit(":", 1)[1].strip("/"))
    verifier = subprocess.Popen([SERVER, "--verifier"],
                                env=dict(os.environ, GYROVEL_DATABASE=conninfo),
                                stderr=open(os.path.join(root, "verifier.err"), "w"))
    processes.append(verifier)

    # Without a server nothing is sent, and each command says so in a line.
    for args in (["--world"], ["--submit", golden("pilot-30fps-levels-1-9.gvr")]):
        code, out, err = run(*args)
        if code == 0 or out:
            fail(f"{args} without a server: {code} {out!r}")
        one_line(err, "no world table is set", f"{args} without a server")
    with open(os.path.join(game_dir, "allegro.cfg"), "w") as f:
        f.write(f"[Gyrovel]\nserver = {address} # the test's\n")

    # No name kept and none given: nothing is sent, nothing kept.
    code, out, err = run("--submit", golden("pilot-60fps-levels-1-12-rules-2.gvr"))
    if code == 0:
        fail("sent without a name")
    one_line(err, "give --name NAME", "--submit without a name")
    if waiting():
        fail("a game kept without a name: " + str(waiting()))

    # A real game, sent and proven.
    code, out, err = run("--submit", golden("pilot-60fps-levels-1-12-rules-2.gvr"),
                         "--name", "Ace")
    if code != 0 or not re.fullmatch(r"verified: score 755, level 13, 3:\d\d \(3260 frames\), "
                                     r"by Ace\n", out):
        fail(f"--submit: {code} {out!r} {err!r}")
    tokens = tokens_file()
    mode = stat.S_IMODE(os.stat(tokens).st_mode)
    if not WINDOWS and mode != 0o600:
        fail(f"the tokens' file has mode {mode:o}")
    with open(tokens, newline="") as f:
        line = f.read()
    m = re.fullmatch(r"(\S+) Ace ([0-9a-f]{64})\n", line)
    if not m or m.group(1) != address.rstrip("/"):
        fail("the tokens' file: " + line)
    token = m.group(2)
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if path != tokens and os.path.isfile(path) and not folder.startswith(db):
                with open(path, "rb") as f:
                    if token.encode() in f.read():
                        fail("the token is also in " + path)

    # The table as --scores prints its own: the game is on it, as the player's.
    code, out, err = run("--world")
    if code != 0 or not re.fullmatch(
            r" 1     755    13 \d{4}-\d\d-\d\d \d\d:\d\d    3:\d\d Ace \(you\)\n", out):
        fail(f"--world: {code} {out!r} {err!r}")

    # The server down: no front end, then a front end without its database.
    stop(front)
    code, out, err = run("--submit", golden("pilot-30fps-levels-1-9.gvr"))
    if code == 0 or len(waiting()) != 1:
        fail(f"with no front end: {code} {out!r} {err!r} {waiting()}")
    one_line(err, "waits in the outbox", "with no front end")
    # The front end needs its database to start, and answers 503 once it goes.
    front, again = start_front(conninfo, port)
    if again != address:
        fail(f"the front end came back at {again}, not {address}")
    stop_db()
    code, out, err = run("--submit", golden("pilot-unpaced-levels-1-4.gvr"))
    if code == 0 or len(waiting()) != 2:
        fail(f"with no database: {code} {out!r} {err!r} {waiting()}")
    if "waits in the outbox" not in err:
        fail("with no database: " + err)
    # Garbage, while the server cannot say so, waits too.
    garbage = os.path.join(root, "garbage.gvr")
    with open(garbage, "wb") as f:
        f.write(b"GVR but not really" * 10)
    run("--submit", garbage)
    kept = waiting()
    if len(kept) != 3:
        fail("garbage not kept while the server is down: " + str(kept))

    # Back: a later start sends them, oldest first; the garbage is refused
    # for good, set aside with its reason and never sent again.
    start_db()

    def answers():
        try:
            api(address, "/api/v1/table")
            return True
        except OSError:
            return False
    until("the front end answering again", answers)
    code, out, err = run("--world")
    if code != 0 or waiting():
        fail(f"the outbox after the server came back: {code} {err!r} {waiting()}")
    if "2 games from the outbox sent" not in err or "refused" not in err:
        fail("what --world said of the outbox: " + err)
    refused = os.path.join(outbox, "refused")
    # The game, its reason, and its mark until the game has shown it.
    stem = kept[2][:-4]
    if sorted(os.listdir(refused)) != [kept[2], stem + ".txt", stem + ".unseen"]:
        fail("the refused folder: " + str(os.listdir(refused)))
    with open(os.path.join(refused, stem + ".txt")) as f:
        reason = f.read().strip()
        if not reason or reason not in err:
            fail(f"the refusal's reason {reason!r}, beside what was said: {err!r}")
    games = api(address, "/api/v1/players/Ace/replays")["games"]
    with open(golden("pilot-30fps-levels-1-9.gvr"), "rb") as f:
        first = f.read()
    if len(games) != 3:
        fail("the server has %d games of Ace's" % len(games))

    def all_verified():
        return all(g["state"] == "verified"
                   for g in api(address, "/api/v1/players/Ace/replays")["games"])
    until("the games from the outbox verified", all_verified)
    if games[1]["sha256"] != hashlib.sha256(first).hexdigest():
        fail("the outbox's oldest game was not sent first")
    # The games the server had waited for their verdicts, which the next
    # start hears: proven, they leave the outbox, and nothing is refused.
    sent = os.path.join(outbox, "sent")
    if len(os.listdir(sent)) != 4:
        fail("the games awaiting their verdicts: " + str(os.listdir(sent)))
    code, out, err = run("--world")
    if code != 0 or "garbage" in err or "refused" in err or "rejected" in err:
        fail(f"the refused game sent again: {err!r}")
    if os.listdir(sent) or len(os.listdir(refused)) != 3:
        fail(f"after the verdicts: sent/ {os.listdir(sent)}, refused/ {os.listdir(refused)}")

    # A forged replay passes the door and is rejected by playing it; garbage
    # is refused at the door. Neither waits in the outbox.
    forged = os.path.join(root, "forged.gvr")
    subprocess.run([FORGE, golden("pilot-60fps-levels-1-12-rules-2.gvr"), forged], check=True)
    code, out, err = run("--submit", forged)
    if code != 1 or not out.startswith("rejected: ") or "played again" not in out:
        fail(f"the forged replay: {code} {out!r} {err!r}")
    code, out, err = run("--submit", garbage)
    if code != 1 or not out.startswith("refused: "):
        fail(f"garbage: {code} {out!r} {err!r}")
    if waiting():
        fail("a refused game kept: " + str(waiting()))
    stop(front)
    stop(verifier)

    # A server that answers what no world table does: one line each.
    class Odd(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = b"[" * 70000 if self.server.mode == "big" else b"<html>a portal</html>"
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass
    for mode, said in (("big", "longer than 65536 bytes"), ("html", "could not be read")):
        odd = http.server.HTTPServer(("127.0.0.1", 0), Odd)
        odd.mode = mode
        threading.Thread(target=odd.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{odd.server_port}/{mode}"
        code, out, err = run("--world", "--server", url)
        odd.shutdown()
        if code == 0:
            fail(f"an odd server ({mode}): {code} {out!r}")
        one_line(err, said, f"an odd server ({mode})")

    # HTTPS is checked: a certificate no authority of the system's signed is
    # refused, and nothing is read from that server.
    key, cert = os.path.join(root, "key.pem"), os.path.join(root, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    odd = http.server.HTTPServer(("127.0.0.1", 0), Odd)
    odd.mode = "html"
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    odd.socket = context.wrap_socket(odd.socket, server_side=True)
    threading.Thread(target=odd.serve_forever, daemon=True).start()
    code, out, err = run("--world", "--server", f"https://127.0.0.1:{odd.server_port}/")
    odd.shutdown()
    if code == 0:
        fail(f"a self-signed server was believed: {out!r}")
    one_line(err, "certificate", "a self-signed server")
    print("ok")


try:
    main()
finally:
    cleanup()

#!/usr/bin/env python3
"""The table's pages as a person sees them, in a real browser.

A PostgreSQL of its own, the real front end, players registered and real
replays submitted over HTTP and proven by the verifier; then Debian's
chromium, headless, loads the table and a player's page: the rows in rank
order with their names, scores and proof, links that lead where they say (a
replay's link to the very bytes sent), the same rows with scripts turned
off, and a screenshot of each, kept in OUT_DIR, that is a PNG of the size
asked, not one blank colour, painted in the page's own inks.

    browser_test.py GYROVEL_SERVER SOURCE_DIR OUT_DIR

chromium is found on PATH, or named by the CHROMIUM environment variable.
Waits are on conditions, with generous deadlines.
"""
import html.parser
import json
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
import zlib

SERVER, SOURCE, OUT = sys.argv[1:4]
DEADLINE = 120  # seconds: for anything the test waits on
WIDTH, HEIGHT = 1200, 800  # the screenshots' size, in pixels

# Players and the games each sends: Cyd's is Ace's best game recorded by
# the older rules, the same score, so the tie goes to Ace's earlier one.
REPLAYS = os.path.join(SOURCE, "tests", "replays")
PLAYERS = [
    ("Ace", ["pilot-30fps-levels-1-9.gvr", "pilot-60fps-levels-1-12-rules-2.gvr"]),
    ("Bea", ["pilot-unpaced-levels-1-4.gvr"]),
    ("Cyd", ["pilot-60fps-levels-1-12.gvr"]),
    ("Dot", []),
]


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def until(deadline_s, probe, what):
    """The first true value probe() gives before the deadline."""
    end = time.monotonic() + deadline_s
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("gave up waiting: " + what)
        time.sleep(0.1)


def http(url, method="GET", body=None, headers=None):
    """(status, content type, body bytes) of one request."""
    request = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=DEADLINE) as answer:
            return answer.status, answer.headers.get("Content-Type", ""), answer.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers.get("Content-Type", ""), e.read()


# ---------------------------------------------------------------- chromium

def find_chromium():
    chromium = os.environ.get("CHROMIUM") or shutil.which("chromium")
    check(chromium and os.access(chromium, os.X_OK),
          "no chromium on PATH (Debian's package chromium) nor in CHROMIUM")
    return chromium


def chromium_command(chromium, folder, *extra):
    """chromium, headless, with a new empty profile and no call to the
    network; without its sandbox only as root, where it will not start
    with one."""
    profile = tempfile.mkdtemp(prefix="profile-", dir=folder)
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--user-data-dir=" + profile]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.append("--no-sandbox")
    return command + list(extra)


def run_chromium(command, folder):
    with open(os.path.join(folder, "chromium.err"), "ab") as err:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=err, timeout=DEADLINE,
                              stdin=subprocess.DEVNULL)
    check(done.returncode == 0, "chromium failed (%d): %s" % (done.returncode, command))
    return done.stdout.decode("utf-8")


def dump_dom(chromium, folder, url):
    return run_chromium(chromium_command(chromium, folder, "--dump-dom", url), folder)


def screenshot(chromium, folder, url, path):
    if os.path.exists(path):
        os.remove(path)
    run_chromium(chromium_command(chromium, folder, "--hide-scrollbars",
                                  "--window-size=%d,%d" % (WIDTH, HEIGHT),
                                  "--screenshot=" + path, url), folder)
    check(os.path.exists(path), "chromium wrote no screenshot of " + url)


def dom_without_scripts(chromium, folder, url):
    """The page's document as chromium builds it with scripts turned off.
    --dump-dom and --screenshot run script of their own, so with
    scriptEnabled=false they give nothing: this talks to chromium over its
    DevTools pipe instead, and reads the document without running any."""
    to_chromium_r, to_chromium_w = os.pipe()
    from_chromium_r, from_chromium_w = os.pipe()

    def pipes_as_3_and_4():
        os.dup2(to_chromium_r, 3)
        os.dup2(from_chromium_w, 4)

    err = open(os.path.join(folder, "chromium.err"), "ab")
    browser = subprocess.Popen(
        chromium_command(chromium, folder, "--remote-debugging-pipe", "about:blank"),
        pass_fds=(3, 4), preexec_fn=pipes_as_3_and_4, stdin=subprocess.DEVNULL,
        stdout=err, stderr=err)
    os.close(to_chromium_r)
    os.close(from_chromium_w)
    pending = b""
    events = []
    last_id = [0]
    end = time.monotonic() + DEADLINE

    def message():
        nonlocal pending
        while b"\0" not in pending:
            left = end - time.monotonic()
            check(left > 0, "chromium's DevTools pipe did not answer in time")
            ready, _, _ = select.select([from_chromium_r], [], [], left)
            if ready:
                chunk = os.read(from_chromium_r, 1 << 16)
                check(chunk, "chromium closed its DevTools pipe")
                pending += chunk
        line, pending = pending.split(b"\0", 1)
        return json.loads(line)

    def send(method, params=None, session=None):
        last_id[0] += 1
        command = {"id": last_id[0], "method": method, "params": params or {}}
        if session:
            command["sessionId"] = session
        os.write(to_chromium_w, json.dumps(command).encode() + b"\0")
        while True:
            m = message()
            if m.get("id") == last_id[0]:
                check("error" not in m, "DevTools %s: %s" % (method, m.get("error")))
                return m["result"]
            events.append(m)

    def event(name):
        while True:
            for m in events:
                if m.get("method") == name:
                    events.remove(m)
                    return m
            events.append(message())

    try:
        target = send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        send("Emulation.setScriptExecutionDisabled", {"value": True}, session)
        send("Page.enable", {}, session)
        send("Page.navigate", {"url": url}, session)
        event("Page.loadEventFired")
        root = send("DOM.getDocument", {"depth": -1}, session)["root"]["nodeId"]
        return send("DOM.getOuterHTML", {"nodeId": root}, session)["outerHTML"]
    finally:
        try:
            send("Browser.close")
        except Exception:
            pass
        os.close(to_chromium_w)
        os.close(from_chromium_r)
        try:
            browser.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
        err.close()


# ---------------------------------------------------------------- what a person sees

class Page(html.parser.HTMLParser):
    """A page's title, headings, tables (rows of cells, each its text and
    the targets of its links), links and style, as a reader takes them."""

    def __init__(self, text):
        super().__init__()
        self.title = ""
        self.headings = []
        self.tables = []
        self.links = []  # (text, href, rel)
        self.style = ""
        self.scripts = 0
        self.text = ""
        self._in = []
        self._cell = None
        self._link = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self._in.append(tag)
        if tag == "script":
            self.scripts += 1
        elif tag == "table":
            self.tables.append([])
        elif tag == "tr" and self.tables:
            self.tables[-1].append([])
        elif tag in ("td", "th") and self.tables:
            self._cell = {"text": "", "links": [], "head": tag == "th", "datetime": None}
            self.tables[-1][-1].append(self._cell)
        elif tag == "a":
            self._link = [attrs.get("href"), attrs.get("rel"), ""]
            if self._cell is not None:
                self._cell["links"].append(attrs.get("href"))
        elif tag == "time" and self._cell is not None:
            self._cell["datetime"] = attrs.get("datetime")

    def handle_endtag(self, tag):
        if tag in self._in:
            while self._in.pop() != tag:
                pass
        if tag in ("td", "th"):
            self._cell = None
        elif tag == "a" and self._link:
            self.links.append((self._link[2].strip(), self._link[0], self._link[1]))
            self._link = None

    def handle_data(self, data):
        where = self._in[-1] if self._in else ""
        if where == "style":
            self.style += data
            return
        if where == "title":
            self.title += data
        if where == "h1":
            self.headings.append(data.strip())
        if self._cell is not None:
            self._cell["text"] += data
        if self._link:
            self._link[2] += data
        self.text += data

    def rows(self, table=0):
        """The body rows of a table, each a list of its cells."""
        return [row for row in self.tables[table] if row and not row[0]["head"]]

    def column(self, table=0):
        """The table's heading texts."""
        return [c["text"].strip() for c in self.tables[table][0]]

    def ink(self, name):
        """A colour the page's style names (--NAME:rgb(r,g,b)), as a tuple."""
        m = re.search(r"--%s:rgb\((\d+),(\d+),(\d+)\)" % re.escape(name), self.style)
        check(m, "the page's style names no colour --" + name)
        return tuple(int(v) for v in m.groups())


def length_read(ms):
    """A length as a person reads it."""
    s = ms // 1000
    if s >= 3600:
        return "%d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60)
    return "%d:%02d" % (s // 60, s % 60)


def cells_by_heading(page, table=0):
    names = page.column(table)
    return [dict(zip(names, row)) for row in page.rows(table)]


def check_game_cells(cells, game, sent, base, what):
    """One row's score, level, date, length, proof and replay link, against
    the API's word for that game and the bytes that were sent."""
    check(cells["Score"]["text"] == str(game["score"]), "%s: score %r, not %d"
          % (what, cells["Score"]["text"], game["score"]))
    check(cells["Level"]["text"] == str(game["level"]), what + ": level")
    check(cells["Date (UTC)"]["datetime"] == game["date"], what + ": date")
    check(cells["Date (UTC)"]["text"] == game["date"][:10] + " " + game["date"][11:16],
          "%s: the date reads %r" % (what, cells["Date (UTC)"]["text"]))
    check(cells["Length"]["text"] == length_read(game["length_ms"]),
          "%s: length %r for %d ms" % (what, cells["Length"]["text"], game["length_ms"]))
    check("proven by replay" in cells["Proof"]["text"], what + ": no proof mark")
    links = cells["Replay"]["links"]
    check(len(links) == 1, what + ": the replay's link")
    status, kind, body = http(urllib.parse.urljoin(base, links[0]))
    check(status == 200 and body == sent,
          "%s: the replay's link %s gives other bytes than were sent" % (what, links[0]))


# ---------------------------------------------------------------- the screenshot

def png_pixels(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG")
    at, chunks, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        check(zlib.crc32(kind + body) == struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0],
              path + ": a chunk's CRC is wrong")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        elif kind == b"IEND":
            break
        at += 12 + length
    check(header, path + ": no IHDR")
    width, height, depth, colour, _, _, interlace = header
    check(depth == 8 and colour in (2, 6) and interlace == 0,
          "%s: an 8-bit RGB(A) PNG expected, not depth %d colour type %d" % (path, depth, colour))
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(chunks)
    stride = width * step
    check(len(raw) == height * (stride + 1), path + ": the image data is cut")
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            else:
                check(kind == 0, path + ": filter %d" % kind)
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
        previous = line
    return width, height, rows


def check_screenshot(path, page):
    """A PNG of the size asked, not one colour: the page's sky behind, and
    its score and proof inks drawn on it."""
    width, height, rows = png_pixels(path)
    check((width, height) == (WIDTH, HEIGHT),
          "%s is %dx%d, not %dx%d" % (path, width, height, WIDTH, HEIGHT))
    counts = {}
    for row in rows:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1
    check(len(counts) > 16, path + " is blank: %d colours" % len(counts))

    def near(ink, tolerance):
        return sum(n for p, n in counts.items()
                   if all(abs(p[i] - ink[i]) <= tolerance for i in range(3)))

    sky = near(page.ink("sky-top"), 24) + near(page.ink("sky-bottom"), 24)
    check(sky > width * height // 2, path + ": the sky is not behind the page")
    check(near(page.ink("score"), 40) > 200, path + ": nothing in the score's ink")
    check(near(page.ink("gem"), 40) > 50, path + ": no proof mark in the gem's ink")
    return len(counts)


# ---------------------------------------------------------------- the test

def main():
    chromium = find_chromium()
    folder = tempfile.mkdtemp(prefix="gyrovel-browser-test-", dir="/tmp")
    # The database's own user opens it.
    os.chmod(folder, 0o755)
    server_db = os.path.join(SOURCE, "scripts", "server_db.sh")
    front = None
    started = False

    def stop(*_):
        raise SystemExit("stopped by a signal")

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        conninfo = subprocess.run([server_db, "start", folder], check=True, timeout=DEADLINE,
                                  stdout=subprocess.PIPE).stdout.decode().strip()
        started = True
        environment = dict(os.environ, GYROVEL_DATABASE=conninfo)
        subprocess.run([SERVER, "--migrate"], check=True, timeout=DEADLINE, env=environment)
        address_file = os.path.join(folder, "address")
        with open(address_file, "wb") as out, open(os.path.join(folder, "front.err"), "wb") as err:
            front = subprocess.Popen([SERVER, "--serve", "0"], stdout=out, stderr=err,
                                     env=environment, stdin=subprocess.DEVNULL)

        def address():
            check(front.poll() is None, "the front end stopped")
            with open(address_file) as f:
                text = f.read().strip()
            return text if text.endswith("/") else None

        base = until(DEADLINE, address, "the front end's address")
        check(re.fullmatch(r"http://127\.0\.0\.1:\d+/", base), "address: " + base)

        # Players and their games, over HTTP as a client sends them.
        sent = {}  # replay id -> bytes
        for name, files in PLAYERS:
            status, _, body = http(base + "api/v1/players", "POST",
                                   json.dumps({"name": name}).encode(),
                                   {"Content-Type": "application/json"})
            check(status == 201, "register %s: %d %s" % (name, status, body))
            token = json.loads(body)["token"]
            for file in files:
                with open(os.path.join(REPLAYS, file), "rb") as f:
                    replay = f.read()
                status, _, body = http(base + "api/v1/replays", "POST", replay,
                                       {"Authorization": "Bearer " + token})
                check(status == 202, "submit %s: %d %s" % (file, status, body))
                sent[json.loads(body)["id"]] = replay
        done = subprocess.run([SERVER, "--verify-queued"], check=True, timeout=DEADLINE,
                              env=environment, stdout=subprocess.PIPE)
        check(done.stdout.decode().startswith("%d " % len(sent)),
              "--verify-queued: " + done.stdout.decode())
        table = json.loads(http(base + "api/v1/table")[2])["rows"]
        check([r["name"] for r in table] == ["Ace", "Cyd", "Bea"],
              "the API's table: %s" % [r["name"] for r in table])

        # The table, as chromium shows it.
        shown = Page(dump_dom(chromium, folder, base))
        check(shown.title == "Gyrovel: the world table", "the title: " + shown.title)
        check(shown.scripts == 0, "the table's page has a script")
        check(len(shown.tables) == 1, "the table's page has %d tables" % len(shown.tables))
        rows = cells_by_heading(shown)
        check(len(rows) == len(table), "%d rows shown for %d proven" % (len(rows), len(table)))
        for rank, (cells, row) in enumerate(zip(rows, table), start=1):
            what = "the table's row %d" % rank
            check(cells["Rank"]["text"] == str(rank), what + ": rank " + cells["Rank"]["text"])
            check(cells["Name"]["text"] == row["name"], what + ": name " + cells["Name"]["text"])
            check(cells["Name"]["links"] == ["/players/" + row["name"]], what + ": name's link")
            check_game_cells(cells, row, sent[row["replay"]], base, what)
        scores = [int(c["Score"]["text"]) for c in rows]
        check(scores == sorted(scores, reverse=True), "not best first: %s" % scores)
        check(not any(rel in ("next", "prev") for _, _, rel in shown.links),
              "one page of rows, yet a link to another page")
        check("Dot" not in shown.text, "a player with no proven game is on the table")

        # Scripts off: the same rows.
        quiet = Page(dom_without_scripts(chromium, folder, base))
        check([[c["text"] for c in r] for r in quiet.rows()] ==
              [[c["text"] for c in r] for r in shown.rows()],
              "with scripts off the table reads otherwise")

        os.makedirs(OUT, exist_ok=True)
        table_png = os.path.join(OUT, "table.png")
        screenshot(chromium, folder, base, table_png)
        colours = check_screenshot(table_png, shown)
        print("table.png: %dx%d, %d colours" % (WIDTH, HEIGHT, colours))

        # Ace's page, reached by the link on Ace's name.
        ace = urllib.parse.urljoin(base, rows[0]["Name"]["links"][0])
        games = json.loads(http(base + "api/v1/players/Ace/replays")[2])["games"]
        best_first = sorted(games, key=lambda g: -g["score"])
        player = Page(dump_dom(chromium, folder, ace))
        check(player.title == "Gyrovel: Ace", "Ace's title: " + player.title)
        check(player.headings[:1] == ["Ace"], "Ace's heading: %s" % player.headings)
        check(player.scripts == 0, "Ace's page has a script")
        own = cells_by_heading(player)
        check(len(own) == 2, "Ace's page shows %d games" % len(own))
        for n, (cells, game) in enumerate(zip(own, best_first), start=1):
            check_game_cells(cells, game, sent[game["id"]], base, "Ace's game %d" % n)
        check(any(href == "/" for _, href, _ in player.links), "no way back to the table")
        quiet = Page(dom_without_scripts(chromium, folder, ace))
        check([[c["text"] for c in r] for r in quiet.rows()] ==
              [[c["text"] for c in r] for r in player.rows()],
              "with scripts off Ace's page reads otherwise")
        player_png = os.path.join(OUT, "player.png")
        screenshot(chromium, folder, ace, player_png)
        colours = check_screenshot(player_png, player)
        print("player.png: %dx%d, %d colours" % (WIDTH, HEIGHT, colours))

        # A player without a proven game, and one nobody is.
        dot = Page(dump_dom(chromium, folder, base + "players/Dot"))
        check("No proven games yet" in dot.text, "Dot's page: " + dot.text)
        status, kind, _ = http(base + "players/Nobody")
        check(status == 404 and kind.startswith("text/html"),
              "a player nobody is: %d %s" % (status, kind))
        nobody = Page(dump_dom(chromium, folder, base + "players/Nobody"))
        check(nobody.headings[:1] == ["No such player"], "nobody's page: %s" % nobody.headings)
        print("ok")
        return 0
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        print("FAIL: %s" % e, file=sys.stderr)
        for log in ("front.err", "chromium.err"):
            path = os.path.join(folder, log)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    tail = f.read()[-3000:]
                print("--- %s\n%s" % (log, tail), file=sys.stderr)
        return 1
    finally:
        if front and front.poll() is None:
            front.terminate()
            try:
                front.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                front.kill()
                front.wait()
        if started:
            subprocess.run([server_db, "stop", folder], timeout=DEADLINE)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The world table's server under load, and its faults under load.

One PostgreSQL of its own (scripts/server_db.sh, in a temporary folder), two
front ends and two verifiers on loopback; tens of client threads, each a
player of its own, submit distinct valid replays for a few seconds. Once the
queue is empty, every submission answered 202 must have ended verified or
rejected exactly once (a trigger of the test's own logs every verdict the
replays table is given), none lost, and the same bytes sent twice must be
one game. Then the faults, each under a load of its own and followed by the
same checks, with a line of what the clients got and what the database held:

  - a verifier killed with SIGKILL in the middle of a job;
  - PostgreSQL stopped and started again;
  - a front end killed while a client is half way through sending a replay,
    then started again.

With --measure, also the figures, printed and never asserted: frames a
second per verifier and games a second with 1, 2 and 4 verifiers, the
submissions a second accepted and the time from submission to verdict
(as fast as the clients go, and at a fixed rate below what the verifiers
can do), and the table under wrk at a fixed rate.

  load_test.py --server GYROVEL_SERVER --variants REPLAY_VARIANTS \\
               --source SOURCE_DIR [--measure] [--clients N] [--seconds S]

Waits are on conditions with generous deadlines; correctness is asserted,
speed only printed.
"""
import argparse
import collections
import glob
import hashlib
import http.client
import json
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

PSQL = "/usr/lib/postgresql/15/bin/psql"
# A verifier's lease in this test: short, so that a killed verifier's job
# is taken over within seconds, and still far longer than the longest game
# of the corpus takes to play again on a busy machine.
LEASE_SECONDS = 5
# Limits far above what the clients can send: they all come from 127.0.0.1.
NO_LIMIT = "10000000"
# The bulk of the load: the corpus's short games, so that the queue drains
# in seconds; the verifier's fault takes every game, the long ones too.
SHORT_GAME_FRAMES = 3000
DEADLINE = 900  # seconds: for the queue to drain on a busy machine
GIVEN_UP = "it could not be played again here"


class Failure(Exception):
    pass


def until(what, condition, seconds, step=0.05):
    """Waits until condition() is true; Failure after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("waited %d s in vain for %s" % (seconds, what))
        time.sleep(step)


def percentile(values, p):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


class Service:
    """The database, the front ends and the verifiers, and what they log."""

    def __init__(self, args):
        self.args = args
        self.dir = tempfile.mkdtemp(prefix="gyrovel-load-", dir="/tmp")
        os.chmod(self.dir, 0o755)
        self.conninfo = None
        self.processes = {}  # name: Popen
        self.fronts = {}  # name: port
        self.logs = []

    # The database.
    def db(self, verb):
        out = subprocess.run([os.path.join(self.args.source, "scripts/server_db.sh"), verb,
                              self.dir], check=True, stdout=subprocess.PIPE, text=True).stdout
        return out.strip()

    def sql(self, query):
        """The rows of a query, each a list of texts."""
        out = subprocess.run([PSQL, "-X", "-q", "-t", "-A", "-F", "\t", "-v", "ON_ERROR_STOP=1",
                              "-d", self.conninfo, "-c", query], check=True,
                             stdout=subprocess.PIPE, text=True).stdout
        return [line.split("\t") for line in out.splitlines() if line]

    def value(self, query):
        return self.sql(query)[0][0]

    # The programs.
    def spawn(self, name, *options, stdout=subprocess.DEVNULL):
        log = open(os.path.join(self.dir, name + ".err"), "ab")
        self.logs.append(log.name)
        p = subprocess.Popen([self.args.server, "--database", self.conninfo] + list(options),
                             stdout=stdout, stderr=log)
        log.close()
        self.processes[name] = p
        return p

    def start_front(self, name, port=0):
        p = self.spawn(name, "--serve", str(port), "--threads", "4",
                       "--player-submissions-per-minute", NO_LIMIT,
                       "--address-submissions-per-minute", NO_LIMIT, stdout=subprocess.PIPE)
        line = p.stdout.readline().decode().strip()  # printed once it listens
        if not line.startswith("http://127.0.0.1:"):
            raise Failure("%s printed no address (%r)" % (name, line))
        self.fronts[name] = int(line.rsplit(":", 1)[1].strip("/"))
        return self.fronts[name]

    def start_verifier(self, name):
        return self.spawn(name, "--verifier", "--lease-seconds", str(LEASE_SECONDS))

    def kill(self, name, sig=signal.SIGKILL):
        p = self.processes.pop(name)
        try:
            p.send_signal(sig)
        except ProcessLookupError:
            pass
        p.wait(timeout=60)
        if p.stdout:
            p.stdout.close()

    def answers(self, name):
        """The status of GET /api/v1/table from a front end; None for no answer."""
        try:
            c = http.client.HTTPConnection("127.0.0.1", self.fronts[name], timeout=10)
            c.request("GET", "/api/v1/table")
            status = c.getresponse().status
            c.close()
            return status
        except (OSError, http.client.HTTPException):
            return None

    def queued(self):
        return int(self.value("SELECT count(*) FROM replays WHERE state = 'queued'"))

    def drain(self):
        until("the queue to empty", lambda: self.queued() == 0, DEADLINE, step=0.2)

    def close(self, failed):
        for name in list(self.processes):
            try:
                self.kill(name)
            except Exception:  # cleaning up after a failure: on to the rest
                pass
        if failed:
            for log in self.logs + [os.path.join(self.dir, "postgres.log")]:
                try:
                    with open(log, errors="replace") as f:
                        tail = f.readlines()[-15:]
                    sys.stderr.write("--- %s\n%s" % (os.path.basename(log), "".join(tail)))
                except OSError:
                    pass
        try:
            self.db("stop")
        except Exception:
            pass
        shutil.rmtree(self.dir, ignore_errors=True)


class Replays:
    """Distinct valid replays, made by replay_variants, handed out once each."""

    def __init__(self, args, folder, name, first, count, most_frames):
        games = sorted(glob.glob(os.path.join(args.source, "tests/crossbuild/corpus/*.gvr")))
        path = os.path.join(folder, name + ".pack")
        subprocess.run([args.variants, path, str(first), str(count), str(most_frames)] + games,
                       check=True)
        with open(path, "rb") as f:
            data = f.read()
        self.items = []
        at = 0
        while at < len(data):
            (size,) = struct.unpack_from("<I", data, at)
            body = data[at + 4:at + 4 + size]
            self.items.append((body, hashlib.sha256(body).hexdigest()))
            at += 4 + size
        self.lock = threading.Lock()
        self.next = 0

    def take(self):
        with self.lock:
            if self.next == len(self.items):
                return None
            self.next += 1
            return self.items[self.next - 1]


class Phase:
    """What the clients of one phase sent and got."""

    def __init__(self, name):
        self.name = name
        self.lock = threading.Lock()
        self.accepted = {}  # sha256: set of ids answered
        self.sent = set()  # sha256 of every replay sent
        self.got = collections.Counter()  # status or error: how many
        self.events = []  # (monotonic time, what the client got)
        self.duplicates_wrong = []
        self.unexpected = []
        self.started = self.ended = None

    def note(self, what, sha=None, answer=None):
        with self.lock:
            self.got[what] += 1
            self.events.append((time.monotonic(), what))
            if sha is not None and answer is not None:
                self.accepted.setdefault(sha, set()).add(answer["id"])

    def accepted_count(self):
        with self.lock:
            return sum(1 for t, what in self.events if what == 202)


class Client(threading.Thread):
    """A player sending replays, to each front end in turn, until told to
    stop or out of replays; a 503 or no answer is sent again, to the other
    front end when there was no answer. Every 20th send is a game it sent
    before, which must be answered with the same id."""

    def __init__(self, service, token, replays, phase, stop, rate=None):
        super().__init__(daemon=True)
        self.service, self.token, self.replays, self.phase, self.stop = (
            service, token, replays, phase, stop)
        self.rate = rate  # sends a second, this client's; None: as fast as it goes
        self.connections = {}
        self.mine = []
        self.turn = 0

    def post(self, front, body):
        c = self.connections.get(front)
        if c is None:
            c = http.client.HTTPConnection("127.0.0.1", self.service.fronts[front], timeout=60)
            self.connections[front] = c
        try:
            c.request("POST", "/api/v1/replays", body,
                      {"Authorization": "Bearer " + self.token,
                       "Content-Type": "application/octet-stream"})
            r = c.getresponse()
            return r.status, r.read()
        except (OSError, http.client.HTTPException):
            c.close()
            del self.connections[front]
            raise

    def send(self, body, sha, retry_until):
        fronts = sorted(self.service.fronts)
        self.turn += 1
        front = fronts[self.turn % len(fronts)]
        while time.monotonic() < retry_until:
            try:
                status, data = self.post(front, body)
            except (OSError, http.client.HTTPException) as e:
                self.phase.note("no answer (%s)" % type(e).__name__)
                front = fronts[(fronts.index(front) + 1) % len(fronts)]
                time.sleep(0.05)
                continue
            if status == 503:
                self.phase.note(503)
                time.sleep(0.05)
                continue
            if status != 202:
                self.phase.note(status)
                with self.phase.lock:
                    self.phase.unexpected.append((status, data[:200]))
                return None
            answer = json.loads(data)
            self.phase.note(202, sha, answer)
            return answer
        return None

    def run(self):
        sends = 0
        began = time.monotonic()
        while not self.stop.is_set():
            if self.rate:
                wait = began + sends / self.rate - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
            sends += 1
            again = sends % 20 == 0 and self.mine
            if again:
                body, sha, first_id = self.mine[len(self.mine) // 2]
            else:
                item = self.replays.take()
                if item is None:
                    break
                body, sha = item
            with self.phase.lock:
                self.phase.sent.add(sha)
            # A send cut off by a fault is sent again for a while after the
            # phase: the answer it lost may have been a 202.
            answer = self.send(body, sha, time.monotonic() + 120)
            if answer is None:
                continue
            if again:
                if answer["id"] != first_id:
                    with self.phase.lock:
                        self.phase.duplicates_wrong.append((first_id, answer["id"]))
            else:
                self.mine.append((body, sha, answer["id"]))
        for c in self.connections.values():
            c.close()


def register(service, name):
    c = http.client.HTTPConnection("127.0.0.1", service.fronts["front-1"], timeout=60)
    c.request("POST", "/api/v1/players", json.dumps({"name": name}))
    r = c.getresponse()
    data = r.read()
    if r.status != 201:
        raise Failure("registering %s: %d %s" % (name, r.status, data))
    return json.loads(data)["token"]


class Load:
    """Clients submitting in the background until stopped."""

    def __init__(self, service, tokens, replays, phase, rate=None):
        self.stop = threading.Event()
        self.phase = phase
        per_client = rate / len(tokens) if rate else None
        self.clients = [Client(service, t, replays, phase, self.stop, per_client) for t in tokens]

    def __enter__(self):
        self.phase.started = time.monotonic()
        for c in self.clients:
            c.start()
        return self

    def finish(self):
        self.stop.set()
        for c in self.clients:
            c.join()
        self.phase.ended = time.monotonic()

    def __exit__(self, *exc):
        self.finish()


def check(service, phase, facts):
    """Once the queue is empty: every accepted submission one game, ended
    verified (they are all valid) once; no game twice; nothing else there.
    Adds what the database held to `facts`."""
    service.drain()
    problems = []
    if phase.unexpected:
        problems.append("answers other than 202 and 503: %s" % phase.unexpected[:5])
    if phase.duplicates_wrong:
        problems.append("the same bytes sent again got another id: %s" % phase.duplicates_wrong[:5])
    for sha, ids in phase.accepted.items():
        if len(ids) != 1:
            problems.append("one replay answered with several ids: %s %s" % (sha, sorted(ids)))
    rows = service.sql(
        "SELECT r.id, encode(r.sha256, 'hex'), r.state, coalesce(r.score, -1),"
        " r.recorded_score, r.attempts, coalesce(r.reason, ''),"
        " (SELECT count(*) FROM load_verdicts v WHERE v.replay_id = r.id)"
        " FROM replays r")
    by_sha = {row[1]: row for row in rows}
    if len(by_sha) != len(rows):
        problems.append("the same bytes stored twice")
    states = collections.Counter()
    for sha, ids in phase.accepted.items():
        row = by_sha.get(sha)
        if row is None:
            problems.append("accepted and lost: %s" % sha)
            continue
        if int(row[0]) not in ids:
            problems.append("accepted as %s, stored as %s" % (sorted(ids), row[0]))
    retried = 0
    for row in rows:
        id_, sha, state, score, recorded, attempts, reason, verdicts = row
        states[state] += 1
        if int(attempts) > 1:
            retried += 1
        if sha not in phase.sent and sha not in service.earlier:
            problems.append("a replay nobody sent: %s" % id_)
        if int(verdicts) != 1:
            problems.append("replay %s was given %s verdicts" % (id_, verdicts))
        if state != "verified" or score != recorded:
            problems.append("replay %s %s (%s), score %s of %s" % (id_, state, reason, score,
                                                                    recorded))
    service.earlier |= phase.sent
    facts.append("in all so far, %d replays stored, %s; %d claimed more than once; %d with one "
                 "verdict each" % (
        len(rows), ", ".join("%d %s" % (n, s) for s, n in sorted(states.items())), retried,
        sum(1 for row in rows if row[7] == "1")))
    if problems:
        raise Failure("%s: %d problems, the first: %s" % (phase.name, len(problems),
                                                          "; ".join(problems[:8])))


def verdict_times(service, phase):
    ids = [str(next(iter(ids))) for ids in phase.accepted.values()]
    if not ids:
        return []
    rows = service.sql("SELECT extract(epoch FROM decided_at - received_at) FROM replays"
                       " WHERE id IN (%s)" % ",".join(ids))
    return [float(r[0]) for r in rows]


def tally(phase, since=None, until_=None):
    got = collections.Counter()
    for t, what in phase.events:
        if (since is None or t >= since) and (until_ is None or t < until_):
            got[what] += 1
    return ", ".join("%d x %s" % (n, w) for w, n in sorted(got.items(), key=lambda x: str(x[0])))


def load_phase(service, tokens, replays, report):
    phase = Phase("load")
    with Load(service, tokens, replays, phase):
        deadline = time.monotonic() + service.args.seconds
        until("the load's time to pass",
              lambda: time.monotonic() >= deadline or replays.next == len(replays.items),
              service.args.seconds + 60)
    facts = []
    check(service, phase, facts)
    seconds = phase.ended - phase.started
    times = verdict_times(service, phase)
    report.append(("load", "%d clients for %.1f s: %s" % (len(tokens), seconds, tally(phase)),
                   facts[0]))
    print("load: %d submissions accepted in %.1f s: %.0f a second (%d clients, 2 front ends)" % (
        phase.accepted_count(), seconds, phase.accepted_count() / seconds, len(tokens)))
    print("load: submission to verdict, 2 verifiers, the queue growing: median %.2f s, "
          "99th percentile %.2f s" % (statistics.median(times), percentile(times, 99)))


def stopped(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "T"


def catch_holding(service, name):
    """Stops verifier `name` (SIGSTOP) at a moment it holds a job: the job's
    id and the seconds left of its lease then."""
    pid = service.processes[name].pid
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        os.kill(pid, signal.SIGSTOP)
        until(name + " to stop", lambda: stopped(pid), 30, step=0.005)
        held = service.sql("SELECT id, extract(epoch FROM lease_until - now()) FROM replays"
                           " WHERE state = 'queued' AND lease_owner LIKE '%%:%d:%%'" % pid)
        if held:
            return int(held[0][0]), float(held[0][1])
        os.kill(pid, signal.SIGCONT)
        time.sleep(0.02)
    raise Failure("%s was never caught holding a job" % name)


def decided(service, job):
    return service.value("SELECT state FROM replays WHERE id = %d" % job) != "queued"


def verifier_fault(service, tokens, args, report):
    """A verifier caught holding a job and killed with SIGKILL: the job is
    taken over by the other once its lease runs out, and not before."""
    replays = Replays(args, service.dir, "long", 2_000_000, 400, 0)
    phase = Phase("a verifier killed")
    with Load(service, tokens[:8], replays, phase):
        until("a few submissions", lambda: phase.accepted_count() >= 40, 120)
        job, lease_left = catch_holding(service, "verifier-1")
        service.kill("verifier-1")
        killed_at = time.monotonic()
    # The other verifier alone until the job is done: it must take it over.
    until("the killed verifier's job to be decided", lambda: decided(service, job), DEADLINE,
          step=0.1)
    taken_after = time.monotonic() - killed_at
    service.start_verifier("verifier-3")
    facts = []
    check(service, phase, facts)
    state, attempts, owner = service.sql(
        "SELECT state, attempts, coalesce(lease_owner, '') FROM replays WHERE id = %d" % job)[0]
    if int(attempts) < 2:
        raise Failure("the killed verifier's job %d was claimed %s times" % (job, attempts))
    if taken_after < lease_left - 1:
        raise Failure("job %d decided %.1f s after the kill, before its lease ran out (%.1f s)"
                      % (job, taken_after, lease_left))
    report.append(("a verifier killed (SIGKILL) mid-job",
                   "every submission answered: %s; the killed verifier's job %d went on queued "
                   "until its lease ran out (%.1f s left at the kill), then another verifier "
                   "took it: decided %.1f s after the kill" % (tally(phase), job, lease_left,
                                                               taken_after),
                   "job %d %s after %s claims; %s" % (job, state, attempts, facts[0])))


def paused_verifier_fault(service, tokens, replays, report):
    """A verifier stopped (SIGSTOP) holding a job until another has taken it
    over and decided it, then let go on alone: playing the job to its end,
    it finds it no longer holds it and writes nothing."""
    phase = Phase("a verifier paused past its lease")
    with Load(service, tokens[:8], replays, phase):
        until("a few submissions", lambda: phase.accepted_count() >= 40, 120)
        job, lease_left = catch_holding(service, "verifier-2")
        paused_at = time.monotonic()
        until("a few more submissions", lambda: phase.accepted_count() >= 80, 120)
    until("the paused verifier's job to be taken over", lambda: decided(service, job), DEADLINE,
          step=0.1)
    taken_after = time.monotonic() - paused_at
    # The other held still, so that the rest of the queue, and the write
    # of the old job's verdict before it, are the resumed verifier's.
    other = service.processes["verifier-3"].pid
    os.kill(other, signal.SIGSTOP)
    os.kill(service.processes["verifier-2"].pid, signal.SIGCONT)
    try:
        service.drain()
    finally:
        os.kill(other, signal.SIGCONT)
    facts = []
    check(service, phase, facts)
    attempts = service.value("SELECT attempts FROM replays WHERE id = %d" % job)
    report.append(("a verifier stopped (SIGSTOP) mid-job past its lease, then resumed",
                   "every submission answered: %s; its job %d was taken over and decided %.1f s "
                   "after the pause (%.1f s of lease left); then it was let go on alone and "
                   "emptied the queue" % (tally(phase), job, taken_after, lease_left),
                   "job %d decided once, after %s claims, the resumed verifier's late verdict "
                   "not written; %s" % (job, attempts, facts[0])))


def database_fault(service, tokens, replays, report):
    """PostgreSQL stopped and started again while clients submit."""
    phase = Phase("PostgreSQL restarted")
    with Load(service, tokens[:8], replays, phase):
        until("submissions before the stop", lambda: phase.accepted_count() >= 50, 120)
        stopping = time.monotonic()
        service.db("stop")
        stopped = time.monotonic()
        during = {name: service.answers(name) for name in sorted(service.fronts)}
        until("the clients to be refused a while", lambda: sum(
            1 for t, w in list(phase.events) if t > stopped and w != 202) >= 100, 60)
        starting = time.monotonic()
        service.db("start")
        started = time.monotonic()
        until("both front ends to answer", lambda: all(
            service.answers(name) == 200 for name in service.fronts), 120)
        answered = time.monotonic() - started
        until("submissions after the start", lambda: sum(
            1 for t, w in list(phase.events) if t > started and w == 202) >= 50, 120)
    facts = []
    check(service, phase, facts)
    logs = "".join(open(os.path.join(service.dir, n + ".err")).read()
                   for n in service.processes if n.startswith("verifier"))
    if "the database answers again" not in logs:
        raise Failure("no verifier said the database answers again")
    report.append(("PostgreSQL stopped and started under load",
                   "before: %s; while it stopped (pg_ctl -m fast, %.1f s): %s; stopped (%.1f s):"
                   " %s; GET /api/v1/table meanwhile: %s; while it started (%.1f s): %s; both "
                   "front ends answered 200 %.1f s after the start, by themselves; after: %s"
                   % (tally(phase, until_=stopping), stopped - stopping,
                      tally(phase, stopping, stopped), starting - stopped,
                      tally(phase, stopped, starting), during, started - starting,
                      tally(phase, starting, started), answered, tally(phase, since=started)),
                   facts[0] + "; the verifiers connected again by themselves"))


def front_fault(service, tokens, replays, args, report):
    """A front end killed while a client is half way through a replay."""
    halfway_token = register(service, "halfway")
    body, sha = Replays(args, service.dir, "halfway", 3_000_000, 1, SHORT_GAME_FRAMES).items[0]
    phase = Phase("a front end killed mid-upload")
    with Load(service, tokens[:8], replays, phase):
        until("submissions before the kill", lambda: phase.accepted_count() >= 50, 120)
        port = service.fronts["front-1"]
        s = socket.create_connection(("127.0.0.1", port), timeout=60)
        s.sendall(("POST /api/v1/replays HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   "Authorization: Bearer %s\r\nContent-Type: application/octet-stream\r\n"
                   "Content-Length: %d\r\n\r\n" % (halfway_token, len(body))).encode()
                  + body[:len(body) // 2])
        killed = time.monotonic()
        service.kill("front-1")
        try:
            got = s.recv(4096)
            client_got = "the connection closed, no answer" if not got else got[:60]
        except OSError as e:
            client_got = "no answer (%s)" % type(e).__name__
        s.close()
        stored = service.value("SELECT count(*) FROM replays WHERE sha256 = decode('%s', 'hex')"
                               % sha)
        if stored != "0":
            raise Failure("half a replay was stored")
        service.start_front("front-1", port)
        started = time.monotonic()
        until("front-1 to answer again", lambda: service.answers("front-1") == 200, 60)
        until("submissions after the start", lambda: sum(
            1 for t, w in list(phase.events) if t > started and w == 202) >= 50, 120)
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        c.request("POST", "/api/v1/replays", body, {"Authorization": "Bearer " + halfway_token})
        r = c.getresponse()
        whole = r.status
        halfway_id = json.loads(r.read())["id"] if whole == 202 else None
        c.close()
    if whole != 202:
        raise Failure("the whole replay sent again got %d" % whole)
    phase.sent.add(sha)
    phase.accepted.setdefault(sha, set()).add(halfway_id)
    facts = []
    check(service, phase, facts)
    report.append(("a front end killed (SIGKILL) mid-upload, started again",
                   "the half-sent client: %s, then 202 for the whole replay sent again to the "
                   "front end started again (on its port); the other clients: before: %s; "
                   "from the kill to the start (%.1f s): %s; after: %s"
                   % (client_got, tally(phase, until_=killed), started - killed,
                      tally(phase, killed, started), tally(phase, since=started)),
                   "nothing of the half replay until it was sent whole, then one game, "
                   "verified; " + facts[0]))


def measure_verifiers(service, tokens, args):
    """Games a second with 1, 2 and 4 verifiers (--verify-queued, together,
    on a queue of the whole corpus ten times over), with the others
    stopped."""
    for name in [n for n in service.processes if n.startswith("verifier")]:
        service.kill(name, signal.SIGTERM)
    rates = {}
    first = 4_000_000
    BATCH = 800
    for n in (1, 2, 4):
        replays = Replays(args, service.dir, "rate-%d" % n, first, BATCH, 0)
        first += BATCH
        phase = Phase("queued for %d" % n)
        with Load(service, tokens, replays, phase):
            until("the batch to be queued",
                  lambda: replays.next == len(replays.items) and phase.accepted_count() >= BATCH,
                  300)
        service.earlier |= phase.sent
        frames = int(service.value("SELECT sum(recorded_frames) FROM replays WHERE state = 'queued'"))
        games = service.queued()
        load = os.getloadavg()[0]
        began = time.monotonic()
        ps = [subprocess.Popen([args.server, "--database", service.conninfo, "--verify-queued"],
                               stdout=subprocess.DEVNULL) for _ in range(n)]
        for p in ps:
            if p.wait(timeout=DEADLINE) != 0:
                raise Failure("--verify-queued failed")
        took = time.monotonic() - began
        rates[n] = games / took
        print("verifiers: %d: %d games (%d frames) in %.2f s: %.1f games a second, %.0f frames a "
              "second per verifier, %.2f x one verifier (load average %.1f before)" % (
                  n, games, frames, took, rates[n], frames / took / n, rates[n] / rates[1], load))
    service.start_verifier("verifier-1")
    service.start_verifier("verifier-2")


def measure_paced(service, tokens, args, rate=50, seconds=10):
    replays = Replays(args, service.dir, "paced", 5_000_000, int(rate * seconds * 1.2) + 50,
                      SHORT_GAME_FRAMES)
    phase = Phase("paced")
    with Load(service, tokens, replays, phase, rate=rate):
        until("the paced load's time", lambda: time.monotonic() - phase.started >= seconds,
              seconds + 60)
    facts = []
    check(service, phase, facts)
    times = verdict_times(service, phase)
    print("paced: %d submissions at %d a second: submission to verdict, 2 verifiers: median "
          "%.3f s, 99th percentile %.3f s" % (len(times), rate, statistics.median(times),
                                              percentile(times, 99)))


def measure_table(service):
    if not shutil.which("wrk"):
        print("table: wrk is not installed (scripts/setup.sh's LOAD_PACKAGES)")
        return
    script = os.path.join(service.dir, "fixed_rate.lua")
    with open(script, "w") as f:
        f.write("-- Each connection waits this long before each request, so that\n"
                "-- connections x rate is fixed whatever the latency.\n"
                "local wait\n"
                "function init(args) wait = tonumber(args[1]) end\n"
                "function delay() return wait end\n")
    url = "http://127.0.0.1:%d/api/v1/table" % service.fronts["front-1"]
    # Below what the front end can serve, near it, and above it.
    for rate, connections in ((100, 10), (250, 10), (1000, 20), (4000, 40)):
        out = subprocess.run(["wrk", "-t2", "-c%d" % connections, "-d10s", "--latency", "-s",
                              script, url, "--", str(1000 * connections // rate)],
                             stdout=subprocess.PIPE, text=True, check=True).stdout
        lines = [l.strip() for l in out.splitlines()]
        rps = next((l for l in lines if l.startswith("Requests/sec")), "?")
        p99 = next((l for l in lines if l.startswith("99%")), "?")
        p50 = next((l for l in lines if l.startswith("50%")), "?")
        errors = [l for l in lines if l.startswith("Non-2xx") or l.startswith("Socket errors")]
        print("table: wrk at %d a second (%d connections, 10 s): %s; latency %s, %s %s" % (
            rate, connections, rps, p50, p99, " ".join(errors)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--variants", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--clients", type=int, default=32)
    parser.add_argument("--seconds", type=float, default=4)
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))

    service = Service(args)
    service.earlier = set()
    failed = True
    try:
        print("machine: %d cores, load average %.1f %.1f %.1f" % ((os.cpu_count(),)
                                                                 + os.getloadavg()))
        service.conninfo = service.db("start")
        subprocess.run([args.server, "--database", service.conninfo, "--migrate"], check=True)
        # Every verdict the replays table is given, logged by the database
        # itself: a second verdict for one game cannot hide in an update.
        service.sql("""
CREATE TABLE load_verdicts (replay_id bigint NOT NULL, state text NOT NULL);
CREATE FUNCTION load_verdict() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO load_verdicts VALUES (NEW.id, NEW.state);
  RETURN NEW;
END $$;
CREATE TRIGGER load_verdict AFTER UPDATE ON replays FOR EACH ROW
  WHEN (NEW.state <> 'queued') EXECUTE FUNCTION load_verdict();""")
        service.start_front("front-1")
        service.start_front("front-2")
        service.start_verifier("verifier-1")
        service.start_verifier("verifier-2")
        tokens = [register(service, "load-%02d" % i) for i in range(args.clients)]
        replays = Replays(args, service.dir, "load", 0, 40000, SHORT_GAME_FRAMES)
        report = []
        load_phase(service, tokens, replays, report)
        if args.measure:
            measure_paced(service, tokens, args)
            measure_verifiers(service, tokens, args)
            measure_table(service)
        verifier_fault(service, tokens, args, report)
        paused_verifier_fault(service, tokens, replays, report)
        database_fault(service, tokens, replays, report)
        front_fault(service, tokens, replays, args, report)
        for what, client, database in report:
            print("\n%s\n  the clients got: %s\n  the database held after: %s" % (
                what, client, database))
        print("machine: load average %.1f %.1f %.1f at the end" % os.getloadavg())
        failed = False
        print("ok")
    except Failure as e:
        print("FAIL: %s" % e, file=sys.stderr)
    finally:
        service.close(failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

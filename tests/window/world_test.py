"""The player's games sent to the world table as they are played, with the
real binary in a window and the real server with a PostgreSQL of its own
(scripts/server_db.sh). The server runs beside the test's datafile (a
pickup as wide as the screen, so the score goes up by itself), which it
plays the games again with. A game that enters the table of best games is
sent by the thread beside the game's and proven; with a server that takes
the connection and never answers, quitting waits its second and no more,
and the game stays in the outbox, as it does with a server that is down,
for a later start, which sends them.

Every wait is on a condition, with generous deadlines; the figures are
printed, not asserted."""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.request

from gamewindow import TEST_CONFIG, Game, GameDir, WindowTest, wait_for, with_wide_pickup
from pace_test import count_frames
from scores_test import play_and_escape, scored

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
FPS = 60  # the default pace
MEASURED_SECONDS = 2.0
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DB_SCRIPT = os.path.join(SOURCE_DIR, "scripts", "server_db.sh")


def api(address, path):
    with urllib.request.urlopen(address.rstrip("/") + path, timeout=30) as r:
        return json.load(r)


class Hanging:
    """A server that takes every connection and never answers."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.running = True
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)

    def close(self):
        self.running = False
        self.sock.close()
        for conn in self.held:
            conn.close()


def start_world_table(test, server):
    """A world table for `test`: a PostgreSQL of its own, the program
    `server` migrating it, its front end on a free loopback port and a
    verifier, each ended by the test's cleanups. Its address."""
    db = tempfile.mkdtemp(prefix="gyrovel-world-db-")
    os.chmod(db, 0o755)  # the database's own user reaches its folder
    test.addCleanup(shutil.rmtree, db, True)
    out = subprocess.run([DB_SCRIPT, "start", db], check=True, capture_output=True, text=True)
    test.addCleanup(subprocess.run, [DB_SCRIPT, "stop", db], check=False)
    env = dict(os.environ, GYROVEL_DATABASE=out.stdout.strip())
    subprocess.run([server, "--migrate"], env=env, check=True)

    def start(args, out):
        p = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.DEVNULL)

        def end():
            p.send_signal(signal.SIGINT)
            p.wait(60)
        test.addCleanup(end)
    address_file = os.path.join(db, "address")
    with open(address_file, "w") as f:
        start([server, "--serve", "0"], f)
    start([server, "--verifier"], subprocess.DEVNULL)
    wait_for(lambda: os.path.getsize(address_file) > 0, 60, "the front end's address")
    with open(address_file) as f:
        return f.read().strip()


class WorldSending(WindowTest):
    def setUp(self):
        self.dir = GameDir(BUILD_DIR)
        self.addCleanup(self.dir.cleanup)
        with_wide_pickup(self.dir)
        shutil.copy(os.path.join(BUILD_DIR, "gyrovel-server"), self.dir.path)
        self.data = os.path.join(self.dir.path, "data")
        self.outbox = os.path.join(self.data, "gyrovel", "outbox")
        self.address = start_world_table(self, os.path.join(self.dir.path, "gyrovel-server"))

    def configure(self, server):
        with open(self.dir.config_path, "w") as f:
            f.write(TEST_CONFIG + "[Gyrovel]\nserver = %s\n" % server)

    def command(self, *args):
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        env.update(XDG_DATA_HOME=self.data, ALLEGRO=self.dir.path, HOME=self.dir.home)
        env.pop("DISPLAY", None)
        return subprocess.run(["./gyrovel"] + list(args), cwd=self.dir.path, env=env,
                              capture_output=True, text=True, timeout=300)

    def start(self, menu=True):
        """The game in its window; on its title menu unless `menu` is false."""
        env = {k: None for k in os.environ if "proxy" in k.lower()}
        env["XDG_DATA_HOME"] = self.data
        game = Game(self.dir, self.display, extra_env=env)
        self.addCleanup(game.kill)
        game.find_window()
        if menu:
            game.wait_for_menu()
        return game

    def play_one(self, game):
        """One game from the menu, scored, ended with Escape: back on the menu."""
        play_and_escape(game, scored, "a pickup taken")

    def ace_games(self):
        return api(self.address, "/api/v1/players/Ace/replays")["games"]

    def waiting(self):
        if not os.path.isdir(self.outbox):
            return []
        return sorted(n for n in os.listdir(self.outbox) if n.endswith(".gvr"))

    def test_a_game_that_enters_the_table_is_sent_and_quitting_waits_a_second_at_most(self):
        self.configure(self.address)
        # The name, registered by the command line (the file it sends is no
        # game of this datafile's, and is refused: the name stays).
        garbage = self.dir.file("garbage.gvr")
        with open(garbage, "wb") as f:
            f.write(b"no game" * 20)
        run = self.command("--submit", garbage, "--name", "Ace")
        self.assertTrue(run.stdout.startswith("refused: "), run.stdout + run.stderr)
        self.assertIn("registered as Ace", run.stderr)

        game = self.start()
        quiet_rate = count_frames(self.display, game.window, MEASURED_SECONDS) / MEASURED_SECONDS
        self.play_one(game)
        wait_for(lambda: len(self.ace_games()) == 1 and self.ace_games()[0]["state"] != "queued",
                 120, "the game sent and played again by the server")
        proven = self.ace_games()[0]
        self.assertEqual(proven["state"], "verified", proven)
        status, _, err = game.quit_with_escape()
        self.assertEqual(status, 0, err)
        self.assertEqual(self.waiting(), [])
        run = self.command("--scores")
        self.assertIn(" %d " % proven["score"], run.stdout.splitlines()[0], run.stdout)

        # A server that hangs: the game waits in the outbox, and quitting
        # waits for the request at most its second.
        hanging = Hanging()
        self.addCleanup(hanging.close)
        self.configure("http://127.0.0.1:%d/" % hanging.port)
        # The name is the hanging server's too: the same token, written as
        # the game keeps it, so that the game is sent there.
        tokens = os.path.join(self.data, "gyrovel", "world-tokens.txt")
        with open(tokens) as f:
            line = f.read().split()
        with open(tokens, "a") as f:
            f.write("http://127.0.0.1:%d Ace %s\n" % (hanging.port, line[2]))
        game = self.start()
        self.play_one(game)
        wait_for(lambda: hanging.held, 60, "the game's request reaching the hanging server")
        # The menu's pace while the request hangs: the frames never wait on it.
        sending_rate = count_frames(self.display, game.window, MEASURED_SECONDS) / MEASURED_SECONDS
        print("\nthe menu's frames a second: %.1f with nothing being sent, %.1f while a request "
              "hangs" % (quiet_rate, sending_rate))
        self.assertGreaterEqual(sending_rate, FPS * 0.25, "%.1f frames a second" % sending_rate)
        began = time.monotonic()
        status, _, err = game.quit_with_escape()
        quit_took = time.monotonic() - began
        self.assertEqual(status, 0, err)
        self.assertEqual(len(self.waiting()), 1)
        print("quitting beside a server that hangs took %.2f s from the first Escape "
              "(the wait for a request in flight: 1 s)" % quit_took)

        # A server that is down: the game waits in the outbox beside the other.
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        down = closed.getsockname()[1]
        closed.close()
        self.configure("http://127.0.0.1:%d/" % down)
        with open(tokens, "a") as f:
            f.write("http://127.0.0.1:%d Ace %s\n" % (down, line[2]))
        game = self.start()
        self.play_one(game)
        wait_for(lambda: len(self.waiting()) == 2, 60, "the second game in the outbox")
        began = time.monotonic()
        status, _, err = game.quit_with_escape()
        quit_took = time.monotonic() - began
        self.assertEqual(status, 0, err)
        self.assertIn("left in the outbox for later", err)
        print("quitting with the server down took %.2f s from the first Escape" % quit_took)

        # A later start with the server back sends them, oldest first.
        self.configure(self.address)
        run = self.command("--world")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.waiting(), [])
        wait_for(lambda: len(self.ace_games()) == 3, 60, "the kept games at the server")


if __name__ == "__main__":
    unittest.main()

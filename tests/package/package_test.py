"""The Debian packages as a player and an operator get them, and as Debian
would take them: the game's, gyrovel, and the world table's server's,
gyrovel-server.

Two clean clones of the last commit, in different folders, are packed by
scripts/package.sh at different times, under different umasks, time zones
and locales: the two builds' .debs must be the same bytes. lintian
(pedantic, info tags included) must find nothing in them, and the installed
executables must be hardened as Debian's own are. Its contents and dependencies are read with
dpkg-deb; it is unpacked with dpkg -x into a scratch root that is then made
read-only, and the game started from there under Xvfb, from an unrelated
folder with a scratch home. A game with a score, a quit, and the next start
shows the same high score, kept in the player's own file. The server,
unpacked beside the game it depends on, proves a replay against a
PostgreSQL of the test's own.

Run by the full test command: it builds the package twice first."""

import glob
import hashlib
import json
import math
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from gamewindow import CENTRE, ORANGE, SCREEN_H, SCREEN_W, Game, GameDir, WindowTest, top_line  # noqa: E402
from play_test import (BUILD_DIR, FONT, gem_centre, menu_shown, playing, ship_centre,  # noqa: E402
                       HOT_SPOTS)

INSTALLED = ["./usr/games/gyrovel", "./usr/share/games/gyrovel/gyrovel.dat",
             "./usr/share/applications/gyrovel.desktop", "./usr/share/man/man6/gyrovel.6.gz",
             "./usr/share/metainfo/org.gyrovel.Gyrovel.metainfo.xml"] + \
    ["./usr/share/icons/hicolor/%dx%d/apps/gyrovel.png" % (s, s) for s in (32, 64, 128)]
SERVER_INSTALLED = ["./usr/sbin/gyrovel-server", "./usr/share/man/man8/gyrovel-server.8.gz",
                    "./lib/systemd/system/gyrovel-server.service",
                    "./lib/systemd/system/gyrovel-verifier@.service",
                    "./usr/share/doc/gyrovel-server/copyright",
                    "./usr/share/doc/gyrovel-server/changelog.gz",
                    "./usr/share/doc/gyrovel-server/examples/nginx-gyrovel.conf",
                    "./usr/share/doc/gyrovel-server/examples/gyrovel-server.env"]
TOP_LINE_BOTTOM = 16  # px: the ship is found only below the text
SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# Where and how each of the two builds runs: nothing of it may reach the .deb.
BUILDS = [
    {"folder": "a", "umask": "022", "env": {"TZ": "UTC", "LC_ALL": "C.UTF-8"}},
    {"folder": "elsewhere/with a longer name/b", "umask": "077",
     "env": {"TZ": "Pacific/Chatham", "LC_ALL": "POSIX"}},
]


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, check=True, **kw).stdout


def scored(pic):
    return pic.shows_text(FONT, "Score: 10", *top_line("Score")[:2], ORANGE)


def make_read_only(root):
    for folder, dirs, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            os.chmod(path, stat.S_IMODE(os.lstat(path).st_mode) & ~0o222)
        os.chmod(folder, stat.S_IMODE(os.stat(folder).st_mode) & ~0o222)


def make_writable(root):
    for folder, dirs, files in os.walk(root):
        os.chmod(folder, 0o755)


def pivot_through(ship, pivot, target):
    """Where a click keeps the ship's heading and sends it through `target`:
    the point of the line from the pivot through the ship that lies as far
    from the ship as from the target. Off by a few frames of travel, the
    circle's radius hardly changes, since the ship moves across that line.
    None when the circle would be small or huge, or the pivot off the
    picture, where no click can land. The circle itself may leave the
    screen: a gem at an edge is reached by no other, and the ship comes
    back into sight within a turn."""
    sx, sy = ship
    d = math.dist(ship, pivot)
    if d < 1:
        return None
    nx, ny = (sx - pivot[0]) / d, (sy - pivot[1]) / d
    gx, gy = sx - target[0], sy - target[1]
    across = nx * gx + ny * gy
    if abs(across) < 1e-6:
        return None
    t = -(gx * gx + gy * gy) / (2 * across)
    px, py, r = sx + t * nx, sy + t * ny, abs(t)
    if not 40 <= r <= 170:
        return None
    if not (0 <= px < SCREEN_W and TOP_LINE_BOTTOM <= py < SCREEN_H):
        return None
    return round(px), round(py)


def build_package(work, build):
    """A clean clone of the last commit packed by its own package.sh: the
    game's .deb and the server's."""
    clone = os.path.join(work, build["folder"])
    os.makedirs(os.path.dirname(clone), exist_ok=True)
    run("git", "clone", "--quiet", "--no-hardlinks", SOURCE_ROOT, clone)
    out = os.path.join(clone, "out")
    env = {k: v for k, v in os.environ.items()
           if k not in ("SOURCE_DATE_EPOCH", "LANG", "LANGUAGE") and not k.startswith("LC_")}
    env.update(build["env"])
    done = subprocess.run(["bash", "-c", 'umask "$1" && exec "$2" "$3"', "bash", build["umask"],
                           os.path.join(clone, "scripts", "package.sh"), out],
                          capture_output=True, text=True, env=env)
    assert done.returncode == 0, "package.sh failed:\n" + done.stdout[-3000:] + done.stderr[-3000:]
    def name(deb):
        return os.path.basename(deb).split("_")[0]
    debs = sorted(glob.glob(os.path.join(out, "*.deb")), key=name)
    names = [name(d) for d in debs]
    assert names == ["gyrovel", "gyrovel-server"], "package.sh made %s" % debs
    return debs


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def member_sums(deb, root):
    """Every file of the package and its control part, by path: what differs."""
    run("dpkg-deb", "-R", deb, root)
    sums = {}
    for folder, dirs, files in os.walk(root):
        for name in files + dirs:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            what = "%o" % st.st_mode
            if stat.S_ISREG(st.st_mode):
                what += " " + sha256(path)
            sums[os.path.relpath(path, root)] = what
    return sums


class Package(WindowTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.mkdtemp(prefix="gyrovel-package-")
        try:
            cls.builds = [build_package(cls.work, build) for build in BUILDS]
            cls.deb, cls.server_deb = cls.builds[0]
            cls.unpacked = os.path.join(cls.work, "unpacked")
            run("dpkg", "-x", cls.deb, cls.unpacked)
        except BaseException:
            # tearDownClass is not called when this fails: two clones and
            # their builds would stay behind.
            shutil.rmtree(cls.work, ignore_errors=True)
            super().tearDownClass()
            raise

    def test_two_builds_give_the_same_bytes(self):
        for first, second in zip(*self.builds):
            with self.subTest(os.path.basename(first)):
                if sha256(first) == sha256(second):
                    continue
                name = os.path.basename(first)
                a = member_sums(first, os.path.join(self.work, "diff-a", name))
                b = member_sums(second, os.path.join(self.work, "diff-b", name))
                differing = sorted(p for p in set(a) | set(b) if a.get(p) != b.get(p))
                self.fail("the two builds differ%s" % (
                    ": " + ", ".join(differing) if differing
                    else " only in the archive around the files"))

    def test_lintian_finds_nothing(self):
        found = subprocess.run(["lintian", "-I", "-E", "--pedantic", self.deb, self.server_deb],
                               capture_output=True, text=True)
        self.assertEqual(found.stdout, "")
        self.assertEqual(found.returncode, 0, found.stderr)

    def test_executable_is_hardened(self):
        for program in ("usr/games/gyrovel", "usr/sbin/gyrovel-server"):
            with self.subTest(program):
                self.assert_hardened(os.path.join(self.server_root(), program))

    def assert_hardened(self, program):
        header = run("readelf", "--file-header", "--program-headers", "--dynamic", program)
        self.assertRegex(header, r"Type:\s+DYN ", "not position independent")
        self.assertIn("GNU_RELRO", header)
        self.assertRegex(header, r"\(FLAGS\)\s+BIND_NOW")
        self.assertRegex(header, r"\(FLAGS_1\)\s+Flags: NOW PIE")
        symbols = run("readelf", "--wide", "--dyn-syms", program)
        self.assertIn("__stack_chk_fail", symbols, "no stack protector")
        self.assertRegex(symbols, r" __\w+_chk@", "no fortified calls")
        self.assertEqual(run("readelf", "--section-headers", program).count(".symtab"), 0,
                         "not stripped")

    @classmethod
    def server_root(cls):
        """The game's package and the server's unpacked into one root, as
        installing both would: the server reads the game's datafile."""
        root = os.path.join(cls.work, "server-root")
        if not os.path.isdir(root):
            run("dpkg", "-x", cls.deb, root)
            run("dpkg", "-x", cls.server_deb, root)
        return root

    @classmethod
    def tearDownClass(cls):
        make_writable(cls.work)
        shutil.rmtree(cls.work, ignore_errors=True)
        super().tearDownClass()

    def test_contents_and_dependencies(self):
        version = run(os.path.join(BUILD_DIR, "gyrovel"), "--version").split()[1]
        self.assertEqual(os.path.basename(self.deb), "gyrovel_%s_amd64.deb" % version)
        self.assertEqual(run("dpkg-deb", "-f", self.deb, "Package").strip(), "gyrovel")
        self.assertEqual(run("dpkg-deb", "-f", self.deb, "Version").strip(), version)
        depends = run("dpkg-deb", "-f", self.deb, "Depends")
        # Computed by dpkg-shlibdeps from what the executable links, with versions.
        for library in ("liballegro4.4", "libc6", "libstdc++6"):
            self.assertRegex(depends, r"(^|, )%s \(>= [^)]+\)" % re.escape(library))
        listed = run("dpkg-deb", "-c", self.deb)
        for path in INSTALLED:
            self.assertIn(" " + path + "\n", listed)

        root = self.unpacked
        run("desktop-file-validate", os.path.join(root, "usr/share/applications/gyrovel.desktop"))
        run("appstreamcli", "validate", "--no-net",
            os.path.join(root, "usr/share/metainfo/org.gyrovel.Gyrovel.metainfo.xml"))
        man = subprocess.run(["man", "--warnings", "-l",
                              os.path.join(root, "usr/share/man/man6/gyrovel.6.gz")],
                             capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
        self.assertEqual(man.returncode, 0, man.stderr)
        self.assertEqual(man.stderr, "")
        for option in ("--fps", "--scale", "--no-demo", "--help", "--version"):
            self.assertIn(option, man.stdout.replace("\u2010", "-"))

    def test_server_contents_and_dependencies(self):
        version = run(os.path.join(BUILD_DIR, "gyrovel"), "--version").split()[1]
        deb = self.server_deb
        self.assertEqual(os.path.basename(deb), "gyrovel-server_%s_amd64.deb" % version)
        self.assertEqual(run("dpkg-deb", "-f", deb, "Version").strip(), version)
        depends = run("dpkg-deb", "-f", deb, "Depends")
        # The very datafile its replays were recorded with: the game's, of
        # this version, and what the program links.
        self.assertRegex(depends, r"(^|, )gyrovel \(= %s\)" % re.escape(version))
        for library in ("libpq5", "libc6", "libstdc++6"):
            self.assertRegex(depends, r"(^|, )%s\b" % re.escape(library))
        listed = run("dpkg-deb", "-c", deb)
        for path in SERVER_INSTALLED:
            self.assertIn(" " + path + "\n", listed)
        root = self.server_root()
        for name in ("gyrovel-server.service", "gyrovel-verifier@.service"):
            with open(os.path.join(root, "lib/systemd/system", name)) as f:
                unit = f.read()
            # The units start the program where the package puts it.
            for line in re.findall(r"(?m)^Exec\w*=(\S+)", unit):
                self.assertTrue(os.access(root + line, os.X_OK), "%s: %s" % (name, line))
        man = subprocess.run(["man", "--warnings", "-l",
                              os.path.join(root, "usr/share/man/man8/gyrovel-server.8.gz")],
                             capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
        self.assertEqual(man.returncode, 0, man.stderr)
        self.assertEqual(man.stderr, "")
        usage = run(os.path.join(root, "usr/sbin/gyrovel-server"), "--help")
        for option in re.findall(r"--[a-z-]+", usage):
            self.assertIn(option, man.stdout.replace("\u2010", "-"), "the man page lacks it")

    def test_installed_server_proves_a_replay(self):
        root = self.server_root()
        program = os.path.join(root, "usr/sbin/gyrovel-server")
        data = tempfile.mkdtemp(prefix="gyrovel-package-db-")
        os.chmod(data, 0o755)  # the database's own user opens it
        server_db = os.path.join(SOURCE_ROOT, "scripts", "server_db.sh")
        self.addCleanup(shutil.rmtree, data, True)
        self.addCleanup(subprocess.run, [server_db, "stop", data], capture_output=True)
        env = dict(os.environ, GYROVEL_DATABASE=run(server_db, "start", data).strip())
        elsewhere = tempfile.mkdtemp(prefix="gyrovel-elsewhere-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        front = subprocess.Popen([program, "--serve", "0"], cwd=elsewhere, env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(front.stderr.close)
        self.addCleanup(front.stdout.close)
        self.addCleanup(front.wait)
        self.addCleanup(front.terminate)
        address = front.stdout.readline().strip()
        self.assertRegex(address, r"^http://127\.0\.0\.1:\d+/$", front.stderr.read()
                         if front.poll() is not None else "")

        def call(path, body=None, token=None):
            request = urllib.request.Request(address + path, data=body)
            if token:
                request.add_header("Authorization", "Bearer " + token)
            with urllib.request.urlopen(request, timeout=60) as answer:
                return json.load(answer)
        token = call("api/v1/players", b'{"name":"Packaged"}')["token"]
        with open(os.path.join(SOURCE_ROOT, "tests", "replays",
                               "pilot-60fps-levels-1-12-rules-2.gvr"), "rb") as f:
            url = call("api/v1/replays", f.read(), token)["url"]
        judged = subprocess.run([program, "--verify-queued"], cwd=elsewhere, env=env,
                                capture_output=True, text=True, timeout=600)
        self.assertEqual(judged.returncode, 0, judged.stderr)
        self.assertEqual(judged.stdout, "1 verified or rejected\n")
        self.assertEqual(call(url.lstrip("/"))["state"], "verified")

    def start(self, program, elsewhere, home):
        game_dir = GameDir(BUILD_DIR, datafile=False, config=None)
        self.addCleanup(game_dir.cleanup)
        game_dir.home = home
        # The library's file is where it keeps it, beside the executable.
        game = Game(game_dir, self.display, program=program, cwd=elsewhere,
                    extra_env={"ALLEGRO": None}, path_env="/usr/bin/nonexistent")
        self.addCleanup(game.kill)
        game.find_window()
        game.wait_for_screen(menu_shown, 60, "the title menu")
        return game

    def score_a_gem(self, game):
        """Clicks pivots whose circle runs through the gem until it is taken."""
        pivot = CENTRE
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            pic = game.screenshot()
            if scored(pic):
                return
            ship, gem = ship_centre(pic), gem_centre(pic)
            click = ship and gem and pivot_through(ship, pivot, gem)
            if not click:
                continue
            game.move_mouse(*click)
            game.click(hold=0.1)
            pivot = click
            taken = time.monotonic() + 2.5  # about a turn of the new circle
            while time.monotonic() < taken:
                if scored(game.screenshot()):
                    return
        self.fail("the gem was never taken")

    def test_installed_game_keeps_its_high_score_in_the_players_file(self):
        root = os.path.join(self.work, "root")
        run("dpkg", "-x", self.deb, root)
        make_read_only(root)
        elsewhere = tempfile.mkdtemp(prefix="gyrovel-elsewhere-")
        home = tempfile.mkdtemp(prefix="gyrovel-home-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        self.addCleanup(shutil.rmtree, home, True)
        program = os.path.join(root, "usr/games/gyrovel")
        own = os.path.join(home, ".config", "gyrovel", "gyrovel.cfg")

        game = self.start(program, elsewhere, home)
        game.point_at(*HOT_SPOTS["play"])
        game.click_until(lambda p: not menu_shown(p), 30, "the game to start")
        game.wait_for_screen(playing, 60, "the attempt to start")
        self.score_a_gem(game)
        game.request_close()
        code, _, err = game.wait_exit()
        self.assertEqual(code, 0, err)
        self.assertNotIn("cannot save", err)
        with open(own) as f:
            self.assertRegex(f.read(), r"\[Gyrovel\]\s*\nhiscore = 10\b")
        self.assertEqual(os.listdir(elsewhere), [], "the game wrote into its working folder")

        again = self.start(program, elsewhere, home)
        again.wait_for_screen(lambda p: p.shows_text(FONT, "Hi: 10", *top_line("Hi")[:2], ORANGE),
                              60, "Hi: 10 on the menu")
        again.request_close()
        code, _, err = again.wait_exit()
        self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

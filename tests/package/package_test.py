"""The Debian package as a player gets it: built by cpack, its contents and
dependencies read with dpkg-deb, unpacked with dpkg -x into a scratch root
that is then made read-only, and the game started from there under Xvfb,
from an unrelated folder with a scratch home. A game with a score, a quit,
and the next start shows the same high score, kept in the player's own file.

Run by the full test command: it builds the package first."""

import glob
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from gamewindow import CENTRE, ORANGE, SCREEN_H, SCREEN_W, Game, GameDir, WindowTest, top_line  # noqa: E402
from play_test import (BUILD_DIR, FONT, gem_centre, menu_shown, playing, ship_centre,  # noqa: E402
                       HOT_SPOTS)

INSTALLED = ["./usr/games/gyrovel", "./usr/share/games/gyrovel/gyrovel.dat",
             "./usr/share/applications/gyrovel.desktop", "./usr/share/man/man6/gyrovel.6.gz",
             "./usr/share/metainfo/org.gyrovel.Gyrovel.metainfo.xml"] + \
    ["./usr/share/icons/hicolor/%dx%d/apps/gyrovel.png" % (s, s) for s in (32, 64, 128)]
TOP_LINE_BOTTOM = 16  # px: the ship is found only below the text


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
    None when the circle would be huge or leave the screen."""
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
    if px - r < 0 or px + r >= SCREEN_W or py - r < TOP_LINE_BOTTOM or py + r >= SCREEN_H:
        return None
    return round(px), round(py)


class Package(WindowTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.mkdtemp(prefix="gyrovel-package-")
        run("cpack", "-G", "DEB", "-B", cls.work, cwd=BUILD_DIR)
        debs = glob.glob(os.path.join(cls.work, "gyrovel_*_amd64.deb"))
        assert len(debs) == 1, "cpack made %s" % debs
        cls.deb = debs[0]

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

        root = os.path.join(self.work, "contents")
        run("dpkg", "-x", self.deb, root)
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

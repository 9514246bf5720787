"""Paced frames, the pause and the command line, with the real binary.

The frames are counted where they arrive: the X server's DAMAGE extension
reports every copy of the game's 640x480 frame into its window. The command
line needs no display at all: --help, --version and the errors are checked
without one.
"""

import ctypes
import os
import re
import select
import subprocess
import sys
import time
import unittest

from gamewindow import (SCREEN_H, SCREEN_W, Display, Game, GameDir, TEST_CONFIG, WindowTest,
                        menu_shown, wait_for)
from play_test import FONT, HOT_SPOTS, intro_shown, playing

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAVED = TEST_CONFIG + "[Gyrovel]\nhiscore = 777\n"


def project_version():
    """The one version number, from the top CMakeLists.txt."""
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        return re.search(r"project\(gyrovel VERSION ([0-9.]+)", f.read()).group(1)


# --- frames as the X server sees them ----------------------------------------------

c_int, c_long, c_ulong, c_void_p = ctypes.c_int, ctypes.c_long, ctypes.c_ulong, ctypes.c_void_p


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class DamageNotify(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("drawable", c_ulong), ("damage", c_ulong), ("level", c_int), ("more", c_int),
                ("timestamp", c_ulong), ("area", XRectangle), ("geometry", XRectangle)]


class XEvent(ctypes.Union):
    # XEvent is a union padded to 24 longs.
    _fields_ = [("type", c_int), ("damage", DamageNotify), ("pad", c_long * 24)]


def _x11():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [c_void_p]
    x11.XFlush.argtypes = [c_void_p]
    x11.XPending.argtypes = [c_void_p]
    x11.XNextEvent.argtypes = [c_void_p, ctypes.POINTER(XEvent)]
    x11.XConnectionNumber.argtypes = [c_void_p]
    x11.XDefaultRootWindow.restype = c_ulong
    x11.XDefaultRootWindow.argtypes = [c_void_p]
    x11.XCreateSimpleWindow.restype = c_ulong
    x11.XCreateSimpleWindow.argtypes = [c_void_p, c_ulong, c_int, c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, c_ulong, c_ulong]
    x11.XMapWindow.argtypes = [c_void_p, c_ulong]
    x11.XSetInputFocus.argtypes = [c_void_p, c_ulong, c_int, c_ulong]
    x11.XDestroyWindow.argtypes = [c_void_p, c_ulong]
    return x11


def count_frames(display, window, seconds):
    """The full-window copies the game makes into `window` over `seconds`."""
    x11 = _x11()
    damage = ctypes.CDLL("libXdamage.so.1")
    damage.XDamageQueryExtension.argtypes = [c_void_p, ctypes.POINTER(c_int), ctypes.POINTER(c_int)]
    damage.XDamageCreate.restype = c_ulong
    damage.XDamageCreate.argtypes = [c_void_p, c_ulong, c_int]
    dpy = x11.XOpenDisplay(display.name.encode())
    if not dpy:
        raise AssertionError("cannot open X display %s" % display.name)
    try:
        event_base, error_base = c_int(), c_int()
        if not damage.XDamageQueryExtension(dpy, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise AssertionError("the X server has no DAMAGE extension")
        damage.XDamageCreate(dpy, int(window), 0)  # raw rectangles: one event per copy
        x11.XFlush(dpy)
        event = XEvent()
        frames = 0
        end = time.monotonic() + seconds
        while True:
            while x11.XPending(dpy):
                x11.XNextEvent(dpy, ctypes.byref(event))
                d = event.damage
                if event.type == event_base.value and (d.area.width, d.area.height) == (SCREEN_W, SCREEN_H):
                    frames += 1
            left = end - time.monotonic()
            if left <= 0:
                return frames
            select.select([x11.XConnectionNumber(dpy)], [], [], left)
    finally:
        x11.XCloseDisplay(dpy)


class FocusThief:
    """A small window of our own that takes the keyboard focus, as another
    program's window would."""

    def __init__(self, display):
        self.x11 = _x11()
        self.dpy = self.x11.XOpenDisplay(display.name.encode())
        root = self.x11.XDefaultRootWindow(self.dpy)
        self.window = self.x11.XCreateSimpleWindow(self.dpy, root, 900, 700, 50, 50, 0, 0, 0)
        self.x11.XMapWindow(self.dpy, self.window)
        self.x11.XFlush(self.dpy)

    def take_focus(self):
        # RevertToParent, CurrentTime
        self.x11.XSetInputFocus(self.dpy, self.window, 2, 0)
        self.x11.XFlush(self.dpy)

    def close(self):
        self.x11.XDestroyWindow(self.dpy, self.window)
        self.x11.XCloseDisplay(self.dpy)


def cpu_seconds(pid):
    """The user and system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def paused_shown(pic):
    return pic.shows_text(FONT, "Paused", 320, 240, centred=True)


# --- the command line ----------------------------------------------------------------


class CommandLine(unittest.TestCase):
    """No display: what the options do happens before the library starts."""

    def run_game(self, *args):
        d = GameDir(BUILD_DIR, config=SAVED)
        self.addCleanup(d.cleanup)
        before = d.config_bytes()
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["ALLEGRO"] = d.path
        proc = subprocess.run(["./gyrovel"] + list(args), cwd=d.path, env=env, capture_output=True,
                              text=True, timeout=20)
        self.assertEqual(d.config_bytes(), before, "the configuration file changed")
        return proc

    def test_help_and_version(self):
        proc = self.run_game("--help")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(proc.stdout.startswith("usage: gyrovel"), proc.stdout)
        for option in ("--fps N", "--help", "--version"):
            self.assertIn(option, proc.stdout)
        self.assertEqual(proc.stderr, "")

        proc = self.run_game("--version")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout, "gyrovel %s\n" % project_version())

    def test_bad_options_and_values_exit_2_with_one_line_and_the_usage(self):
        for args in (["--fps", "-1"], ["--fps", "abc"], ["--fps", "100000"], ["--fps"],
                     ["--no-such-option"], ["stray"]):
            with self.subTest(args=args):
                proc = self.run_game(*args)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(proc.stdout, "")
                first, _, rest = proc.stderr.partition("\n")
                self.assertTrue(first.startswith("gyrovel: "), proc.stderr)
                self.assertTrue(rest.startswith("usage: gyrovel"), proc.stderr)


# --- the real window -----------------------------------------------------------------


class InWindow(WindowTest):
    def start(self, config=TEST_CONFIG):
        self.dir = GameDir(BUILD_DIR, config=config)
        self.addCleanup(self.dir.cleanup)
        game = Game(self.dir, self.display)
        self.addCleanup(game.kill)
        game.find_window()
        game.wait_for_screen(menu_shown, 20, "the title menu")
        return game

    def play(self, game):
        game.point_at(*HOT_SPOTS["play"])
        # Each button held until the screen answers: a short click can come
        # and go between two looks of a busy game.
        game.click_until(intro_shown, 60, "the level intro")
        game.click_until(playing, 60, "the attempt to start")  # a click cuts the intro short
        # Away from the ship's first orbit, so the pointer hides nothing.
        game.move_mouse(600, 450)

    def test_frame_rate_follows_the_setting(self):
        # At the default, and at a rate from the configuration file, which
        # the high score written on the way out keeps.
        cases = [("default", TEST_CONFIG, 60),
                 ("fps = 25 in the file", SAVED + "fps = 25\n", 25)]
        for what, config, fps in cases:
            with self.subTest(what):
                game = self.start(config)
                try:
                    seconds = 3.0
                    rate = count_frames(self.display, game.window, seconds) / seconds
                    # Unpaced it would be thousands; a busy machine may make it slower.
                    self.assertLessEqual(rate, fps * 1.1, "%.1f frames a second" % rate)
                    self.assertGreaterEqual(rate, fps * 0.25, "%.1f frames a second" % rate)
                    code, _, err = game.quit_with_escape()
                    self.assertEqual(code, 0, err)
                    if "fps" in config:
                        self.assertIn(b"fps = 25", self.dir.config_bytes())
                        self.assertEqual(self.dir.hiscore(), "777")
                finally:
                    game.kill()

    def test_p_and_focus_loss_freeze_the_picture_and_p_resumes(self):
        game = self.start()
        self.play(game)
        for how in ("P", "focus loss"):
            with self.subTest(how):
                # P is held until the screen answers (the pause counts a key
                # only once it has been let go, so a held P pauses once).
                if how == "P":
                    frozen = game.key_until("p", paused_shown, 60, '"Paused" on the screen')
                else:
                    thief = FocusThief(self.display)
                    self.addCleanup(thief.close)
                    thief.take_focus()
                    frozen = game.wait_for_screen(paused_shown, 60, '"Paused" on the screen')
                # The ship flies 500 px a second: over half a second any
                # running game would show it elsewhere.
                spent = cpu_seconds(game.proc.pid)
                started = time.monotonic()
                while time.monotonic() - started < 0.6:
                    moved = frozen.changed(game.screenshot(), (0, 0, SCREEN_W, SCREEN_H))
                    self.assertFalse(moved, "the picture changed while paused")
                cpu = (cpu_seconds(game.proc.pid) - spent) / (time.monotonic() - started)
                self.assertLess(cpu, 0.25, "the pause used %.0f%% of a core" % (100 * cpu))
                game.key_until("p", lambda pic: not paused_shown(pic) and pic.changed(frozen, (0, 16, SCREEN_W, SCREEN_H)),
                               60, "the game to go on")

    def test_close_button_during_play_ends_the_process_within_a_second(self):
        game = self.start(SAVED)
        self.play(game)
        asked = time.monotonic()
        game.request_close()
        code, _, err = game.wait_exit(timeout=20)
        took = time.monotonic() - asked
        self.assertEqual(code, 0, err)
        self.assertEqual(self.dir.hiscore(), "777")
        self.assertLess(took, 1.0, "the game took %.2f s to close" % took)


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

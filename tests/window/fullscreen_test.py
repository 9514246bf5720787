"""Fullscreen in a real X display, with no window manager and under openbox
(a window manager that keeps the EWMH conventions): F11 covers the screen
with the picture centred at a whole scale, black around it, and gives the
window back at its own scale; a click in fullscreen lands on the game pixel
under it; play goes on through a switch; the switch is remembered in the
configuration file, and --windowed wins over it for one run."""

import ctypes
import os
import subprocess
import sys
import time
import unittest

from gamewindow import (SCREEN_H, SCREEN_W, XLIB, Game, GameDir, WindowTest, menu_shown,
                        wait_for)
from play_test import HOT_SPOTS, credits_shown, playing

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())

DESKTOP = (1920, 1080)
# 640 x 480 twice over, in the middle of 1920 x 1080.
SCALE = 2
ORIGIN = ((DESKTOP[0] - SCALE * SCREEN_W) // 2, (DESKTOP[1] - SCALE * SCREEN_H) // 2)


def xprop(display, *args):
    return subprocess.run(["xprop", "-display", display.name] + list(args), capture_output=True,
                          text=True).stdout


def wait_until_managing(display, timeout=60):
    """Waits until the window manager has framed a window of ours. openbox
    names itself on the root window before its main loop runs, and a map
    request it reads while still starting up waits in its own queue until
    some later event wakes the loop: a game started in that moment waits
    for its window for ever. Each try maps a new window, an event that
    wakes the loop for the ones before it too."""
    c_ulong, c_uint = ctypes.c_ulong, ctypes.c_uint
    dpy = XLIB.XOpenDisplay(display.name.encode())
    if not dpy:
        raise AssertionError("cannot open X display %s" % display.name)
    root = XLIB.XDefaultRootWindow(dpy)

    def framed(window):
        root_return, parent, children, count = c_ulong(), c_ulong(), ctypes.POINTER(c_ulong)(), c_uint()
        if not XLIB.XQueryTree(dpy, window, ctypes.byref(root_return), ctypes.byref(parent),
                              ctypes.byref(children), ctypes.byref(count)):
            return False
        if children:
            XLIB.XFree(children)
        return parent.value != root

    deadline = time.monotonic() + timeout
    probes = []
    try:
        while True:
            probe = XLIB.XCreateSimpleWindow(dpy, root, 0, 0, 16, 16, 0, 0, 0)
            probes.append(probe)
            XLIB.XMapWindow(dpy, probe)
            XLIB.XFlush(dpy)
            try:
                return wait_for(lambda: any(framed(w) for w in probes), 5,
                                "openbox to frame a window")
            except AssertionError:
                if time.monotonic() > deadline:
                    raise
    finally:
        for probe in probes:
            XLIB.XDestroyWindow(dpy, probe)
        XLIB.XCloseDisplay(dpy)


class Openbox:
    """openbox on the display, until the end of the class's tests."""

    def __init__(self, display):
        self.display = display
        self.proc = None

    def __enter__(self):
        env = dict(os.environ, DISPLAY=self.display.name)
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "window id" in xprop(self.display, "-root", "_NET_SUPPORTING_WM_CHECK"),
                 30, "openbox to take the display")
        wait_until_managing(self.display)
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


class Fullscreen:
    """The tests, run on a display without and with a window manager."""

    screen = DESKTOP
    window_manager = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.manager = Openbox(cls.display).__enter__() if cls.window_manager else None

    @classmethod
    def tearDownClass(cls):
        if cls.manager:
            cls.manager.__exit__(None, None, None)
        super().tearDownClass()

    def start(self, args=(), game_dir=None):
        d = game_dir or GameDir(BUILD_DIR)
        if not game_dir:
            self.addCleanup(d.cleanup)
        game = Game(d, self.display, args=args)
        self.addCleanup(game.kill)
        game.find_window()
        return game

    def quit(self, game):
        """Escape until the game has gone, then Escape let go: a window
        manager's focused window gets xdotool's keys through the server, and a
        key left down there would end the next game at once."""
        try:
            return game.quit_with_escape()
        finally:
            game.xdotool("keyup", "Escape")

    def fullscreen_state(self, game):
        return "_NET_WM_STATE_FULLSCREEN" in xprop(self.display, "-id", game.window, "_NET_WM_STATE")

    def covers_screen(self, game):
        g = game.geometry()
        covered = (g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]) == (0, 0) + DESKTOP
        return covered and (self.fullscreen_state(game) or not self.window_manager)

    def switch(self, game, keys, done, what):
        """Presses `keys` until `done()` holds. A key that reaches the window
        while it is still being mapped again after the last switch is lost;
        one the game has seen shows within seconds, long before the next try."""
        deadline = time.monotonic() + 60
        while True:
            game.xdotool("keydown", "--window", game.window, *keys)
            time.sleep(0.25)
            game.xdotool("keyup", "--window", game.window, *reversed(keys))
            try:
                return wait_for(done, 10, what)
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def to_fullscreen(self, game, keys=("F11",)):
        self.switch(game, keys, lambda: self.covers_screen(game), "the window to cover the screen")
        game.scale, game.origin = SCALE, ORIGIN

    def to_window(self, game, keys=("F11",)):
        self.switch(game, keys, lambda: game.window_size() == (SCALE * SCREEN_W, SCALE * SCREEN_H)
                    and not self.fullscreen_state(game), "the window at scale %d" % SCALE)
        game.scale, game.origin = SCALE, (0, 0)

    def wait_fullscreen(self, game):
        wait_for(lambda: self.covers_screen(game), 30, "the window to cover the screen")
        game.scale, game.origin = SCALE, ORIGIN

    def wait_windowed(self, game, scale=SCALE):
        wait_for(lambda: game.window_size() == (scale * SCREEN_W, scale * SCREEN_H)
                 and not self.fullscreen_state(game), 30, "the window at scale %d" % scale)
        game.scale, game.origin = scale, (0, 0)

    def border_is_black(self, game):
        """The black around the picture: a few rows above and below, and
        columns left and right of it, read from the whole window."""
        strips = [(0, 0, DESKTOP[0], ORIGIN[1]), (0, ORIGIN[1], ORIGIN[0], SCALE * SCREEN_H)]
        for left, top, width, height in strips:
            pic = self.display.grab(game.window, width, height, 4, left, top)
            if any(pic.pixel(x, y) != (0, 0, 0) for y in range(pic.height) for x in range(pic.width)):
                return False
        return True

    def test_f11_covers_the_screen_a_click_maps_to_the_game_and_f11_gives_the_window_back(self):
        game = self.start()
        game.wait_for_screen(menu_shown, 60, "the title menu")
        self.assertEqual(game.window_size(), (SCALE * SCREEN_W, SCALE * SCREEN_H))
        self.to_fullscreen(game)
        game.wait_for_screen(menu_shown, 30, "the menu, centred on the screen")
        self.assertTrue(self.border_is_black(game), "the border is not black")

        # The credits circle, at its place in the centred, doubled picture.
        game.point_at(*HOT_SPOTS["credits"])
        game.click_until(credits_shown, 30, "the credits, chosen by a click in fullscreen")
        game.wait_for_screen(menu_shown, 30, "the menu again after the credits")

        self.to_window(game)
        game.wait_for_screen(menu_shown, 30, "the menu in the window again")
        # And Alt+Enter, as on Windows.
        self.to_fullscreen(game, ("Alt_L", "Return"))
        self.to_window(game, ("Alt_L", "Return"))
        status, _, err = self.quit(game)
        self.assertEqual(status, 0, err)

    def test_play_goes_on_through_a_switch(self):
        game = self.start()
        game.wait_for_screen(menu_shown, 60, "the title menu")
        game.point_at(*HOT_SPOTS["play"])
        game.click_until(lambda pic: not menu_shown(pic), 30, "the level's intro")
        game.wait_for_screen(playing, 30, "play")
        self.to_fullscreen(game)
        # Not paused: the ship goes on round its pivot, frame after frame.
        first = game.wait_for_screen(playing, 30, "play in fullscreen")
        game.wait_for_screen(lambda pic: playing(pic) and pic.changed(first, (0, 40, SCREEN_W, SCREEN_H)),
                             10, "the ship moving on in fullscreen")
        self.to_window(game)
        second = game.wait_for_screen(playing, 30, "play in the window again")
        game.wait_for_screen(lambda pic: playing(pic) and pic.changed(second, (0, 40, SCREEN_W, SCREEN_H)),
                             10, "the ship moving on in the window")

    def test_a_switch_is_remembered_and_windowed_wins_for_one_run(self):
        d = GameDir(BUILD_DIR)
        self.addCleanup(d.cleanup)
        game = self.start(game_dir=d)
        game.wait_for_screen(menu_shown, 60, "the title menu")
        self.to_fullscreen(game)
        status, _, err = self.quit(game)
        self.assertEqual(status, 0, err)
        config = d.config_bytes().decode()
        self.assertTrue(config.startswith("[sound]\ndigi_card = 0\n"), config)
        self.assertIn("\n[Gyrovel]\n", config)
        self.assertIn("\nfullscreen = 1\n", config)

        game = self.start(game_dir=d)
        self.wait_fullscreen(game)
        game.wait_for_screen(menu_shown, 60, "the title menu, fullscreen from the start")
        self.quit(game)

        game = self.start(args=["--windowed"], game_dir=d)
        self.wait_windowed(game)
        game.wait_for_screen(menu_shown, 60, "the title menu in a window")
        self.quit(game)
        self.assertEqual(d.config_bytes().decode(), config, "an option is for one run only")


class WithoutAWindowManager(Fullscreen, WindowTest):
    window_manager = False


class UnderOpenbox(Fullscreen, WindowTest):
    window_manager = True


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

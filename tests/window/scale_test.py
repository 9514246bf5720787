"""The window at a whole-number scale of the game: the size chosen from the
screen's, the title, crisp enlarged pixels, and a click at a hot spot's
enlarged place. What the game shows is checked in its own 640x480
coordinates, one window pixel of each enlarged square (gamewindow.py)."""

import os
import subprocess
import sys
import unittest

from gamewindow import SCREEN_H, SCREEN_W, Display, Game, GameDir, WindowTest, menu_shown
from play_test import HOT_SPOTS, credits_shown

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())


def has_option(name):
    """True when the binary's --help names `name`. Without a display, a
    binary that has no command line fails at once instead."""
    result = subprocess.run([os.path.join(BUILD_DIR, "gyrovel"), "--help"], capture_output=True,
                            text=True, timeout=20, env={"PATH": "/usr/bin", "DISPLAY": ""})
    return name in result.stdout + result.stderr


def squares_not_one_colour(pic, scale):
    """The game pixels whose square of window pixels is not all one colour."""
    return [(x, y) for y in range(0, pic.height, scale) for x in range(0, pic.width, scale)
            if any(pic.pixel(x + i, y + j) != pic.pixel(x, y)
                   for j in range(scale) for i in range(scale))]


class AutomaticScale(unittest.TestCase):
    def test_the_window_is_the_largest_whole_scale_that_fits_the_screen(self):
        cases = [((1024, 768), (SCREEN_W, SCREEN_H)), ((1920, 1080), (2 * SCREEN_W, 2 * SCREEN_H)),
                 ((3840, 2160), (4 * SCREEN_W, 4 * SCREEN_H))]
        for screen, window in cases:
            with self.subTest(screen=screen), Display(*screen) as display:
                d = GameDir(BUILD_DIR)
                game = Game(d, display)
                try:
                    game.find_window()
                    self.assertEqual(game.window_size(), window)
                    self.assertEqual(game.title(), "Gyrovel")
                    game.wait_for_screen(menu_shown, 30, "the title menu, enlarged")
                finally:
                    game.kill()
                    d.cleanup()


class AtTwiceTheSize(WindowTest):
    screen = (1920, 1080)

    def start(self, args=()):
        d = GameDir(BUILD_DIR)
        self.addCleanup(d.cleanup)
        game = Game(d, self.display, args=args)
        self.addCleanup(game.kill)
        game.find_window()
        game.wait_for_screen(menu_shown, 30, "the title menu")
        return game

    def test_pixels_are_crisp_and_a_click_on_the_credits_circle_chooses_it(self):
        game = self.start()
        self.assertEqual(game.scale, 2)
        self.assertEqual(squares_not_one_colour(game.screenshot(whole=True), 2), [],
                         "the enlarged menu is blurred")
        # (230, 800) and its neighbours in the window: the credits circle's place, doubled.
        game.point_at(*HOT_SPOTS["credits"])
        game.click()
        game.wait_for_screen(credits_shown, 10, "the credits screen")

    @unittest.skipUnless(has_option("--scale"), "the command line has no --scale option yet")
    def test_scale_one_on_the_command_line_opens_the_games_own_size(self):
        game = self.start(args=["--scale", "1"])
        self.assertEqual(game.window_size(), (SCREEN_W, SCREEN_H))


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

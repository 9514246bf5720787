"""The real binary starting and stopping: orderly quits save the high score,
every failed start says what failed, exits non-zero and leaves the saved
high score alone."""

import os
import subprocess
import sys
import unittest

from gamewindow import Display, Game, GameDir, TEST_CONFIG, WindowTest

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
SAVED = TEST_CONFIG + "[Gyrovel]\nhiscore = 777\n"


class WithoutDisplay(unittest.TestCase):
    def test_no_display_fails_cleanly_and_keeps_the_config(self):
        d = GameDir(BUILD_DIR, config=SAVED)
        try:
            before = d.config_bytes()
            code, _, err = Game(d, display=None).wait_exit()
            self.assertNotEqual(code, 0)
            self.assertIn("cannot start the Allegro library", err)
            self.assertEqual(d.config_bytes(), before)
        finally:
            d.cleanup()


class InWindow(WindowTest):
    def run_failing(self, game_dir, expected):
        before = game_dir.config_bytes()
        code, _, err = Game(game_dir, self.display).wait_exit()
        self.assertNotEqual(code, 0, err)
        self.assertIn(expected, err)
        self.assertEqual(game_dir.config_bytes(), before, "a failed start touched the config")

    def escape_from_menu_saves(self, config, expected):
        d = GameDir(BUILD_DIR, config=config)
        try:
            g = Game(d, self.display)
            g.find_window()
            g.wait_for_menu()
            g.move_mouse(320, 200)
            code, _, err = g.quit_with_escape()
            self.assertEqual(code, 0, err)
            self.assertEqual(d.hiscore(), expected)
        finally:
            d.cleanup()

    def test_orderly_quit_writes_the_high_score(self):
        cases = [
            ("a config without the game's section", TEST_CONFIG, "0"),
            ("no config file at all: the first run", None, "0"),
            ("a saved score, read back and written again", SAVED, "777"),
        ]
        for what, config, expected in cases:
            with self.subTest(what):
                self.escape_from_menu_saves(config, expected)

    def test_missing_datafile(self):
        d = GameDir(BUILD_DIR, datafile=False, config=SAVED)
        try:
            self.run_failing(d, "cannot load gyrovel.dat")
        finally:
            d.cleanup()

    def test_datafile_with_too_few_objects(self):
        d = GameDir(BUILD_DIR, config=SAVED)
        try:
            # Drop the menu picture and the palette: 9 objects are left.
            for name in ("MENU_BMP", "PALETTE_BMP"):
                subprocess.run(["dat", "-n0", "-s1", "-d", d.file("gyrovel.dat"), name],
                               check=True, capture_output=True)
            self.run_failing(d, "holds 9 objects, the game needs 11")
        finally:
            d.cleanup()

    def test_datafile_with_an_object_of_the_wrong_type(self):
        d = GameDir(BUILD_DIR, config=SAVED)
        try:
            # A picture where the pickup sound belongs.
            assets = os.path.join(BUILD_DIR, "data", "assets")
            bad = d.file("gyrovel.dat")
            os.remove(bad)
            order = [("pointer.bmp", "BMP"), ("pointer.bmp", "BMP"), ("crash.wav", None),
                     ("rock.bmp", "BMP"), ("font.bmp", "FONT"), ("ship.bmp", "BMP"),
                     ("pickup.bmp", "BMP"), ("lap.wav", None), ("arrow.bmp", "BMP"),
                     ("menu.bmp", "BMP"), ("palette.bmp", "PAL")]
            for i, (name, kind) in enumerate(order):
                src = os.path.join(assets, name)
                # Same file name twice would replace the object: copy it aside.
                copy = d.file("o%02d_%s" % (i, name))
                subprocess.run(["cp", src, copy], check=True)
                cmd = ["dat", "-n0", "-a", bad, copy]
                if kind:
                    cmd[1:1] = ["-t", kind]
                subprocess.run(cmd, check=True, capture_output=True)
            self.run_failing(d, "object 0 should be the pickup sound")
        finally:
            d.cleanup()


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

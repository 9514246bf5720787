"""The real binary starting and stopping: orderly quits save the high score,
every failed start says what failed, exits non-zero and leaves the saved
high score alone."""

import os
import subprocess
import sys
import unittest

from gamewindow import OBJECTS, Display, Game, GameDir, TEST_CONFIG, WindowTest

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

    def test_a_silent_game_says_why_unless_silence_was_asked_for(self):
        # The library falls back to silence by itself when no device opens;
        # a device no system has stands for a machine without a sound card.
        no_device = "[sound]\nalsa_device = gyrovel-no-such-device\n"
        cases = [("no device could be opened", no_device, 1),
                 ("the player asked for no sound", TEST_CONFIG, 0)]
        for what, config, lines in cases:
            with self.subTest(what):
                d = GameDir(BUILD_DIR, config=config)
                try:
                    g = Game(d, self.display)
                    g.find_window()
                    g.wait_for_menu()
                    code, _, err = g.quit_with_escape()
                    self.assertEqual(code, 0, err)
                    said = [line for line in err.splitlines() if line.startswith("gyrovel:")]
                    self.assertEqual(len(said), lines, err)
                    for line in said:
                        self.assertRegex(line, r"^gyrovel: no sound device could be opened "
                                               r"\(.+\), playing without sound$")
                finally:
                    d.cleanup()

    def test_missing_datafile(self):
        d = GameDir(BUILD_DIR, datafile=False, config=SAVED)
        try:
            self.run_failing(d, "cannot load gyrovel.dat")
        finally:
            d.cleanup()

    def test_datafile_with_too_few_objects(self):
        d = GameDir(BUILD_DIR, config=SAVED)
        try:
            # Drop the last two objects.
            for o in OBJECTS[-2:]:
                subprocess.run(["dat", "-n0", "-s1", "-d", d.file("gyrovel.dat"), o["name"]],
                               check=True, capture_output=True)
            self.run_failing(d, "holds %d objects, the game needs %d"
                             % (len(OBJECTS) - 2, len(OBJECTS)))
        finally:
            d.cleanup()

    def test_datafile_with_an_object_of_the_wrong_type(self):
        d = GameDir(BUILD_DIR, config=SAVED)
        try:
            # A picture where the first object, a sound, belongs.
            assets = os.path.join(BUILD_DIR, "data", "assets")
            bad = d.file("gyrovel.dat")
            os.remove(bad)
            # dat takes a sound's type from its file; the others are named.
            order = [(o["file"], None if o["type"] == "SAMP" else o["type"].strip()) for o in OBJECTS]
            assert order[0][1] is None, "the first object is no longer a sound"
            order[0] = next(entry for entry in order if entry[1] == "BMP")
            for i, (name, kind) in enumerate(order):
                src = os.path.join(assets, name)
                # Same file name twice would replace the object: copy it aside.
                copy = d.file("o%02d_%s" % (i, name))
                subprocess.run(["cp", src, copy], check=True)
                cmd = ["dat", "-n0", "-a", bad, copy]
                if kind:
                    cmd[1:1] = ["-t", kind]
                subprocess.run(cmd, check=True, capture_output=True)
            self.run_failing(d, "object 0 should be the %s" % OBJECTS[0]["what"])
        finally:
            d.cleanup()


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

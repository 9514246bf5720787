"""How a run of the real binary ends, and what the configuration file holds
after it: SIGTERM, SIGINT and SIGHUP quit through the orderly shut-down from
the menu and from play; a game's end saves the high score at once, so a hard
kill later loses nothing; a configuration that cannot be written says so and
the game still quits. Whatever happens, every byte of the file but the high
score's own line stays as it was."""

import os
import shutil
import signal
import subprocess
import sys
import unittest

from gamewindow import (HOT_SPOTS, ORANGE, Display, Game, GameDir, GameFont, WindowTest, top_line,
                        with_wide_pickup)
from replay_test import replay_shown

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
FONT = GameFont(os.path.join(BUILD_DIR, "data", "assets", "font.bmp"))
PLAY = HOT_SPOTS["play"]
# A game of the pilot's, recorded with the build's own datafile.
GOLDEN_REPLAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "replays",
                             "pilot-60fps-levels-1-12.gvr")

# A hand-edited file: CRLF line ends, a comment, spacing the library would
# not write, a byte that is not UTF-8, and the silent sound driver.
ODD_CONFIG = (b"; my settings\r\n[sound]\r\ndigi_card=0   \r\n[other]\r\nname = caf\xe9\r\n")
SAVED_ZERO = ODD_CONFIG + b"\r\n[Gyrovel]\r\nhiscore = 0\r\n"


def odd_game_dir():
    d = GameDir(BUILD_DIR, config=None)
    with open(d.config_path, "wb") as f:
        f.write(ODD_CONFIG)
    return d


class Quitting(WindowTest):
    def start(self, game_dir):
        self.addCleanup(game_dir.cleanup)
        game = Game(game_dir, self.display)
        self.addCleanup(game.kill)
        game.find_window()
        game.wait_for_menu()
        return game

    def assert_orderly(self, code, err, expected_code):
        self.assertEqual(code, expected_code, err)
        # The library's own handler would have printed this and aborted.
        self.assertNotIn("Shutting down Allegro", err)

    def test_a_signal_in_the_menu_quits_and_saves(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                d = odd_game_dir()
                game = self.start(d)
                game.proc.send_signal(sig)
                code, _, err = game.wait_exit(timeout=30)
                self.assert_orderly(code, err, 128 + sig)
                self.assertEqual(d.config_bytes(), SAVED_ZERO)

    def test_a_signal_in_play_saves_the_score(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                d = odd_game_dir()
                with_wide_pickup(d)
                game = self.start(d)
                game.point_at(*PLAY)
                game.click()
                game.wait_for_screen(lambda p: p.shows_text(FONT, "Score: 10", 0, 0, ORANGE), 60,
                                     "the first pickup taken")
                game.proc.send_signal(sig)
                code, _, err = game.wait_exit(timeout=30)
                self.assert_orderly(code, err, 128 + sig)
                saved = d.config_bytes()
                head = ODD_CONFIG + b"\r\n[Gyrovel]\r\nhiscore = "
                self.assertTrue(saved.startswith(head) and saved.endswith(b"\r\n"), saved)
                self.assertGreaterEqual(int(saved[len(head):-2]), 10)

    def start_on_a_display_of_its_own(self, game_dir):
        display = Display().__enter__()
        self.addCleanup(display.__exit__)
        game = Game(game_dir, display)
        self.addCleanup(game.kill)
        self.addCleanup(game_dir.cleanup)
        game.find_window()
        return game

    def lose_the_display(self, game):
        """Ends the X server under the game (a crash, or a logout that drops
        the display before any signal): one line says why the game ended,
        and the status is 1."""
        game.display.proc.kill()
        game.display.proc.wait()
        # This process's own connection is gone too: closing it would end the
        # test run through Xlib's own handler.
        game.display.xlib = None
        code, _, err = game.wait_exit(timeout=60)
        self.assertEqual(code, 1, err)
        self.assertRegex(err, r"^gyrovel: lost the connection to the X display [^\n]*\n$")

    def test_a_lost_display_saves_the_game_in_progress(self):
        d = odd_game_dir()
        with_wide_pickup(d)
        game = self.start_on_a_display_of_its_own(d)
        game.wait_for_menu()
        game.point_at(*PLAY)
        game.click()
        game.wait_for_screen(lambda p: p.shows_text(FONT, "Score: 10", 0, 0, ORANGE), 60,
                             "the first pickup taken")
        # The score on screen is saved, even where the display goes in the
        # wait after that frame, before the high score has caught up.
        self.lose_the_display(game)
        saved = d.config_bytes()
        head = ODD_CONFIG + b"\r\n[Gyrovel]\r\nhiscore = "
        self.assertTrue(saved.startswith(head) and saved.endswith(b"\r\n"), saved)
        self.assertGreaterEqual(int(saved[len(head):-2]), 10)

    def test_a_lost_display_in_a_replay_keeps_the_players_record(self):
        # A recording of a game better than the player's own, watched: its
        # scores raise the high score on screen, but the player's record is
        # theirs, and the display's loss saves nothing of the replay's.
        d = odd_game_dir()
        # As the last game, which R on the title menu plays.
        folder = os.path.join(d.home, ".local", "share", "gyrovel")
        os.makedirs(folder)
        shutil.copy(GOLDEN_REPLAY, os.path.join(folder, "last.gvr"))
        game = self.start_on_a_display_of_its_own(d)
        game.wait_for_menu()
        game.key_until("r", replay_shown, 60, '"Replay" after R on the menu')
        hi_x, hi_y, hi_ink = top_line("Hi")
        game.wait_for_screen(lambda p: p.shows_text(FONT, "Hi:", hi_x, hi_y, hi_ink)
                             and not p.shows_text(FONT, "Hi: 0", hi_x, hi_y, hi_ink), 60,
                             "the replay's first pickup")
        self.lose_the_display(game)
        self.assertEqual(d.config_bytes(), ODD_CONFIG)

    def test_the_end_of_a_game_saves_before_the_quit(self):
        d = odd_game_dir()
        game = self.start(d)
        game.point_at(*PLAY)
        game.click()
        # A click cuts the intro short; Escape in play ends the game.
        game.wait_for_screen(lambda p: p.shows_text(FONT, "Level 1. Collect one", 320, 240,
                                                    centred=True), 20, "the level's intro")
        game.click()
        game.wait_for_screen(lambda p: p.shows_text(FONT, "Lives: 3", 300, 0), 20, "play")
        game.press("Escape")
        game.wait_for_menu()
        self.assertEqual(d.config_bytes(), SAVED_ZERO, "the game's end saved nothing")
        # Nothing of the shut-down runs now, and nothing is lost.
        game.kill()
        self.assertEqual(d.config_bytes(), SAVED_ZERO)

    def test_a_configuration_that_cannot_be_written_says_so(self):
        def fifo(path):
            os.mkfifo(path)

        def folder(path):
            os.mkdir(path)

        cases = [(fifo, "it is a FIFO, not a regular file"),
                 (folder, "it is a directory, not a regular file")]
        for make, reason in cases:
            with self.subTest(make.__name__):
                d = GameDir(BUILD_DIR, config=None)
                make(d.config_path)
                before = os.lstat(d.config_path)
                game = self.start(d)
                game.press("Escape")
                code, _, err = game.wait_exit(timeout=30)
                self.assertEqual(code, 0, err)
                self.assertIn("gyrovel: cannot save the high score to %s: %s"
                              % (d.config_path, reason), err)
                after = os.lstat(d.config_path)
                self.assertEqual((after.st_mode, after.st_ino, after.st_mtime_ns),
                                 (before.st_mode, before.st_ino, before.st_mtime_ns))

    def test_a_read_only_configuration_moves_the_section_to_the_players_own_file(self):
        # As in an installed game, whose folder nobody may write: the record
        # and the settings left in the library's file are carried over, and
        # that file stays as it was.
        left = ODD_CONFIG + b"[Gyrovel]\r\nhiscore = 777\r\n"
        for read_only in ("file", "folder"):
            with self.subTest(read_only):
                d = GameDir(BUILD_DIR, config=None)
                with open(d.config_path, "wb") as f:
                    f.write(left)
                os.chmod(d.config_path, 0o444)
                os.makedirs(d.home)
                if read_only == "folder":
                    os.chmod(d.path, 0o555)
                game = self.start(d)
                game.wait_for_screen(lambda p: p.shows_text(FONT, "Hi: 777", *top_line("Hi")[:2],
                                                            ORANGE), 60, "Hi: 777 on the menu")
                game.press("Escape")
                code, _, err = game.wait_exit(timeout=30)
                os.chmod(d.path, 0o755)
                self.assertEqual(code, 0, err)
                self.assertNotIn("cannot save", err)
                self.assertEqual(d.config_bytes(), left)
                with open(d.user_config_path, "rb") as f:
                    self.assertIn(b"[Gyrovel]", f.read())
                    f.seek(0)
                    self.assertRegex(f.read(), rb"hiscore = 777")


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

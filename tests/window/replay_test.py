"""A game played in the real window is kept as last.gvr (and best.gvr) in
the per-user data folder; it verifies without a window, plays back in the
window with "Replay" at the foot and quits at its end, and R on the title
menu plays it and comes back. Watching changes no file.

Every wait is on what the window shows, with generous deadlines."""

import os
import struct
import subprocess
import unittest

from gamewindow import (CENTRE, FACTS, ORANGE, REPLAY_SCORE_AT, Game, GameDir, GameFont,
                        WindowTest, menu_shown, top_line)

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
FONT = GameFont(os.path.join(BUILD_DIR, "data", "assets", "font.bmp"))
FOOT = tuple(FACTS["foot_label"])
PLAY = next((s["x"], s["y"]) for s in FACTS["hot_spots"] if s["label"] == "Play")


def replay_shown(pic):
    return pic.shows_text(FONT, "Replay", *FOOT, centred=True)


def intro_shown(pic):
    return pic.shows_text(FONT, "Level 1. Collect one", *CENTRE, centred=True)


def lives_shown(pic):
    x, y, ink = top_line("Lives")
    return pic.shows_text(FONT, "Lives: 3", x, y, ink)


def menu_not_replay(pic):
    return menu_shown(pic) and not replay_shown(pic)


class Replays(WindowTest):
    def setUp(self):
        self.dir = GameDir(BUILD_DIR)
        self.addCleanup(self.dir.cleanup)
        self.data = os.path.join(self.dir.path, "data")
        self.env = {"XDG_DATA_HOME": self.data}
        self.folder = os.path.join(self.data, "gyrovel")

    def start(self, *args):
        game = Game(self.dir, self.display, extra_env=self.env, args=args)
        self.addCleanup(game.kill)
        game.find_window()
        return game

    def folder_state(self):
        return {name: open(os.path.join(self.folder, name), "rb").read()
                for name in sorted(os.listdir(self.folder))}

    def test_a_game_in_the_window_is_kept_verified_and_watched(self):
        # A short game: the intro cut short, a few frames of play, Escape.
        game = self.start()
        game.wait_for_menu()
        game.point_at(*PLAY)
        game.click_until(intro_shown, 30, "the intro of level 1")
        game.click_until(lives_shown, 30, "the first frame of play")
        # Escape held on into the menu would quit the game: let go once play stops.
        game.key_until("Escape", lambda pic: not lives_shown(pic), 30, "the end of play")
        game.wait_for_screen(menu_not_replay, 30, "the menu after Escape")
        status, _, err = game.quit_with_escape()
        self.assertEqual(status, 0, err)
        kept = self.folder_state()
        self.assertEqual(sorted(kept), ["best.gvr", "last.gvr"])
        self.assertEqual(kept["best.gvr"], kept["last.gvr"])
        recorded_score = struct.unpack_from("<i", kept["last.gvr"], REPLAY_SCORE_AT)[0]

        # Verified without a display.
        env = dict(os.environ, XDG_DATA_HOME=self.data)
        env.pop("DISPLAY", None)
        run = subprocess.run(["./gyrovel", "--verify-replay", os.path.join(self.folder, "last.gvr")],
                             cwd=self.dir.path, env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        # Not a terminal: no line of progress, however long it took.
        self.assertEqual(run.stderr, "")
        self.assertIn("score %d," % recorded_score, run.stdout)
        self.assertIn("as recorded", run.stdout)

        # Watched in the window: "Replay" at the foot, and it quits by itself.
        config = self.dir.config_bytes()
        game = self.start("--replay", os.path.join(self.folder, "last.gvr"))
        game.wait_for_screen(replay_shown, 60, '"Replay" at the foot')
        status, _, err = game.wait_exit(120)
        self.assertEqual(status, 0, err)
        self.assertEqual(self.folder_state(), kept)
        self.assertEqual(self.dir.config_bytes(), config)

        # R on the title menu plays it, and Escape brings the menu back.
        game = self.start()
        game.wait_for_menu()
        game.key_until("r", replay_shown, 60, '"Replay" after R on the menu')
        game.key_until("Escape", menu_not_replay, 60, "the menu after Escape in the replay")
        status, _, err = game.quit_with_escape()
        self.assertEqual(status, 0, err)
        self.assertEqual(self.folder_state(), kept)

    def test_a_damaged_replay_is_refused_in_one_line(self):
        path = os.path.join(self.dir.path, "damaged.gvr")
        with open(path, "wb") as f:
            f.write(b"GYRV" + bytes(20))
        game = Game(self.dir, self.display, extra_env=self.env, args=("--replay", path))
        self.addCleanup(game.kill)
        status, _, err = game.wait_exit(60)
        self.assertEqual(status, 1)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn("cut short", err)


if __name__ == "__main__":
    unittest.main()

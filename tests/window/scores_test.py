"""The table of best games with the real binary: games played in the window
(with a pickup as wide as the screen, so the score goes up by itself) enter
it; --scores prints it without a display and --scores --verify plays each
game again; H on the title menu shows it, a game's number watches that game
and the table comes back after it, and any other key goes back to the menu.
Watching changes no file.

Every wait is on what the window shows, with generous deadlines."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from gamewindow import (CENTRE, FACTS, ORANGE, TEST_CONFIG, WHITE, Game, GameDir, GameFont,
                        WindowTest, menu_shown, top_line, with_wide_pickup)

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
FONT = GameFont(os.path.join(BUILD_DIR, "data", "assets", "font.bmp"))
FOOT = tuple(FACTS["foot_label"])
PLAY = next((s["x"], s["y"]) for s in FACTS["hot_spots"] if s["label"] == "Play")
TABLE = FACTS["scores"]
SCORE_COLUMN = next(c for c in TABLE["columns"] if c["head"] == "Score")
ROW = re.compile(r"^ ?(\d+) +(\d+) +(\d+) (\d{4}-\d\d-\d\d) (\d\d:\d\d) +(\d+:\d\d)( \S+)?$")


def table_shown(pic):
    return pic.shows_text(FONT, TABLE["title"], CENTRE[0], TABLE["title_y"], ORANGE, centred=True)


def row_score_shown(pic, row, score):
    text = str(score)
    x = SCORE_COLUMN["x"] - FONT.width(text)
    return pic.shows_text(FONT, text, x, TABLE["first_row_y"] + row * TABLE["row_step"], WHITE)


def replay_shown(pic):
    return pic.shows_text(FONT, "Replay", *FOOT, centred=True)


def intro_shown(pic):
    return pic.shows_text(FONT, "Level 1. Collect one", *CENTRE, centred=True)


def lives_shown(pic):
    """A frame of play: the top line counts the lives left."""
    x, y, ink = top_line("Lives")
    return any(pic.shows_text(FONT, "Lives: %d" % n, x, y, ink) for n in range(4))


def scored(pic):
    """A frame of play whose score is no longer 0: a pickup was taken."""
    x, y, ink = top_line("Score")
    return lives_shown(pic) and not pic.shows_text(FONT, "Score: 0", x, y, ink)


def play_and_escape(game, test, what, after=menu_shown, after_what="the menu"):
    """One game from the title menu, played until `test(picture)` holds and
    ended with Escape, until what follows it, `after(picture)`, shows."""
    game.point_at(*PLAY)
    game.click_until(intro_shown, 30, "the intro of level 1")
    game.click_until(lives_shown, 30, "the first frame of play")
    game.wait_for_screen(test, 90, what)
    # Escape held on into the menu would quit the game: let go once play
    # stops. Pressed as a level ended, it ends nothing: again in the next.
    for _ in range(10):
        game.key_until("Escape", lambda pic: not lives_shown(pic), 30, "the end of play")
        pic = game.wait_for_screen(lambda p: lives_shown(p) or after(p), 60,
                                   "play or " + after_what)
        if not lives_shown(pic):
            return pic
    raise AssertionError("Escape did not end the game")


class Scores(WindowTest):
    def setUp(self):
        self.dir = GameDir(BUILD_DIR)
        self.addCleanup(self.dir.cleanup)
        with_wide_pickup(self.dir)
        self.data = os.path.join(self.dir.path, "data")
        self.folder = os.path.join(self.data, "gyrovel")

    def start(self):
        game = Game(self.dir, self.display, extra_env={"XDG_DATA_HOME": self.data})
        self.addCleanup(game.kill)
        game.find_window()
        game.wait_for_menu()
        return game

    def scores(self, *args):
        env = dict(os.environ, XDG_DATA_HOME=self.data, ALLEGRO=self.dir.path,
                   HOME=self.dir.home)
        env.pop("DISPLAY", None)
        return subprocess.run(["./gyrovel", "--scores"] + list(args), cwd=self.dir.path, env=env,
                              capture_output=True, text=True, timeout=300)

    def play_until(self, game, test, what):
        play_and_escape(game, test, what)

    def folder_state(self):
        return {name: open(os.path.join(self.folder, name), "rb").read()
                for name in sorted(os.listdir(self.folder))}

    def test_games_enter_the_table_which_h_shows_and_a_number_watches(self):
        run = self.scores()
        self.assertEqual((run.returncode, run.stdout), (0, "No games on the table yet.\n"),
                         run.stderr)

        game = self.start()
        self.play_until(game, scored, "a pickup taken")
        self.play_until(game, scored, "a pickup taken in the second game")
        status, _, err = game.quit_with_escape()
        self.assertEqual(status, 0, err)

        run = self.scores()
        self.assertEqual(run.returncode, 0, run.stderr)
        rows = [ROW.match(line) for line in run.stdout.splitlines()]
        self.assertEqual(len(rows), 2, run.stdout)
        self.assertTrue(all(rows), run.stdout)
        scores = [int(r.group(2)) for r in rows]
        self.assertEqual([r.group(1) for r in rows], ["1", "2"])
        self.assertGreaterEqual(scores[0], scores[1])
        self.assertGreater(scores[1], 0)
        kept = self.folder_state()
        self.assertEqual(len([n for n in kept if n.startswith("game-")]), 2, sorted(kept))

        # H shows the table, the best first; 2 watches the second game, and
        # the table comes back after it; space goes back to the menu.
        game = self.start()
        started = time.monotonic()
        pic = game.key_until("h", table_shown, 60, "the table after H")
        shown_after = time.monotonic() - started
        pic = game.wait_for_screen(lambda p: row_score_shown(p, 0, scores[0])
                                   and row_score_shown(p, 1, scores[1]), 30, "both rows")
        game.key_until("2", replay_shown, 60, '"Replay" after 2 on the table')
        game.wait_for_screen(table_shown, 120, "the table after the replay")
        game.key_until("space", lambda p: not table_shown(p) and menu_shown(p), 60,
                       "the menu after a key on the table")
        status, _, err = game.quit_with_escape()
        self.assertEqual(status, 0, err)
        self.assertEqual(self.folder_state(), kept)
        print("\nthe table showed %.2f s after H went down" % shown_after)

        run = self.scores("--verify")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual([line.split()[-1] for line in run.stdout.splitlines()],
                         ["verified", "verified"], run.stdout)


class RecordOfThisCopy(unittest.TestCase):
    """--scores shows the record of this copy's allegro.cfg, beside it, and
    never one of the folder it is started in."""

    def test_scores_started_elsewhere_shows_this_copys_record(self):
        d = GameDir(BUILD_DIR, config=TEST_CONFIG + "[Gyrovel]\nhiscore = 7\n")
        self.addCleanup(d.cleanup)
        elsewhere = tempfile.mkdtemp(prefix="gyrovel-elsewhere-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        with open(os.path.join(elsewhere, "allegro.cfg"), "w") as f:
            f.write("[Gyrovel]\nhiscore = 99999\n")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(d.path, "data"), HOME=d.home)
        for name in ("DISPLAY", "ALLEGRO", "XDG_CONFIG_HOME"):
            env.pop(name, None)
        run = subprocess.run([d.file("gyrovel"), "--scores"], cwd=elsewhere, env=env,
                             capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        rows = [line.split() for line in run.stdout.splitlines()]
        self.assertEqual([row[:2] for row in rows], [["1", "7"]], run.stdout)


if __name__ == "__main__":
    unittest.main()

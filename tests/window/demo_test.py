"""The title menu left alone in a real window: after some 20 s the game plays
itself, marked "Demo"; a move of the mouse brings the menu back, and so does
Escape, which does not quit. The player's high score is as it was, on the
menu and in the file written at the quit.

Every wait is on what the window shows, with generous deadlines: the game
may run paced or unpaced, on a busy machine.
"""

import os
import sys
import time
import unittest

from gamewindow import (FACTS, ORANGE, SCREEN_H, SCREEN_W, TEST_CONFIG, Game, GameDir, GameFont,
                        WindowTest, menu_shown)

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
FONT = GameFont(os.path.join(BUILD_DIR, "data", "assets", "font.bmp"))

SAVED = TEST_CONFIG + "[Gyrovel]\nhiscore = 1234\n"
DEMO_LABEL = tuple(FACTS["foot_label"])  # "Demo" centred at the foot of the screen
IDLE = 20                # s on the menu before a demo
PLAY_AREA = (0, 20, SCREEN_W, SCREEN_H - 40)  # below the top line, above the label


def demo_shown(pic):
    return pic.shows_text(FONT, "Demo", *DEMO_LABEL, centred=True) and not menu_shown(pic)


def demo_playing(pic):
    """A demo's frame of play: the label, and the ship (the one blue thing)."""
    ship = pic.where(PLAY_AREA, lambda p: p[2] > 100 and p[2] >= p[0] + 15 and p[2] >= p[1])
    return demo_shown(pic) and len(ship) >= 60


def player_scores_shown(pic):
    return (pic.shows_text(FONT, "Score: 0", 0, 0, ORANGE)
            and pic.shows_text(FONT, "Hi: 1234", 530, 0, ORANGE))


class Demo(WindowTest):
    def wait_for_demo(self, game):
        left = time.monotonic()
        game.wait_for_screen(demo_shown, IDLE + 60, '"Demo" after the menu was left alone')
        self.assertGreater(time.monotonic() - left, IDLE - 2, "the demo came before the idle time")
        # The game plays: frames with the ship in them, and later ones that differ.
        first = game.wait_for_screen(demo_playing, 20, "a frame of the demo's play")
        game.wait_for_screen(lambda pic: demo_playing(pic) and len(pic.changed(first, PLAY_AREA)) > 100,
                             20, "the demo's frames to change")

    def test_left_alone_the_menu_plays_a_demo_that_gives_way_to_the_player(self):
        game_dir = GameDir(BUILD_DIR, config=SAVED)
        self.addCleanup(game_dir.cleanup)
        game = Game(game_dir, self.display)
        self.addCleanup(game.kill)
        game.find_window()
        game.wait_for_screen(menu_shown, 20, "the title menu")
        game.point_at(600, 200)  # clear of the hot spots, then left alone

        self.wait_for_demo(game)
        game.move_mouse(500, 120)
        pic = game.wait_for_screen(menu_shown, 10, "the menu after a move of the mouse")
        self.assertTrue(player_scores_shown(pic), "the menu does not show the player's scores")

        # Escape ends the next demo as well, and the menu stays: a held
        # Escape that quit would have quit before the key was let go. It goes
        # down at once after a look that showed the demo, and stays down until
        # the menu shows: a demo that ends on its own meanwhile (a busy
        # machine plays it slowly and looks late) gives way to the menu with
        # Escape still held from the demo, which does not quit either.
        self.wait_for_demo(game)
        game.key_until("Escape", menu_shown, 30, "the menu after Escape in a demo")
        self.assertIsNone(game.proc.poll(), "Escape in a demo quit the game")

        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        self.assertEqual(game_dir.hiscore(), "1234")
        self.assertFalse(os.path.exists(game_dir.file("shot.bmp")))


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

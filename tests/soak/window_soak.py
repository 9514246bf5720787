"""Minutes of the real binary in a real window under Xvfb, played by random
xdotool input from a fixed seed: clicks anywhere, pointer moves, F1 held and
Escape tapped during play. The run must end cleanly on Escape with the high
score written back as a number, and the program's memory must not grow
between the first minute and the end. Prints the peak memory it used.

GYROVEL_WINDOW_SOAK_SECONDS sets the length (default 180)."""

import os
import random
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from gamewindow import (HOT_SPOTS, SCREEN_H, SCREEN_W, Display, Game, GameDir,  # noqa: E402
                        TEST_CONFIG, near, top_line, wait_for)
from play_test import FONT, shows_top_line  # noqa: E402

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
SECONDS = float(os.environ.get("GYROVEL_WINDOW_SOAK_SECONDS", "180"))
WARM_UP = min(60.0, SECONDS / 3)  # s before the memory baseline
# Resident memory may move by a few pages (the X connection's buffers, the
# library's event queue); a leak in a loop that runs hundreds of frames a
# second grows far past this within minutes.
RSS_SLACK_KIB = 512
PLAY_BUTTON = HOT_SPOTS["play"]
CREDITS_BUTTON = HOT_SPOTS["credits"]
QUIT_BUTTON = HOT_SPOTS["quit"]
QUIT_KEEP_OFF = 45  # px: random clicks stay this far from the quit hot spot


def status(pid):
    """VmRSS and VmHWM of the process, in KiB."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            m = re.match(r"(VmRSS|VmHWM):\s+(\d+) kB", line)
            if m:
                values[m.group(1)] = int(m.group(2))
    return values["VmRSS"], values["VmHWM"]


class Screens:
    """Tells the title menu from the other screens, from screenshots: it is
    the only screen with the picture's lettering."""

    def __init__(self, menu_shot):
        self.reference = menu_shot
        self.points = [(x, y) for y in range(80, 170, 3) for x in range(100, 540, 5)
                       if sum(menu_shot.pixel(x, y)) > 400][:80]
        assert len(self.points) >= 20, "no lettering found on the title menu"

    def is_menu(self, shot):
        same = sum(1 for (x, y) in self.points
                   if all(abs(a - b) <= 8 for a, b in zip(shot.pixel(x, y), self.reference.pixel(x, y))))
        return same >= 0.7 * len(self.points)


def in_play_with_a_life_to_spare(shot):
    """A frame of play (the only frames that draw the lives) whose attempt is
    not the last. From there no ending reaches the title menu without a pause
    of seconds first, so an Escape sent now lands in the game, never on the
    menu, where it would quit. A screenshot shows a frame the game may have
    left already: any other frame may be a game's last, one a click has
    just cut short or one still shown while the game saves its files."""
    return any(shows_top_line(shot, "Lives: %d" % n) for n in range(1, 10))


def lives_gone(shot):
    """Most of the lives' label missing from the top line: the game has left
    its frames of play. A spark of the trail may cover a little of it."""
    x, y, ink = top_line("Lives")
    label = FONT.ink("Lives:")
    lit = max(sum(1 for px, py in label if near(shot.pixel(x + ox + px, y + oy + py), ink))
              for ox in range(-2, 3) for oy in range(0, 3))
    return lit < 0.5 * len(label)


class WindowSoak(unittest.TestCase):
    def test_minutes_of_random_input_end_cleanly_with_flat_memory(self):
        rng = random.Random(20261215)
        with Display() as display:
            d = GameDir(BUILD_DIR, config=TEST_CONFIG + "[Gyrovel]\nhiscore = 5\n")
            game = None
            try:
                game = Game(d, display)
                game.find_window()
                pid = game.proc.pid
                # The first screen is the title menu: its picture is the reference.
                game.wait_for_menu()
                game.move_mouse(10, 470)
                screens = Screens(game.screenshot())

                start = time.monotonic()
                baseline = None
                samples = []
                counts = {"menu choices": 0, "clicks": 0, "escapes": 0, "screenshots": 0, "moves": 0}
                while time.monotonic() - start < SECONDS:
                    if game.proc.poll() is not None:
                        self.fail("the game ended by itself: %s" % game.proc.stderr.read().decode())
                    elapsed = time.monotonic() - start
                    rss, _ = status(pid)
                    samples.append((elapsed, rss))
                    if baseline is None and elapsed >= WARM_UP:
                        baseline = rss

                    shot = game.screenshot()
                    r = rng.random()
                    if screens.is_menu(shot):
                        # A random click seldom lands on a hot spot: choose one.
                        game.move_mouse(*(PLAY_BUTTON if r < 0.8 else CREDITS_BUTTON))
                        game.click()
                        counts["menu choices"] += 1
                    elif r < 0.55:
                        x, y = rng.randrange(SCREEN_W), rng.randrange(SCREEN_H)
                        if abs(x - QUIT_BUTTON[0]) < QUIT_KEEP_OFF and abs(y - QUIT_BUTTON[1]) < QUIT_KEEP_OFF:
                            continue
                        game.move_mouse(x, y)
                        game.click(hold=rng.choice([0.05, 0.15, 0.3]))
                        counts["clicks"] += 1
                    elif r < 0.80:
                        game.move_mouse(rng.randrange(SCREEN_W), rng.randrange(SCREEN_H))
                        counts["moves"] += 1
                    elif r < 0.93:
                        game.press("F1", hold=rng.choice([0.1, 0.3]))
                        counts["screenshots"] += 1
                    elif in_play_with_a_life_to_spare(shot):
                        # Escape ends a game, but would quit the menu: a tap,
                        # and nothing more until the game has left its play,
                        # so that no second one lands on the menu.
                        game.xdotool("key", "--window", game.window, "Escape")
                        game.wait_for_screen(lives_gone, 60, "the game's end after Escape")
                        counts["escapes"] += 1
                    time.sleep(rng.uniform(0.05, 0.6))

                rss_end, peak = status(pid)
                # Escape until the game has gone: a game in play ends, the menu quits.
                code, _, err = game.quit_with_escape(timeout=90)
                self.assertEqual(code, 0, err)
                self.assertRegex(d.hiscore() or "", r"^\d+$")
                print("window soak: %.0f s, %s; resident %d KiB after %.0f s, %d KiB at the end, "
                      "peak %d KiB; high score saved %s"
                      % (SECONDS, counts, baseline, WARM_UP, rss_end, peak, d.hiscore()))
                self.assertIsNotNone(baseline)
                self.assertLessEqual(rss_end - baseline, RSS_SLACK_KIB,
                                     "resident memory grew: %s" % samples[-10:])
                self.assertGreater(counts["escapes"], 0)
            finally:
                if game:
                    game.kill()
                d.cleanup()


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

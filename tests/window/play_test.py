"""A player's sessions with the real binary in a real window: the title menu
and its sparkle, the credits screen, a game of level 1 with a click, the F1
screenshot and Escape, and the window's close button.

What the window shows is checked through screenshots, at the pixels where
the art and the text must be: the menu's circles around the hot spots, the
texts in the game's own font (read from the glyph grid that gyrovel.dat is
packed from), the ship's blue against its fire-coloured trail. A failed
start (no datafile, a broken datafile, no display) is startup_test.py's.
"""

import math
import os
import sys
import time
import unittest

from gamewindow import (CENTRE, FACTS, HOT_RADIUS, HOT_SPOTS, SCREEN_H, SCREEN_W, WHITE,
                        Display, Game, GameDir, GameFont, Picture, near, top_line, wait_for,
                        WindowTest)

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
FONT = GameFont(os.path.join(BUILD_DIR, "data", "assets", "font.bmp"))

CLEAR_OF_HOT_SPOTS = (600, 200)  # a menu point far from all three
# The ship's first orbit: round the centre, from its start above it.
START_RADIUS = math.dist(CENTRE, FACTS["ship_start"])
PIVOT_SHIFT = 40         # px: how far the test's click moves the pivot
WHOLE_SCREEN = (0, 0, SCREEN_W, SCREEN_H)
BELOW_TOP_LINE = (0, FACTS["top_line_height"], SCREEN_W, SCREEN_H)


def shows_top_line(pic, text):
    """`text` ("Score: 0", "Lives: 3"...) in its slot and colour on the top line."""
    x, y, ink = top_line(text.split(":")[0])
    return pic.shows_text(FONT, text, x, y, ink)


def is_ring(p):
    return p[0] > 200 and p[1] > 90


def is_fire(p):
    return p[0] >= p[2] + 40 and p[0] >= p[1]


def is_ship(p):
    return p[2] > 100 and p[2] >= p[0] + 15 and p[2] >= p[1]


def is_gem(p):
    return p[1] > p[0] + 40 and p[1] > p[2] + 20


def centroid(points):
    if not points:
        return None
    return (sum(x for x, _ in points) / len(points), sum(y for _, y in points) / len(points))


def menu_shown(pic):
    """The menu's background: a bright circle drawn round each hot spot, all
    the way round, and a picture over the whole screen rather than black."""
    for cx, cy in HOT_SPOTS.values():
        for step in range(16):
            a = step * math.pi / 8
            ray = [pic.pixel(int(cx + r * math.cos(a)), int(cy + r * math.sin(a)))
                   for r in range(HOT_RADIUS - 8, HOT_RADIUS + 8)]
            if not any(is_ring(p) for p in ray):
                return False
    sample = [pic.pixel(x, y) for y in range(0, SCREEN_H, 8) for x in range(0, SCREEN_W, 8)]
    return sum(1 for p in sample if p != (0, 0, 0)) > 0.5 * len(sample)


def credits_shown(pic):
    # Drawn on a cleared screen: the menu's circles are gone.
    return (pic.shows_text(FONT, "Made with Allegro", *CENTRE, centred=True)
            and all(pic.pixel(x, y + HOT_RADIUS - 2) == (0, 0, 0) for x, y in HOT_SPOTS.values()))


def intro_shown(pic):
    return (pic.shows_text(FONT, "Level 1. Collect one", *CENTRE, centred=True)
            and shows_top_line(pic, "Score: 0"))


def playing(pic):
    return (shows_top_line(pic, "Lives: 3")
            and not pic.where((200, 236, 440, 256), lambda p: near(p, WHITE)))


def ship_centre(pic):
    """The ship's centre, or None when it is not wholly on the screen (an
    edge arrow instead, or hidden under the top line)."""
    points = pic.where(BELOW_TOP_LINE, is_ship)
    c = centroid(points)
    if len(points) < 60 or not (20 <= c[0] <= 620 and 28 <= c[1] <= 460):
        return None
    return c


def gem_centre(pic):
    return centroid(pic.where(BELOW_TOP_LINE, is_gem))


def sparkle_round(pic, before, centre):
    """The fire-coloured points that appeared near the rim of the hot spot at
    `centre` since `before`, as (distance, angle) from its centre."""
    cx, cy = centre
    box = (cx - 60, cy - 60, cx + 61, cy + 61)
    return [(math.hypot(x - cx, y - cy), math.atan2(y - cy, x - cx))
            for x, y in pic.changed(before, box)
            if is_fire(pic.pixel(x, y)) and 20 <= math.hypot(x - cx, y - cy) <= 60]


def pivot_clear_of(gem):
    """Where to click so that the new orbit, whatever point of the first orbit
    the ship is at when the click lands, keeps clear of the gem and on the
    screen. The gem was laid out at least 24 px off the first orbit: inside
    it, a pivot moved toward the gem keeps every new radius that much longer
    than the gem's distance; outside it, a pivot moved away keeps them all
    that much shorter. A ship takes a gem only within 16 px."""
    gx, gy = gem
    cx, cy = CENTRE
    d = math.hypot(gx - cx, gy - cy)
    ux, uy = ((gx - cx) / d, (gy - cy) / d) if d >= 1 else (1.0, 0.0)
    sign = 1 if d < START_RADIUS else -1
    return (round(cx + sign * PIVOT_SHIFT * ux), round(cy + sign * PIVOT_SHIFT * uy))


class Session(WindowTest):
    """One run of the game per test, in its own folder, on one Xvfb."""

    def start(self):
        self.dir = GameDir(BUILD_DIR)
        self.addCleanup(self.dir.cleanup)
        game = Game(self.dir, self.display)
        self.addCleanup(game.kill)
        game.find_window()
        game.wait_for_screen(menu_shown, 20, "the title menu with its background")
        return game

    def quit_and_check_saved(self, game, quit_action):
        quit_action()
        code, _, err = game.wait_exit(timeout=20)
        self.assertEqual(code, 0, err)
        self.assertEqual(self.dir.hiscore(), "0", "the high score was not saved on the way out")

    def test_menu_sparkle_and_credits(self):
        game = self.start()
        game.point_at(*CLEAR_OF_HOT_SPOTS)
        time.sleep(1.2)  # the sparkle that followed the pointer dies out in a second
        before = game.screenshot()

        # The sparkle goes round the rim of whichever circle the pointer is on.
        for name, centre in HOT_SPOTS.items():
            with self.subTest(hot_spot=name):
                game.point_at(*centre)
                time.sleep(1.0)
                pic = game.wait_for_screen(lambda p: len(sparkle_round(p, before, centre)) > 40, 10,
                                           "the sparkle on the %s circle" % name)
                points = sparkle_round(pic, before, centre)
                distances = sorted(d for d, _ in points)
                self.assertTrue(HOT_RADIUS - 4 <= distances[len(distances) // 2] <= HOT_RADIUS + 16,
                                "the sparkle is not on the rim: median distance %.1f"
                                % distances[len(distances) // 2])
                octants = {int((a + math.pi) / (math.pi / 4)) % 8 for _, a in points}
                self.assertGreaterEqual(len(octants), 4, "the sparkle covers only octants %s" % octants)
                for other, (ox, oy) in HOT_SPOTS.items():
                    if other != name:
                        self.assertFalse(sparkle_round(pic, before, (ox, oy)),
                                         "sparkle on the %s circle while on %s" % (other, name))

        # Credits: about five seconds, which a click does not cut short.
        game.point_at(*HOT_SPOTS["credits"])
        game.click()
        game.wait_for_screen(credits_shown, 10, "the credits screen")
        shown = time.monotonic()
        game.move_mouse(320, 200)
        time.sleep(2)
        game.click()
        game.wait_for_screen(menu_shown, 15, "the menu after the credits")
        lasted = time.monotonic() - shown
        self.assertTrue(4.3 <= lasted <= 7.5, "the credits screen lasted %.1f s" % lasted)

        self.quit_and_check_saved(game, lambda: game.press("Escape"))

    def test_a_game_of_level_one(self):
        game = self.start()
        game.point_at(*HOT_SPOTS["play"])
        game.click()
        game.wait_for_screen(intro_shown, 10, 'the intro "Level 1. Collect one"')
        intro_seen = time.monotonic()
        # F1 saves frames of play only.
        game.press("F1", hold=0.3)
        shot = self.dir.file("shot.bmp")
        self.assertTrue(intro_shown(game.screenshot()), "the intro was over within a second")
        self.assertFalse(os.path.exists(shot), "F1 during the intro saved a screenshot")
        first = game.wait_for_screen(playing, 15, "the attempt to start")
        intro = time.monotonic() - intro_seen
        self.assertTrue(4.0 <= intro <= 8.0, "the intro lasted %.1f s" % intro)

        # A click moves the pivot: from then on the ship circles the pointer.
        gem = gem_centre(first)
        self.assertIsNotNone(gem, "no gem on the field of level 1")
        pivot = pivot_clear_of(gem)
        game.point_at(*pivot)
        game.click()
        seen = []
        deadline = time.monotonic() + 2.5  # more than one turn of the new orbit
        while time.monotonic() < deadline or len(seen) < 5:
            self.assertLess(time.monotonic(), deadline + 10, "the ship left the screen: %s" % seen)
            c = ship_centre(game.screenshot())
            if c:
                seen.append(c)
        to_pivot = [math.dist(c, pivot) for c in seen]
        to_centre = [math.dist(c, CENTRE) for c in seen]
        track = "ship at %s, clicked at %s" % ([(int(x), int(y)) for x, y in seen], pivot)
        self.assertLessEqual(max(to_pivot) - min(to_pivot), 10, "not circling the click: " + track)
        self.assertGreaterEqual(max(to_centre) - min(to_centre), 20, "still circling the centre: " + track)

        # Holding F1 writes the frame the window shows.
        game.key_down("F1")
        try:
            wait_for(lambda: os.path.exists(shot), 5, "shot.bmp")
            time.sleep(0.3)
        finally:
            game.key_up("F1")
        window = game.screenshot()
        written = os.stat(shot).st_mtime_ns
        time.sleep(0.5)
        self.assertEqual(os.stat(shot).st_mtime_ns, written, "shot.bmp still written after F1 was let go")
        saved = Picture.from_file(shot)
        self.assertEqual((saved.width, saved.height), (SCREEN_W, SCREEN_H))
        for pic, what in ((saved, "shot.bmp"), (window, "the window")):
            for text in ("Score: 0", "Lives: 3", "Hi: 0"):
                self.assertTrue(shows_top_line(pic, text), "%s in %s" % (text, what))
            c = ship_centre(pic)
            self.assertIsNotNone(c, "no ship in " + what)
            self.assertLessEqual(abs(math.dist(c, pivot) - sum(to_pivot) / len(to_pivot)), 6,
                                 "the ship in %s is off its orbit" % what)
            self.assertLessEqual(math.dist(gem_centre(pic), gem), 2, "the gem moved in " + what)
        # Only the moving ship, its trail and the pointer may differ.
        differ = len(window.changed(saved, WHOLE_SCREEN, tolerance=12))
        self.assertLess(differ, 0.03 * SCREEN_W * SCREEN_H,
                        "shot.bmp differs from the window in %d pixels" % differ)

        # Escape ends the game and the menu comes back; Escape there quits.
        game.press("Escape")
        game.wait_for_screen(menu_shown, 20, "the menu after Escape")
        self.quit_and_check_saved(game, lambda: game.press("Escape"))

    def test_close_button_quits_through_the_orderly_shut_down(self):
        def on_menu(game):
            pass

        def on_credits(game):
            game.point_at(*HOT_SPOTS["credits"])
            game.click()
            game.wait_for_screen(credits_shown, 10, "the credits screen")

        def in_intro(game):
            game.point_at(*HOT_SPOTS["play"])
            game.click()
            game.wait_for_screen(intro_shown, 10, "the level intro")

        def in_play(game):
            in_intro(game)
            game.click()  # a click cuts the intro short
            game.wait_for_screen(playing, 10, "the attempt to start")

        for where in (on_menu, on_credits, in_intro, in_play):
            with self.subTest(where=where.__name__):
                game = self.start()
                try:
                    where(game)
                    self.quit_and_check_saved(game, game.request_close)
                finally:
                    game.kill()  # the next search for the window must find the next game's


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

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
                        Display, Game, GameDir, GameFont, Picture, menu_shown, near, top_line,
                        wait_for, WindowTest)

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
FONT = GameFont(os.path.join(BUILD_DIR, "data", "assets", "font.bmp"))
# The title menu's picture as gyrovel.dat is packed from it: what the window
# shows where nothing is drawn over it.
MENU_ART = Picture.from_file(os.path.join(BUILD_DIR, "data", "assets", "menu.bmp"))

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


def credits_shown(pic):
    # Drawn on a cleared screen: the menu's circles are gone.
    return (pic.shows_text(FONT, "Made with Allegro", *CENTRE, centred=True)
            and all(pic.pixel(x, y + HOT_RADIUS - 2) == (0, 0, 0) for x, y in HOT_SPOTS.values()))


def intro_shown(pic):
    return (pic.shows_text(FONT, "Level 1. Collect one", *CENTRE, centred=True)
            and shows_top_line(pic, "Score: 0"))


def playing(pic):
    # No intro line across the centre: a gem's glint there is a few pixels
    # near white, a line of text a hundred and more.
    return (shows_top_line(pic, "Lives: 3")
            and len(pic.where((200, 236, 440, 256), lambda p: near(p, WHITE))) < 20)


def lives_gone(pic):
    """True once the frames of play, which draw "Lives: 3" over everything
    else, have given way to the ending's, which do not draw it. Most of the
    text's ink must be missing: a white spark of the trail may cover a little
    of it, and must not pass for it or hide it."""
    ink = FONT.ink("Lives: 3")
    lit = max(sum(1 for x, y in ink if near(pic.pixel(300 + ox + x, oy + y), WHITE))
              for ox in range(-2, 3) for oy in range(0, 3))
    return lit < 0.5 * len(ink)


def ship_centre(pic):
    """The ship's centre, or None when it is not wholly on the screen (an
    edge arrow instead, or hidden under the top line)."""
    points = pic.where_lit(BELOW_TOP_LINE, 2, 100, is_ship)
    c = centroid(points)
    if len(points) < 60 or not (20 <= c[0] <= 620 and 28 <= c[1] <= 460):
        return None
    return c


def gem_centre(pic):
    return centroid(pic.where_lit(BELOW_TOP_LINE, 1, 40, is_gem))


def sparkle_round(pic, centre, before=MENU_ART):
    """The fire-coloured points drawn over the menu's picture near the rim of
    the hot spot at `centre`, as (distance, angle) from its centre."""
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
        game.wait_for_screen(menu_shown, 60, "the title menu with its background")
        return game

    def check_saved(self, exit_status):
        code, _, err = exit_status
        self.assertEqual(code, 0, err)
        self.assertEqual(self.dir.hiscore(), "0", "the high score was not saved on the way out")

    def sparkle_goes_round(self, game, name):
        """Waits until the sparkle, seen over as many frames as it takes, has
        gone round the rim of the named hot spot and nowhere else. How many
        particles one frame shows depends on how many frames the game
        manages, so a busy machine may need many looks."""
        centre = HOT_SPOTS[name]
        others = [c for other, c in HOT_SPOTS.items() if other != name]
        seen = {"octants": set(), "distances": [], "elsewhere": 0}

        def round_the_rim(pic):
            points = sparkle_round(pic, centre)
            # The sparkle left behind on the last hot spot dies out within a second.
            if any(sparkle_round(pic, c) for c in others):
                seen["elsewhere"] += 1
                return False
            seen["distances"] += [d for d, _ in points]
            seen["octants"] |= {int((a + math.pi) / (math.pi / 4)) % 8 for _, a in points}
            return len(seen["octants"]) >= 6 and len(seen["distances"]) > 200

        try:
            game.wait_for_screen(round_the_rim, 30, "the sparkle round the %s circle" % name)
        except AssertionError as e:
            raise AssertionError("%s: the sparkle covered only octants %s; %d looks showed a "
                                 "sparkle on another circle" % (e, sorted(seen["octants"]),
                                                                seen["elsewhere"])) from None
        distances = sorted(seen["distances"])
        self.assertTrue(HOT_RADIUS - 4 <= distances[len(distances) // 2] <= HOT_RADIUS + 16,
                        "the sparkle is not on the rim: median distance %.1f"
                        % distances[len(distances) // 2])

    def test_menu_sparkle_and_credits(self):
        game = self.start()
        # The sparkle goes round the rim of whichever circle the pointer is on.
        for name, centre in HOT_SPOTS.items():
            with self.subTest(hot_spot=name):
                game.point_at(*centre)
                self.sparkle_goes_round(game, name)

        # Credits: about five seconds, which a click does not cut short.
        game.point_at(*HOT_SPOTS["credits"])
        pressed = time.monotonic()
        first = game.click_until(credits_shown, 30, "the credits screen")
        game.move_mouse(320, 200)
        game.click(hold=0.5)
        shown = [first]

        def back_on_menu(pic):
            if credits_shown(pic):
                shown.append(pic)
            return menu_shown(pic)
        menu = game.wait_for_screen(back_on_menu, 30, "the menu after the credits")
        # Surely shown from the first look's end to the last look's start, and
        # at most from the press to the end of the look that found the menu.
        at_least = shown[-1].taken[0] - shown[0].taken[1]
        at_most = menu.taken[1] - pressed
        self.assertGreaterEqual(at_least, 3.5, "the credits screen lasted only %.1f s" % at_least)
        self.assertLessEqual(at_most, 9.0, "the credits screen lasted %.1f s" % at_most)

        self.check_saved(game.quit_with_escape())

    def test_a_game_of_level_one(self):
        game = self.start()
        game.point_at(*HOT_SPOTS["play"])
        pressed = time.monotonic()
        intro = [game.click_until(intro_shown, 30, 'the intro "Level 1. Collect one"')]
        # F1 saves frames of play only.
        game.press("F1", hold=0.3)
        shot = self.dir.file("shot.bmp")

        def started(pic):
            if intro_shown(pic):
                intro.append(pic)
            return playing(pic)
        first = game.wait_for_screen(started, 30, "the attempt to start")
        self.assertFalse(os.path.exists(shot), "F1 during the intro saved a screenshot")
        at_least = intro[-1].taken[0] - intro[0].taken[1]
        at_most = first.taken[1] - pressed
        self.assertGreaterEqual(at_least, 3.5, "the intro lasted only %.1f s" % at_least)
        self.assertLessEqual(at_most, 9.0, "the intro lasted %.1f s" % at_most)

        # A click moves the pivot: from then on the ship circles the pointer.
        gem = gem_centre(first)
        self.assertIsNotNone(gem, "no gem on the field of level 1")
        pivot = pivot_clear_of(gem)
        game.point_at(*pivot)
        seen = []  # (time, ship centre)
        orbit = []  # the samples of the last turn, once they circle the pivot

        def circling_the_click(pic):
            c = ship_centre(pic)
            if not c:
                return False
            seen.append((pic.taken[0], c))
            # More than one turn of the new orbit: every sample in it at one
            # distance from the click, and at changing distances from the centre.
            times = [t for t, _ in seen if t >= seen[-1][0] - 2.5]
            turn = [c for t, c in seen if t >= seen[-1][0] - 2.5]
            if len(turn) < 5 or times[-1] - times[0] < 2.0:
                return False
            to_pivot = [math.dist(c, pivot) for c in turn]
            to_centre = [math.dist(c, CENTRE) for c in turn]
            if max(to_pivot) - min(to_pivot) > 10 or max(to_centre) - min(to_centre) < 20:
                return False
            orbit[:] = to_pivot
            return True
        try:
            # The button is held while the ship goes round: held, it counts once.
            game.click_until(circling_the_click, 30, "the ship to circle the click")
        except AssertionError as e:
            raise AssertionError("%s: ship at %s, clicked at %s"
                                 % (e, [(int(x), int(y)) for _, (x, y) in seen[-20:]], pivot)) from None
        radius = sum(orbit) / len(orbit)

        # Holding F1 writes the frame the window shows, and letting go stops it.
        game.key_down("F1")
        try:
            wait_for(lambda: os.path.exists(shot), 30, "shot.bmp")
        finally:
            game.key_up("F1")

        def no_longer_written():
            written = os.stat(shot).st_mtime_ns
            time.sleep(0.5)
            return os.stat(shot).st_mtime_ns == written
        wait_for(no_longer_written, 30, "shot.bmp to stay as it is after F1 was let go")
        window = game.screenshot()
        saved = Picture.from_file(shot)
        self.assertEqual((saved.width, saved.height), (SCREEN_W, SCREEN_H))
        for pic, what in ((saved, "shot.bmp"), (window, "the window")):
            for text in ("Score: 0", "Lives: 3", "Hi: 0"):
                self.assertTrue(shows_top_line(pic, text), "%s in %s" % (text, what))
            c = ship_centre(pic)
            self.assertIsNotNone(c, "no ship in " + what)
            self.assertLessEqual(abs(math.dist(c, pivot) - radius), 6,
                                 "the ship in %s is off its orbit" % what)
            self.assertLessEqual(math.dist(gem_centre(pic), gem), 2, "the gem moved in " + what)
        # Only the moving ship, its trail and the pointer may differ.
        differ = len(window.changed(saved, WHOLE_SCREEN, tolerance=12))
        self.assertLess(differ, 0.03 * SCREEN_W * SCREEN_H,
                        "shot.bmp differs from the window in %d pixels" % differ)

        # Escape ends the game and the menu comes back; Escape there quits.
        # The key is let go as soon as the game ends, while the ship still
        # spins down: held until the menu, it would quit the menu too.
        game.key_until("Escape", lives_gone, 30, "the game to end on Escape")
        game.wait_for_screen(menu_shown, 30, "the menu after Escape")
        self.check_saved(game.quit_with_escape())

    def test_close_button_quits_through_the_orderly_shut_down(self):
        def on_menu(game):
            pass

        def on_credits(game):
            game.point_at(*HOT_SPOTS["credits"])
            game.click_until(credits_shown, 30, "the credits screen")

        def in_intro(game):
            game.point_at(*HOT_SPOTS["play"])
            game.click_until(intro_shown, 30, "the level intro")

        def in_play(game):
            in_intro(game)
            # No click to cut the intro short: in play it would move the pivot,
            # and the ship could take a gem before the window closes.
            game.wait_for_screen(playing, 30, "the attempt to start")

        for where in (on_menu, on_credits, in_intro, in_play):
            with self.subTest(where=where.__name__):
                game = self.start()
                try:
                    where(game)
                    game.request_close()
                    self.check_saved(game.wait_exit())
                finally:
                    game.kill()  # the next search for the window must find the next game's


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

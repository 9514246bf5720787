"""How soon the real binary shows what the player does, and that no press is
lost however short.

The times come from the X server itself: the test presses keys and buttons
through the XTEST extension and watches the window with the DAMAGE
extension, which reports every copy of a frame into it, stamped with the
server's clock (the same monotonic clock as the test's, in milliseconds).
The pause makes a key's effect plain without looking at a picture: the
frame that says "Paused" is the last one before the copies stop, and the
first copy after the pause is the game going on. A screenshot only checks
that the frames stopped because of the pause. A click in play is timed by
small looks at the window after it, each known to show the frame whose
copy the server reported last before it (ClickToScreen).

Run as `latency_test.py report [fps...]` it prints the figures instead:
key-to-screen and click-to-screen latency, median and worst of 20, and how
many short taps of a key and of the button count.
"""

import ctypes
import math
import os
import select
import statistics
import sys
import time
import unittest

from gamewindow import (ALL_PLANES, CENTRE, SCREEN_H, SCREEN_W, TEST_CONFIG, XLIB, Z_PIXMAP, Display,
                        Game, GameDir, Picture, Sprite, WindowTest, menu_shown)
from pace_test import XEvent, _x11, paused_shown
from play_test import HOT_SPOTS, centroid, intro_shown, is_ship, playing

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())

c_int, c_uint, c_ulong, c_void_p = ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_void_p

QUIET = 0.3      # s without a frame: the game has stopped drawing (it draws 60 a second)
DEADLINE = 10.0  # s for anything the game must do; generous for a busy machine
LEFT_BUTTON = 1


def server_ms():
    """Now on the X server's clock: the monotonic clock in milliseconds,
    kept to 32 bits as the server stamps its events."""
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


def since(stamp, origin):
    """Milliseconds from `origin` to `stamp`, both server times."""
    d = (stamp - origin) & 0xFFFFFFFF
    return d - (1 << 32) if d >= 1 << 31 else d


class Hands:
    """The test's own connection to the display: presses through XTEST, and
    the window's frames as DAMAGE reports them."""

    def __init__(self, display, window):
        self.x11 = _x11()
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.damage = ctypes.CDLL("libXdamage.so.1")
        self.x11.XStringToKeysym.restype = c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [c_void_p, c_ulong]
        self.x11.XEventsQueued.argtypes = [c_void_p, c_int]
        self.x11.XSync.argtypes = [c_void_p, c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [c_void_p, c_uint, c_int, c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [c_void_p, c_uint, c_int, c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [c_void_p, c_int, c_int, c_int, c_ulong]
        self.damage.XDamageQueryExtension.argtypes = [c_void_p, ctypes.POINTER(c_int),
                                                      ctypes.POINTER(c_int)]
        self.damage.XDamageCreate.restype = c_ulong
        self.damage.XDamageCreate.argtypes = [c_void_p, c_ulong, c_int]
        self.dpy = self.x11.XOpenDisplay(display.name.encode())
        if not self.dpy:
            raise AssertionError("cannot open X display %s" % display.name)
        self.event_base, error_base = c_int(), c_int()
        if not self.damage.XDamageQueryExtension(self.dpy, ctypes.byref(self.event_base),
                                                 ctypes.byref(error_base)):
            raise AssertionError("the X server has no DAMAGE extension")
        self.window = int(window)
        self.damage.XDamageCreate(self.dpy, self.window, 0)  # raw: one event per copy
        self.x11.XFlush(self.dpy)
        self.frames = []  # server times of the whole-window copies seen so far
        self.just_released = None  # the key let go last, until another is pressed

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def read_frames(self, timeout=0.0):
        """Takes in the copies reported so far, waiting up to `timeout` s for
        the first; returns how many came."""
        if timeout > 0 and not self.x11.XPending(self.dpy):
            select.select([self.x11.XConnectionNumber(self.dpy)], [], [], timeout)
        event, count = XEvent(), 0
        while self.x11.XPending(self.dpy):
            self.x11.XNextEvent(self.dpy, ctypes.byref(event))
            d = event.damage
            if event.type == self.event_base.value and (d.area.width, d.area.height) == (SCREEN_W, SCREEN_H):
                self.frames.append(d.timestamp)
                count += 1
        return count

    def forget_frames(self):
        self.read_frames()
        self.frames = []

    def key(self, name, down):
        """Presses or lets go of a key; returns the server time it was sent."""
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        if down and self.just_released == name:
            # The library takes a key let go and pressed again in the same
            # millisecond for a key repeating while held, and drops the
            # release: a player's finger is never that quick. Once the
            # server has the release, its clock must move on.
            self.x11.XSync(self.dpy, 0)
            synced = server_ms()
            while server_ms() == synced:
                time.sleep(0.0005)
        sent = server_ms()
        self.xtst.XTestFakeKeyEvent(self.dpy, code, int(down), 0)
        self.x11.XFlush(self.dpy)
        self.just_released = None if down else name
        return sent

    def button(self, down, number=LEFT_BUTTON):
        sent = server_ms()
        self.xtst.XTestFakeButtonEvent(self.dpy, number, int(down), 0)
        self.x11.XFlush(self.dpy)
        return sent

    def move_and_press(self, x, y):
        """The pointer to (x, y) on the screen and the left button down, in
        one instant; returns the server time they were sent."""
        sent = server_ms()
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, LEFT_BUTTON, 1, 0)
        self.x11.XFlush(self.dpy)
        return sent

    def tap_key(self, name, hold):
        sent = self.key(name, True)
        time.sleep(hold)
        self.key(name, False)
        return sent

    def tap_button(self, hold):
        sent = self.button(True)
        time.sleep(hold)
        self.button(False)
        return sent

    def grab(self, box):
        """The pixels of `box` (x0, y0, x1, y1, game pixels, a window of the
        game's size) as a Picture whose `frame` is the server time of the
        frame it shows: the last copy reported before the picture was read,
        for the server answers on this connection in order."""
        self.read_frames()
        x0, y0, x1, y1 = box
        image = XLIB.XGetImage(self.dpy, self.window, x0, y0, x1 - x0, y1 - y0, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            im = image.contents
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            rows = [raw[y * im.bytes_per_line:y * im.bytes_per_line + 4 * im.width] for y in range(im.height)]
        finally:
            XLIB.XDestroyImage(image)
        # Copies reported before the answer are queued already; later ones are not taken.
        event = XEvent()
        for _ in range(self.x11.XEventsQueued(self.dpy, 0)):
            self.x11.XNextEvent(self.dpy, ctypes.byref(event))
            d = event.damage
            if event.type == self.event_base.value and (d.area.width, d.area.height) == (SCREEN_W, SCREEN_H):
                self.frames.append(d.timestamp)
        data = b"".join(rows)
        rgb = bytearray(len(data) // 4 * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
        pic = Picture(x1 - x0, y1 - y0, bytes(rgb))
        pic.origin = (x0, y0)
        pic.frame = self.frames[-1] if self.frames else None
        return pic

    def wait_quiet(self, timeout=DEADLINE):
        """Waits until no frame has come for QUIET s; returns the server time
        of the last frame, or None when frames kept coming."""
        deadline = time.monotonic() + timeout
        last_seen = time.monotonic()
        while time.monotonic() < deadline:
            if self.read_frames(QUIET / 4):
                last_seen = time.monotonic()
            elif time.monotonic() - last_seen >= QUIET:
                return self.frames[-1] if self.frames else None
        return None

    def wait_frame(self, timeout=DEADLINE):
        """Waits for the next frame; returns its server time, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.read_frames(min(0.05, deadline - time.monotonic())):
                return self.frames[0]
        return None


def start_playing(test, display, fps=None, config=TEST_CONFIG):
    """The binary on the title menu, then in level 1's first attempt, with the
    pointer at rest inside the window (where keys reach it)."""
    game_dir = GameDir(BUILD_DIR, config=config)
    test.addCleanup(game_dir.cleanup)
    game = Game(game_dir, display, args=() if fps is None else ("--fps", str(fps)))
    test.addCleanup(game.kill)
    game.find_window()
    game.wait_for_screen(menu_shown, 60, "the title menu")
    game.point_at(*HOT_SPOTS["play"])
    game.click_until(intro_shown, 30, "the level's intro")
    # The click that ends the intro is the attempt's first: on the centre,
    # it leaves the ship on its first orbit.
    game.move_mouse(*CENTRE)
    game.click_until(playing, 30, "the attempt to start")
    game.move_mouse(600, 450)
    hands = Hands(display, game.window)
    test.addCleanup(hands.close)
    return game, hands


class Pause:
    """The pause as the frames show it: P, or a click to go on."""

    def __init__(self, game, hands):
        self.game, self.hands = game, hands

    def stopped(self, timeout=DEADLINE):
        """Waits for the frames to stop with "Paused" showing; returns the
        server time of the last frame, or None when the game went on."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            last = self.hands.wait_quiet(deadline - time.monotonic())
            if last is None:
                return None
            if paused_shown(self.game.screenshot()):
                return last
            # A busy machine held the game back for a moment: not a pause.
        return None

    def enter(self, hold, timeout=DEADLINE):
        """P held for `hold` s; returns (sent, last frame) in server times,
        the last frame None when the game did not pause."""
        self.hands.forget_frames()
        sent = self.hands.tap_key("p", hold)
        return sent, self.stopped(timeout)

    def leave(self, press, timeout=DEADLINE):
        """`press()` (which returns when it was sent) while paused; returns
        (sent, first frame after it), the frame None when the pause went on."""
        self.hands.forget_frames()
        sent = press()
        return sent, self.hands.wait_frame(timeout)

    def go_on(self):
        """Leaves a pause for sure: P held until frames come again."""
        self.hands.forget_frames()
        self.hands.key("p", True)
        try:
            if self.hands.wait_frame() is None:
                raise AssertionError("the pause did not end on P")
        finally:
            self.hands.key("p", False)


REACH = 50   # px from the ship to the click's point
MARGIN = 90  # px: the ship this far inside the screen when a click is aimed at it
LOOK = 140   # px round the click's point that each look after it reads


def ship_centre_in(pic):
    points = pic.where_lit((0, 0, pic.width, pic.height), 2, 100, is_ship)
    if len(points) < 60:
        return None
    cx, cy = centroid(points)
    return pic.origin[0] + cx, pic.origin[1] + cy


def pointer_at(pic, point):
    """True when the game's pointer is drawn centred on `point`."""
    sprite = Sprite.load(os.path.join(BUILD_DIR, "data", "assets", "pointer.bmp"))
    return pic.shows_sprite(sprite, point[0] - pic.origin[0] - sprite.width // 2,
                            point[1] - pic.origin[1] - sprite.height // 2)


class ClickToScreen:
    """Clicks in play, each timed from the press to the first frame that
    shows it. The pointer moves to the click's point in the same instant as
    the button goes down, and a frame reads the pointer and the buttons in
    one read: the first frame that draws the pointer there is the first
    that has read the click, and it shows the ship on its new orbit (the
    headless tests hold the game to that). Whether the click counted shows
    a little later: the ship circles the click's point."""

    def __init__(self, game, hands):
        self.game, self.hands = game, hands
        self.pause = Pause(game, hands)
        self.origin = game.window_origin()

    def aim(self):
        """Pauses with the ship well on the screen; returns the point to
        click, toward the screen's centre (away from it when the ship is
        nearer than that), so that the new orbit stays on the screen."""
        for _ in range(20):
            _, shown = self.pause.enter(0.05)
            if shown is None:
                # The ship, sent elsewhere by the clicks, took the level's
                # gem: the next level's attempt, and try again.
                self.game.click_until(playing, 60, "the next attempt")
                continue
            pic = self.game.screenshot()
            pic.origin = (0, 0)
            at = ship_centre_in(pic)
            if at and MARGIN <= at[0] < SCREEN_W - MARGIN and MARGIN <= at[1] < SCREEN_H - MARGIN:
                dx, dy = CENTRE[0] - at[0], CENTRE[1] - at[1]
                d = math.hypot(dx, dy)
                if d < REACH:
                    dx, dy, d = -dx or 1.0, -dy, math.hypot(dx, dy) or 1.0
                return round(at[0] + REACH * dx / d), round(at[1] + REACH * dy / d)
            # Let the ship fly on a while: a fifth of a second of frames.
            self.pause.go_on()
            first, until = self.hands.wait_frame(), time.monotonic() + DEADLINE
            while first is not None and since(self.hands.frames[-1], first) < 200 \
                    and time.monotonic() < until:
                self.hands.read_frames(0.05)
        raise AssertionError("the ship never stood well on the screen")

    def click(self, hold):
        """One click held `hold` s; returns (latency in ms or None, counted)."""
        click = self.aim()
        self.pause.go_on()
        box = (max(0, click[0] - LOOK), max(0, click[1] - LOOK),
               min(SCREEN_W, click[0] + LOOK), min(SCREEN_H, click[1] + LOOK))
        self.hands.forget_frames()
        sent = self.hands.move_and_press(self.origin[0] + click[0], self.origin[1] + click[1])
        looks, released = [], False
        while since(server_ms(), sent) < 300:
            if not released and since(server_ms(), sent) >= hold * 1000:
                self.hands.button(False)
                released = True
            pic = self.hands.grab(box)
            if pic and pic.frame is not None:
                looks.append(pic)
        if not released:
            self.hands.button(False)
        shown = next((since(p.frame, sent) for p in looks if pointer_at(p, click)), None)
        late = {p.frame: p for p in looks if since(p.frame, sent) > 150}  # one look a frame
        late = [ship_centre_in(p) for p in late.values()]
        to_click = [math.dist(c, click) for c in late if c]
        counted = len(to_click) >= 3 and max(to_click) - min(to_click) <= 6
        return shown, counted


class KeyToScreen(WindowTest):
    def test_p_shows_paused_within_a_frame_of_going_down_and_no_tap_is_lost(self):
        game, hands = start_playing(self, self.display)
        pause = Pause(game, hands)
        # A frame takes 16.7 ms at 60 a second, and the copy to the server a
        # few more: the press must show in the frame after it goes down,
        # not when it is let go 120 ms later. A busy machine can hold the
        # game back for a while: another round of ten then, for a game
        # that waits for the key to be let go is never that quick.
        rounds = []
        for _ in range(3):
            latencies = []
            for _ in range(10):
                sent, shown = pause.enter(0.12)
                self.assertIsNotNone(shown, "P held 120 ms did not pause the game")
                latencies.append(since(shown, sent))
                pause.go_on()
            rounds.append(latencies)
            if statistics.median(latencies) < 40:
                break
        self.assertLess(min(statistics.median(r) for r in rounds), 40,
                        "P to \"Paused\", in ms: %s" % rounds)

        # Taps far shorter than a frame: each one pauses, or goes on.
        lost = []
        for i in range(10):
            sent, shown = pause.enter(0.005)
            if shown is None:
                lost.append("tap %d to pause" % i)
                continue
            _, going_on = pause.leave(lambda: hands.tap_key("p", 0.005), timeout=3.0)
            if going_on is None:
                lost.append("tap %d to go on" % i)
                pause.go_on()
        self.assertEqual(lost, [], "taps of 5 ms that did nothing")

    def test_a_short_click_ends_the_pause_and_is_no_click_of_play(self):
        game, hands = start_playing(self, self.display)
        pause = Pause(game, hands)
        lost = 0
        for _ in range(5):
            _, shown = pause.enter(0.05)
            self.assertIsNotNone(shown, "P did not pause the game")
            _, going_on = pause.leave(lambda: hands.tap_button(0.005), timeout=3.0)
            if going_on is None:
                lost += 1
                pause.go_on()
        self.assertEqual(lost, 0, "clicks of 5 ms that did not end the pause")


def report(rates, runs=20, taps=10):
    """Prints the figures for each frame rate (0: unpaced)."""

    def load():
        return "load %.1f" % os.getloadavg()[0]

    def spread(values):
        values = [v for v in values if v is not None]
        if not values:
            return "none measured"
        return "median %.0f ms, worst %.0f ms (%d)" % (statistics.median(values), max(values), len(values))

    class Run(unittest.TestCase):
        def runTest(self):
            pass

    with Display() as display:
        for fps in rates:
            test = Run()
            game, hands = start_playing(test, display, fps=fps)
            pause = Pause(game, hands)
            try:
                print("-- fps %d (%s)" % (fps, load()), flush=True)
                keys = []
                for _ in range(runs):
                    sent, shown = pause.enter(0.12)
                    keys.append(since(shown, sent) if shown is not None else None)
                    if shown is not None:
                        pause.go_on()
                print("P to \"Paused\": %s; %s" % (spread(keys), load()), flush=True)
                for hold in (0.005, 0.010):
                    counted = 0
                    for _ in range(taps):
                        _, shown = pause.enter(hold, timeout=2.0)
                        if shown is not None:
                            counted += 1
                            pause.go_on()
                    print("taps of P of %d ms that paused: %d of %d; %s"
                          % (hold * 1000, counted, taps, load()), flush=True)
                for hold in (0.005, 0.010):
                    counted = 0
                    for _ in range(taps):
                        for _ in range(5):
                            _, shown = pause.enter(0.05)
                            if shown is not None:
                                break
                        else:
                            raise AssertionError("P did not pause the game")
                        _, going_on = pause.leave(lambda: hands.tap_button(hold), timeout=2.0)
                        if going_on is not None:
                            counted += 1
                        else:
                            pause.go_on()
                    print("clicks of %d ms that ended the pause: %d of %d; %s"
                          % (hold * 1000, counted, taps, load()), flush=True)
            finally:
                game.kill()
                test.doCleanups()
            # Clicks send the ship anywhere, even off the screen for good: a
            # fresh game then.
            results = {0.06: [], 0.005: [], 0.010: []}
            for hold, wanted in ((0.06, runs), (0.005, taps), (0.010, taps)):
                while len(results[hold]) < wanted:
                    test = Run()
                    game, hands = start_playing(test, display, fps=fps)
                    clicks = ClickToScreen(game, hands)
                    try:
                        while len(results[hold]) < wanted:
                            results[hold].append(clicks.click(hold))
                    except AssertionError as e:
                        print("(a fresh game: %s)" % e, flush=True)
                    finally:
                        game.kill()
                        test.doCleanups()
                if hold == 0.06:
                    print("click to its frame: %s; %s" % (spread([r[0] for r in results[hold]]), load()),
                          flush=True)
                else:
                    print("clicks of %d ms in play that moved the pivot: %d of %d; %s"
                          % (hold * 1000, sum(1 for r in results[hold] if r[1]), wanted, load()),
                          flush=True)


if __name__ == "__main__":
    if sys.argv[1:2] == ["report"]:
        report([int(a) for a in sys.argv[2:]] or [60, 0])
    else:
        unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

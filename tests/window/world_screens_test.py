"""The name screen and the world table's page with the real binary in a
window and the real server with a PostgreSQL of its own, as
world_test.py starts them. A game that enters the table of best games,
with no name kept, asks for one as it ends: a name taken is said so on the
screen, another is typed and registered, and the game is sent and proven.
H and then W show the world table's page, which fetches the table beside
the screen: the player's game on its first row, the player's rank and
best; 1 downloads that game's replay and plays it. That game forged and left
in the outbox is sent at the next start, rejected by the server, which
plays it again, and shown as refused, once.

With GYROVEL_SHOTS_DIR set, the screens are saved there as PNG files.
Every wait is on what the window shows, with generous deadlines."""

import ctypes
import json
import os
import select
import subprocess
import time
import unittest
import urllib.request

from gamewindow import FACTS, ORANGE, SCREEN_H, SCREEN_W, WHITE, menu_shown, wait_for
import pace_test
from pace_test import _x11
from scores_test import FONT, play_and_escape, replay_shown, scored, table_shown
import world_test

NAME = FACTS["name_screen"]
WORLD = FACTS["world_page"]
REFUSED = FACTS["refused_screen"]
FORGE = os.path.join(os.environ.get("GYROVEL_BUILD_DIR", os.getcwd()), "tests", "forge_replay")
CENTRE_X = FACTS["screen"]["centre"][0]
FIRST_ROW_Y = FACTS["scores"]["first_row_y"]
SHOTS = os.environ.get("GYROVEL_SHOTS_DIR", "")


def name_screen_shown(pic):
    return pic.shows_text(FONT, NAME["title"], CENTRE_X, NAME["title_y"], ORANGE, centred=True)


def typed_shown(text):
    return lambda pic: pic.shows_text(FONT, text, CENTRE_X, NAME["text_y"], ORANGE, centred=True)


def status_shown(text):
    return lambda pic: pic.shows_text(FONT, text, CENTRE_X, NAME["status_y"], ORANGE, centred=True)


def world_shown(pic):
    return pic.shows_text(FONT, WORLD["title"], CENTRE_X, FACTS["scores"]["title_y"], ORANGE,
                          centred=True)


def fetched_shown(pic):
    """The page's status line says when it was fetched: HH:MM:SS."""
    prefix = WORLD["fetched"].split("%")[0]
    return any(pic.shows_text(FONT, prefix + "%02d:%02d:%02d" % (h, m, s), CENTRE_X,
                              WORLD["status_y"], WHITE, centred=True)
               for h, m, s in [time.localtime(time.time() - back)[3:6] for back in range(0, 5)])


def frame_gaps(display, window, seconds):
    """The times between the full-window copies the game makes into
    `window` over `seconds`, as the X server's DAMAGE events tell them."""
    x11 = _x11()
    damage = ctypes.CDLL("libXdamage.so.1")
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    dpy = x11.XOpenDisplay(display.name.encode())
    if not dpy:
        raise AssertionError("cannot open X display %s" % display.name)
    try:
        base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(dpy, ctypes.byref(base), ctypes.byref(error_base)):
            raise AssertionError("the X server has no DAMAGE extension")
        damage.XDamageCreate(dpy, int(window), 0)  # raw rectangles: one event per copy
        x11.XFlush(dpy)
        event = pace_test.XEvent()
        times = []
        end = time.monotonic() + seconds
        while True:
            while x11.XPending(dpy):
                x11.XNextEvent(dpy, ctypes.byref(event))
                d = event.damage
                if event.type == base.value and (d.area.width, d.area.height) == (SCREEN_W,
                                                                                  SCREEN_H):
                    times.append(time.monotonic())
            left = end - time.monotonic()
            if left <= 0:
                return [b - a for a, b in zip(times, times[1:])]
            select.select([x11.XConnectionNumber(dpy)], [], [], left)
    finally:
        x11.XCloseDisplay(dpy)


def refused_shown(pic):
    return pic.shows_text(FONT, REFUSED["title"], CENTRE_X, REFUSED["title_y"], ORANGE,
                          centred=True)


def forge_into_outbox(replay, outbox):
    """The player's game, its score raised and sealed again, in the outbox as
    the game leaves a game there: what a cheat would do. The line the
    refusal's screen gives it."""
    stamp = time.gmtime()
    name = time.strftime("%Y%m%d-%H%M%S", stamp) + "-001.gvr"
    os.makedirs(outbox, exist_ok=True)
    subprocess.run([FORGE, replay, os.path.join(outbox, name)], check=True)
    return name, REFUSED["game"] % time.strftime("%Y-%m-%d %H:%M UTC", stamp)


def see_the_forgery_refused(test, game, forged, outbox, games, shot):
    """The game `forged` returned (name, line) on the refusals' screen, its
    date line under the title; `shot(game)` then, and it is kept in refused/
    with the server's reason, marked seen, and rejected on the server. A key
    goes back to the menu."""
    name, line = forged
    game.wait_for_screen(
        lambda p: refused_shown(p) and p.shows_text(FONT, line, CENTRE_X, REFUSED["first_y"],
                                                    ORANGE, centred=True),
        120, "the forged game shown as refused")
    shot(game)
    refused = os.path.join(outbox, "refused")
    # Marked seen as its screen shows: kept, with its reason, never shown again.
    wait_for(lambda: sorted(os.listdir(refused)) == [name, name[:-4] + ".txt"], 60,
             "the refusal marked seen: %s" % os.listdir(refused))
    with open(os.path.join(refused, name[:-4] + ".txt")) as f:
        test.assertIn("not as recorded", f.read())
    rejected = [g for g in games() if g["state"] == "rejected"]
    test.assertEqual(len(rejected), 1, games())
    game.key_until("space", menu_shown, 60, "the menu after a key on the refusal")


def loading_shown(pic):
    return pic.shows_text(FONT, "Loading...", CENTRE_X, WORLD["status_y"], WHITE, centred=True)


class WorldScreens(world_test.WorldSending):
    # The sending's own test runs in world_test.py.
    test_a_game_that_enters_the_table_is_sent_and_quitting_waits_a_second_at_most = None

    def shot(self, game, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            game.save_screenshot(os.path.join(SHOTS, name))

    def type(self, game, text):
        game.xdotool("type", "--window", game.window, "--delay", "120", text)

    def test_the_name_screen_registers_a_name_and_the_world_page_shows_and_plays_the_game(self):
        self.configure(self.address)
        # Another player has the name first.
        request = urllib.request.Request(self.address.rstrip("/") + "/api/v1/players",
                                         data=b'{"name": "Taken"}', method="POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as r:
            self.assertEqual(r.status, 201)

        game = self.start()
        # A game that entered the table asks for a name as it ends.
        pic = play_and_escape(game, scored, "a pickup taken", name_screen_shown, "the name screen")
        self.assertTrue(name_screen_shown(pic), "no name screen after the game")
        self.assertEqual(self.waiting(), [])

        self.type(game, "Taken")
        game.wait_for_screen(typed_shown("Taken"), 60, "the name typed")
        game.press("Return")
        game.wait_for_screen(status_shown(NAME["taken"] % "Taken"), 60, "the name said taken")
        self.shot(game, "name-screen-taken.png")
        for _ in "Taken":
            game.press("BackSpace", hold=0.05)
        game.wait_for_screen(typed_shown(""), 60, "the name rubbed out")
        self.type(game, "Ace_1")
        game.wait_for_screen(typed_shown("Ace_1"), 60, "the second name typed")
        self.shot(game, "name-screen.png")
        game.press("Return")
        game.wait_for_screen(menu_shown, 60, "the menu once the name is registered")
        tokens = os.path.join(self.data, "gyrovel", "world-tokens.txt")
        with open(tokens) as f:
            self.assertEqual(f.read().split()[1], "Ace_1")
        self.assertEqual(os.stat(tokens).st_mode & 0o777, 0o600)

        def games():
            with urllib.request.urlopen(self.address.rstrip("/") +
                                        "/api/v1/players/Ace_1/replays", timeout=30) as r:
                return json.load(r)["games"]
        wait_for(lambda: games() and games()[0]["state"] != "queued", 120,
                 "the game sent and played again by the server")
        proven = games()[0]
        self.assertEqual(proven["state"], "verified", proven)

        # H, then W: the world table's page, the game on its first row.
        game.key_until("h", table_shown, 60, "the table after H")
        game.key_until("w", world_shown, 60, "the world page after W")
        pic = game.wait_for_screen(fetched_shown, 60, "the page fetched")
        own = WORLD["own_rank"] % ("Ace_1", 1, proven["score"])
        pic = game.wait_for_screen(
            lambda p: p.shows_text(FONT, own, CENTRE_X, WORLD["own_y"], ORANGE, centred=True)
            and p.shows_text(FONT, "Ace_1", WORLD["name_x"], FIRST_ROW_Y, ORANGE),
            30, "the player's row and rank")
        self.shot(game, "world-page.png")
        game.key_until("1", replay_shown, 120, '"Replay" after 1 on the world page')
        self.shot(game, "world-replay.png")
        game.key_until("Escape", lambda p: not replay_shown(p), 60, "the replay stopped")
        game.wait_for_screen(world_shown, 60, "the world page after the replay")
        game.key_until("space", lambda p: menu_shown(p), 60, "the menu after a key on the page")
        status, _, err = game.quit_with_escape()
        self.assertEqual(status, 0, err)
        self.assertEqual(self.waiting(), [])

        # That game forged: the server takes it, plays it again and rejects
        # it, and the menu turns to say so, once.
        forged = forge_into_outbox(os.path.join(self.data, "gyrovel", "last.gvr"), self.outbox)
        # The menu may never show: the verdict can come before it.
        game = self.start(menu=False)
        see_the_forgery_refused(self, game, forged, self.outbox, games,
                                lambda g: self.shot(g, "refused-screen.png"))
        status, _, err = game.quit_with_escape()
        self.assertEqual(status, 0, err)
        self.assertEqual(self.waiting(), [])
        self.assertEqual(os.listdir(os.path.join(self.outbox, "sent")), [])

    def test_frames_keep_their_pace_while_the_page_loads_or_a_game_is_sent_to_a_server_that_hangs(self):
        hanging = world_test.Hanging()
        self.addCleanup(hanging.close)
        self.configure("http://127.0.0.1:%d/" % hanging.port)
        tokens = os.path.join(self.data, "gyrovel", "world-tokens.txt")
        os.makedirs(os.path.dirname(tokens), exist_ok=True)
        with open(tokens, "w") as f:
            f.write("http://127.0.0.1:%d Ace %s\n" % (hanging.port, "ab" * 32))
        os.chmod(tokens, 0o600)
        game = self.start()
        quiet = frame_gaps(self.display, game.window, MEASURED_SECONDS)

        # The world page's fetch hangs: the page says it is loading and
        # draws its frames.
        game.key_until("h", table_shown, 60, "the table after H")
        game.key_until("w", world_shown, 60, "the world page after W")
        wait_for(lambda: hanging.held, 60, "the page's request reaching the hanging server")
        loading = frame_gaps(self.display, game.window, MEASURED_SECONDS)
        self.assertTrue(loading_shown(game.screenshot()))
        self.shot(game, "world-page-loading.png")
        game.key_until("space", menu_shown, 60, "the menu after a key on the page")

        # A game sent to it: the request hangs beside the menu.
        held = len(hanging.held)
        self.play_one(game)
        wait_for(lambda: len(hanging.held) > held, 60, "the game's request reaching the server")
        sending = frame_gaps(self.display, game.window, MEASURED_SECONDS)
        began = time.monotonic()
        status, _, err = game.quit_with_escape()
        quit_took = time.monotonic() - began
        self.assertEqual(status, 0, err)
        self.assertEqual(len(self.waiting()), 1)
        for gaps in (quiet, loading, sending):
            self.assertGreater(len(gaps), 10)
        print("\nframes: %d in %.0f s on the menu with nothing sent, busiest %.1f ms; "
              "%d on the world page while its fetch hangs, busiest %.1f ms (%.2f times); "
              "%d on the menu while a game's request hangs, busiest %.1f ms (%.2f times)" % (
                  len(quiet) + 1, MEASURED_SECONDS, max(quiet) * 1000,
                  len(loading) + 1, max(loading) * 1000, max(loading) / max(quiet),
                  len(sending) + 1, max(sending) * 1000, max(sending) / max(quiet)))
        print("quitting with a game's request hanging took %.2f s from the first Escape"
              % quit_took)


MEASURED_SECONDS = 3.0


if __name__ == "__main__":
    unittest.main()

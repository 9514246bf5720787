"""gyrovel.exe's name screen and world table's page under Wine, against the
Linux build's server with a PostgreSQL of its own, which plays the games
again with the same datafile (a pickup as wide as the screen, so the score
goes up by itself): a game that enters the table of best games asks for a
name as it ends, a name taken is said so, another is registered, and the
game is sent and proven; H and then W show the world table's page, the
game on its first row with the player's rank. That game forged and left in
the outbox is sent at the next start, rejected by the server, and shown
as refused. A game sent to a server that never answers: the menu's frames
keep their pace beside it (the figures printed), and quitting waits its
second.

With GYROVEL_SHOTS_DIR set, the screens are saved there as PNG files.
GYROVEL_BUILD_DIR names the Linux build, GYROVEL_WINDOWS_BUILD_DIR the
Windows one. Every wait is on what the window shows, with generous
deadlines."""

import json
import os
import shutil
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))

import wine  # noqa: E402
from gamewindow import menu_shown, wait_for  # noqa: E402
from window_test import (BUILD_DIR, CRLF_CONFIG, HOT_SPOTS, WindowsDir,  # noqa: E402
                         WineWindowTest, playing, shows_top_line)
from world_screens_test import (NAME, WORLD, CENTRE_X, FIRST_ROW_Y, FONT, ORANGE,  # noqa: E402
                                fetched_shown, forge_into_outbox, frame_gaps, name_screen_shown,
                                refused_shown, see_the_forgery_refused, status_shown,
                                typed_shown, world_shown)
from world_test import Hanging, start_world_table  # noqa: E402
from scores_test import table_shown  # noqa: E402

SHOTS = os.environ.get("GYROVEL_SHOTS_DIR", "")


class WorldScreensUnderWine(WineWindowTest):
    def setUp(self):
        self.dir = WindowsDir()
        self.addCleanup(self.dir.cleanup)
        self.dir.with_wide_pickup()
        shutil.copy(os.path.join(BUILD_DIR, "gyrovel-server"), self.dir.path)
        self.address = start_world_table(self, os.path.join(self.dir.path, "gyrovel-server"))

    def api(self, path, body=None):
        request = urllib.request.Request(self.address.rstrip("/") + path, data=body,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as r:
            return json.load(r)

    def shot(self, game, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            game.save_screenshot(os.path.join(SHOTS, name))

    def test_the_name_screen_and_the_world_page_under_wine(self):
        with open(self.dir.config_path, "wb") as f:
            f.write(CRLF_CONFIG + ("[Gyrovel]\r\nserver = %s\r\n" % self.address).encode())
        self.api("/api/v1/players", b'{"name": "Taken"}')
        # A name an earlier run of this prefix kept is another address's.
        game = self.start_windows_game(self.dir, args=["--no-demo"])
        game.point_at(*HOT_SPOTS["play"])
        game.click_until(playing, 60, "a game to start after a click on Play")
        game.wait_for_screen(lambda p: playing(p) and not shows_top_line(p, "Score: 0"), 60,
                             "the score to rise")
        game.strike_in_play("Escape", name_screen_shown, 90, "the name screen after the game")

        game.xdotool("type", "--window", game.window, "--delay", "150", "Taken")
        game.wait_for_screen(typed_shown("Taken"), 60, "the name typed")
        game.press("Return")
        game.wait_for_screen(status_shown(NAME["taken"] % "Taken"), 60, "the name said taken")
        self.shot(game, "wine-name-screen-taken.png")
        for _ in "Taken":
            game.press("BackSpace", hold=0.05)
        game.wait_for_screen(typed_shown(""), 60, "the name rubbed out")
        game.xdotool("type", "--window", game.window, "--delay", "150", "Wine_1")
        game.wait_for_screen(typed_shown("Wine_1"), 60, "the second name typed")
        self.shot(game, "wine-name-screen.png")
        game.press("Return")
        game.wait_for_screen(menu_shown, 60, "the menu once the name is registered")

        def games():
            return self.api("/api/v1/players/Wine_1/replays")["games"]
        wait_for(lambda: games() and games()[0]["state"] != "queued", 120,
                 "the game sent and played again by the server")
        proven = games()[0]
        self.assertEqual(proven["state"], "verified", proven)

        game.key_until("h", table_shown, 60, "the table after H")
        game.key_until("w", world_shown, 60, "the world page after W")
        game.wait_for_screen(fetched_shown, 60, "the page fetched")
        own = WORLD["own_rank"] % ("Wine_1", 1, proven["score"])
        game.wait_for_screen(
            lambda p: p.shows_text(FONT, own, CENTRE_X, WORLD["own_y"], ORANGE, centred=True)
            and p.shows_text(FONT, "Wine_1", WORLD["name_x"], FIRST_ROW_Y, ORANGE),
            30, "the player's row and rank")
        self.shot(game, "wine-world-page.png")
        game.key_until("space", menu_shown, 60, "the menu after a key on the page")
        status, _, err = game.quit_with_escape()
        self.assertEqual(status, 0, err)

        # That game forged: the server takes it, plays it again and rejects
        # it, and the menu turns to say so, once. The zip's copy keeps its
        # replays and its outbox beside it.
        outbox = os.path.join(self.dir.path, "outbox")
        forged = forge_into_outbox(os.path.join(self.dir.path, "last.gvr"), outbox)
        game = self.start_windows_game(
            self.dir, args=["--no-demo"],
            ready=lambda p: menu_shown(p) or refused_shown(p))
        see_the_forgery_refused(self, game, forged, outbox, games,
                                lambda g: self.shot(g, "wine-refused-screen.png"))
        began = time.monotonic()
        status, _, err = game.quit_with_escape()
        quiet_quit = time.monotonic() - began
        self.assertEqual(status, 0, err)
        self.assertEqual(os.listdir(os.path.join(outbox, "sent")), [])

        # A server that takes the connection and never answers, with the
        # name kept for it too: a game sent there hangs beside the menu,
        # whose frames keep their pace, and quitting waits its second.
        hanging = Hanging()
        self.addCleanup(hanging.close)
        address = "http://127.0.0.1:%d" % hanging.port
        with open(self.dir.config_path, "wb") as f:
            f.write(CRLF_CONFIG + ("[Gyrovel]\r\nserver = %s/\r\n" % address).encode())
        users = os.path.join(wine.PREFIX, "drive_c", "users")
        tokens = [os.path.join(users, u, "AppData", "Roaming", "Gyrovel", "world-tokens.txt")
                  for u in sorted(os.listdir(users))]
        tokens = [t for t in tokens if os.path.exists(t)]
        self.assertEqual(len(tokens), 1, "the prefix's world-tokens.txt")
        with open(tokens[0]) as f:
            token = f.read().split()[2]
        with open(tokens[0], "a") as f:
            f.write("%s Wine_1 %s\r\n" % (address, token))
        game = self.start_windows_game(self.dir, args=["--no-demo"])
        quiet = frame_gaps(self.display, game.window, MEASURED_SECONDS)
        game.point_at(*HOT_SPOTS["play"])
        game.click_until(playing, 60, "a game to start after a click on Play")
        game.wait_for_screen(lambda p: playing(p) and not shows_top_line(p, "Score: 0"), 60,
                             "the score to rise")
        game.strike_in_play("Escape", menu_shown, 90, "the menu after the game")
        wait_for(lambda: hanging.held, 60, "the game's request reaching the hanging server")
        sending = frame_gaps(self.display, game.window, MEASURED_SECONDS)
        began = time.monotonic()
        status, _, err = game.quit_with_escape()
        quit_took = time.monotonic() - began
        self.assertEqual(status, 0, err)
        self.assertEqual(len([n for n in os.listdir(outbox) if n.endswith(".gvr")]), 1)
        for gaps in (quiet, sending):
            self.assertGreater(len(gaps), 10)
        print("\nunder Wine, frames: %d in %.0f s on the menu with nothing sent, busiest %.1f ms; "
              "%d on the menu while a game's request hangs, busiest %.1f ms (%.2f times)" % (
                  len(quiet) + 1, MEASURED_SECONDS, max(quiet) * 1000,
                  len(sending) + 1, max(sending) * 1000, max(sending) / max(quiet)))
        print("under Wine, quitting took %.2f s from the first Escape with a game's request "
              "hanging, %.2f s with nothing being sent" % (quit_took, quiet_quit))


MEASURED_SECONDS = 3.0


if __name__ == "__main__":
    unittest.main()

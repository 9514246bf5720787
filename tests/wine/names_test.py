"""gyrovel.exe under Wine for a Windows player whose names are not ASCII,
in a fresh prefix of its own whose user is José (so %APPDATA% and
%LOCALAPPDATA% hold an é): the zip unpacked into folders named with an
accent, with letters beyond the ANSI code page and beyond the Basic
Multilingual Plane, verifies replays named so on its command line, starts
in a window with the settings of the allegro.cfg beside it, plays, and
keeps a record and replays that verify; the setup program's default
install for José plays, keeps its record and replays in his %APPDATA%,
watches the last game with R, keeps best.gvr from game to game, and
--scores --verify verifies the table.

GYROVEL_ZIP and GYROVEL_SETUP name the zip and the setup program,
GYROVEL_BUILD_DIR the Linux build (what the window tests know of the game),
GYROVEL_WINDOWS_BUILD_DIR the Windows one."""

import os
import re
import shutil
import struct
import sys
import tempfile
import types
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))

import wine  # noqa: E402
import window_test  # noqa: E402
from gamewindow import FACTS, REPLAY_SCORE_AT, SCREEN_H, SCREEN_W, TEST_CONFIG  # noqa: E402

ZIP = os.environ["GYROVEL_ZIP"]
SETUP = os.environ["GYROVEL_SETUP"]
SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
GOLDEN_REPLAY = os.path.join(SOURCE_DIR, "tests", "replays", "pilot-unpaced-levels-1-4.gvr")
USER = "José"
# An accent the ANSI code page has; a letter it lacks (Ł) and one beyond the
# Basic Multilingual Plane (𝒢: a pair of surrogates in UTF-16).
ZIP_FOLDERS = ["C:\\Jeux\\Zipé", "C:\\Jeux\\Łódź 𝒢"]
RUN_TIMEOUT = 300
FOOT = tuple(FACTS["foot_label"])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def replay_shown(pic):
    return pic.shows_text(window_test.FONT, "Replay", *FOOT, centred=True)


class NamesUnderWine(window_test.WineWindowTest):
    # At this size the game would take scale 2 by itself.
    screen = (1920, 1080)

    @classmethod
    def setUpClass(cls):
        cls.home, cls.saved_env = wine.fresh_prefix_and_home("gyrovel-names-home-", USER)
        super().setUpClass()
        users = [u for u in os.listdir(os.path.join(wine.PREFIX, "drive_c", "users"))
                 if u != "Public"]
        assert users == [USER], users

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        wine.give_back_home(cls.home, cls.saved_env)

    def setUp(self):
        self.profile = "C:\\users\\" + USER
        self.app_data = self.profile + "\\AppData\\Roaming\\Gyrovel"
        # The library's own settings for the tests (the silent sound driver),
        # for the installed copy: nothing of the test's in the program's folder.
        self.library_settings = tempfile.mkdtemp(prefix="gyrovel-names-allegro-")
        self.addCleanup(shutil.rmtree, self.library_settings, True)
        with open(os.path.join(self.library_settings, "allegro.cfg"), "w") as f:
            f.write(TEST_CONFIG)

    def run_exe(self, args, what):
        return wine.run(args, RUN_TIMEOUT, display=self.display.name, what=what,
                        extra_env={"ALLEGRO": None})

    def unpack_zip(self, folder):
        path = wine.linux_path(folder)
        shutil.rmtree(path, ignore_errors=True)
        with zipfile.ZipFile(ZIP) as z:
            z.extractall(path)
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def verify(self, exe, replay):
        code, out, err = self.run_exe([exe, "--verify-replay", replay], "--verify-replay")
        self.assertEqual(code, 0, out + err)
        self.assertTrue(out.startswith(replay + ": score "), out)
        self.assertIn("as recorded", out)
        return out

    def test_the_zip_takes_files_named_beyond_ascii_on_its_command_line(self):
        for folder in ZIP_FOLDERS:
            with self.subTest(folder=folder):
                path = self.unpack_zip(folder)
                exe = folder + "\\gyrovel.exe"
                name = "Replé 𝒢.gvr"
                shutil.copy(GOLDEN_REPLAY, os.path.join(path, name))
                self.verify(exe, folder + "\\" + name)
                # A file that is not there is named as it was given.
                missing = folder + "\\Nulle part é.gvr"
                code, out, err = self.run_exe([exe, "--verify-replay", missing], "a missing replay")
                self.assertEqual(code, 1, out + err)
                self.assertIn("cannot verify %s: there is no such file" % missing, err)

    def test_the_zip_in_a_folder_named_beyond_the_code_page_plays_and_keeps_its_files(self):
        folder = ZIP_FOLDERS[1]
        path = self.unpack_zip(folder)
        window_test.widen_pickup(path)
        # The library reads the allegro.cfg beside the program, and takes
        # its settings from there: scale 1 where the desktop would give 2.
        config = (TEST_CONFIG + "\n[Gyrovel]\nscale = 1\n").replace("\n", "\r\n").encode()
        with open(os.path.join(path, "allegro.cfg"), "wb") as f:
            f.write(config)
        where = types.SimpleNamespace(path=path, build_dir=window_test.BUILD_DIR)
        game = self.start_windows_game(where, args=["--no-demo"], program=folder + "\\gyrovel.exe")
        self.assertEqual(game.window_size(), (SCREEN_W, SCREEN_H))
        window_test.play_a_game(game)
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        self.assertNotIn("gyrovel: cannot", err)

        saved = read(os.path.join(path, "allegro.cfg"))
        found = re.search(rb"\r\nhiscore = (\d+)\r\n", saved)
        self.assertTrue(saved.startswith(config) and found, saved)
        self.assertGreaterEqual(int(found.group(1)), 10, saved)
        kept = read(os.path.join(path, "last.gvr"))
        self.assertEqual(read(os.path.join(path, "best.gvr")), kept)
        score = struct.unpack_from("<i", kept, REPLAY_SCORE_AT)[0]
        out = self.verify(folder + "\\gyrovel.exe", folder + "\\last.gvr")
        self.assertIn("score %d," % score, out)

    def start_installed_game(self, folder):
        where = types.SimpleNamespace(path=wine.linux_path(folder), build_dir=window_test.BUILD_DIR)
        return self.start_windows_game(
            where, args=["--no-demo", "--scale", "1"], program=folder + "\\gyrovel.exe",
            extra_env={"ALLEGRO": "Z:" + self.library_settings.replace("/", "\\")})

    def test_the_default_install_plays_keeps_and_replays_in_the_players_profile(self):
        code, out, err = wine.run([SETUP, "/S"], RUN_TIMEOUT, display=self.display.name,
                                  what="the silent install")
        self.assertEqual(code, 0, out + err)
        wine.wait_quiet(RUN_TIMEOUT)
        folder = self.profile + "\\AppData\\Local\\Programs\\Gyrovel"
        self.assertTrue(os.path.isfile(wine.linux_path(folder + "\\gyrovel.exe")))
        window_test.widen_pickup(wine.linux_path(folder))
        records = wine.linux_path(self.app_data)

        # A first game: its record and its replays in José's %APPDATA%.
        game = self.start_installed_game(folder)
        window_test.play_a_game(game)
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        self.assertNotIn("gyrovel: cannot", err)
        self.assertTrue({"gyrovel.cfg", "last.gvr", "best.gvr", "scores.txt"}
                        <= set(os.listdir(records)), os.listdir(records))
        first = read(os.path.join(records, "last.gvr"))

        # R watches it; then a second game: the first game's best.gvr is read
        # and judged, never moved aside.
        game = self.start_installed_game(folder)
        game.key_until("r", replay_shown, 60, '"Replay" after R on the menu')
        game.key_until("Escape", window_test.menu_shown, 60, "the menu after Escape in the replay")
        window_test.play_a_game(game)
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        self.assertNotIn("gyrovel: cannot", err)
        self.assertNotIn("no replay of this game", err)
        self.assertEqual([n for n in os.listdir(records) if "unreadable" in n], [])
        self.assertNotEqual(read(os.path.join(records, "last.gvr")), first)

        # Every game on the table verifies, and so does the best.
        exe = folder + "\\gyrovel.exe"
        code, out, err = self.run_exe([exe, "--scores", "--verify"], "--scores --verify")
        self.assertEqual(code, 0, out + err)
        rows = [line for line in out.splitlines() if line.strip()]
        self.assertGreaterEqual(len([r for r in rows if r.endswith(" verified")]), 2, out)
        self.assertNotIn("NOT-verified", out)
        self.verify(exe, self.app_data + "\\best.gvr")


if __name__ == "__main__":
    unittest.main(verbosity=2)

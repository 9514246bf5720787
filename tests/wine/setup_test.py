"""The setup program under Wine, in a fresh prefix of its own: a silent
install puts the game, its shortcuts and its uninstall entry in place; the
installed game, played in a virtual X window, saves its record under
%APPDATA%; installing again over it replaces the program and keeps the
record; the uninstaller named in the registry takes the program, the
shortcuts and the entry away and leaves the record; an install into another
folder (/D=) finds the record again.

GYROVEL_SETUP names the setup program, GYROVEL_VERSION the version it must
register, GYROVEL_WINDOWS_BUILD_DIR the Windows build (the files it must
install), GYROVEL_BUILD_DIR the Linux build (what the window tests know of
the game)."""

import os
import re
import shutil
import sys
import tempfile
import time
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))

import wine  # noqa: E402
import window_test  # noqa: E402
from gamewindow import HOT_SPOTS, TEST_CONFIG  # noqa: E402

SETUP = os.environ["GYROVEL_SETUP"]
VERSION = os.environ["GYROVEL_VERSION"]
WINDOWS_BUILD_DIR = os.environ["GYROVEL_WINDOWS_BUILD_DIR"]
SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Gyrovel"
# A setup or uninstall that has not ended in this time has hung.
SETUP_TIMEOUT = 300
# Where /D= puts the second install.
OTHER_FOLDER = r"C:\Games\Gyrovel"


def installed_marker():
    """The setup program's mark, named once, in the platform layer's header."""
    with open(os.path.join(SOURCE_DIR, "src", "platform", "platform.h")) as f:
        return re.search(r'INSTALLED_MARKER = "([^"]+)"', f.read()).group(1)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def linux_path(windows_path):
    """The prefix's file for a path on its C: drive."""
    drive, rest = windows_path.split(":", 1)
    assert drive.upper() == "C", windows_path
    return os.path.join(wine.PREFIX, "drive_c", *rest.strip("\\").split("\\"))


def names_the_game(lnk, exe):
    """Whether the shortcut file points at the Windows path `exe`: a .lnk
    holds its target's path in the ANSI or the UTF-16 form, or both."""
    data = read(lnk)
    return exe.encode("ascii") in data or exe.encode("utf-16-le") in data


def saved_record(config):
    """The hiscore of the [Gyrovel] section of the bytes of a config file."""
    found = re.search(rb"\[Gyrovel\]\r?\n(?:.*\r?\n)*?hiscore = (\d+)\r?\n", config)
    return int(found.group(1)) if found else None


class SetupUnderWine(window_test.WineWindowTest):
    @classmethod
    def setUpClass(cls):
        # A fresh prefix, and a home of its own: Wine links the prefix's
        # Desktop and documents to the home's folders, which the real one's
        # must never be.
        if os.path.exists(wine.PREFIX):
            wine.end_prefix()
            shutil.rmtree(wine.PREFIX)
        cls.home = tempfile.mkdtemp(prefix="gyrovel-setup-home-")
        cls.saved_env = {k: os.environ.get(k) for k in ("HOME", "XDG_CONFIG_HOME",
                                                        "XDG_DATA_HOME", "XDG_DESKTOP_DIR")}
        os.environ["HOME"] = cls.home
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR"):
            os.environ.pop(name, None)
        began = time.monotonic()
        super().setUpClass()
        wine.log("setup test: a fresh prefix in %.1f s" % (time.monotonic() - began))

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        wine.end_prefix()
        for name, value in cls.saved_env.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        shutil.rmtree(cls.home, ignore_errors=True)

    def setUp(self):
        users = [u for u in os.listdir(os.path.join(wine.PREFIX, "drive_c", "users"))
                 if u != "Public"]
        self.assertEqual(len(users), 1, users)
        self.profile = "C:\\users\\" + users[0]
        self.default_folder = self.profile + r"\AppData\Local\Programs\Gyrovel"
        self.records = linux_path(self.profile + r"\AppData\Roaming\Gyrovel")
        self.start_menu = linux_path(self.profile + r"\AppData\Roaming\Microsoft\Windows"
                                     r"\Start Menu\Programs\Gyrovel.lnk")
        self.desktop = linux_path(self.profile + r"\Desktop\Gyrovel.lnk")
        # The library's own settings for the tests (the silent sound driver),
        # from a folder of their own: nothing of the test's in the program's.
        self.library_settings = tempfile.mkdtemp(prefix="gyrovel-setup-allegro-")
        self.addCleanup(shutil.rmtree, self.library_settings, True)
        with open(os.path.join(self.library_settings, "allegro.cfg"), "w") as f:
            f.write(TEST_CONFIG)

    def step(self, what, began):
        wine.log("setup test: %s in %.1f s" % (what, time.monotonic() - began))

    def run_windows(self, args, what):
        code, out, err = wine.run(args, SETUP_TIMEOUT, display=self.display.name, what=what)
        self.assertEqual(code, 0, "%s: %s%s" % (what, out, err))
        # Whatever it left running (an uninstaller's copy of itself) ends too.
        wine.wait_quiet(SETUP_TIMEOUT)

    def uninstall_entry(self):
        """The uninstall key's values by name, or None when there is no key."""
        code, out, _ = wine.run(["reg", "query", UNINSTALL_KEY], 120, what="reg query")
        if code != 0:
            return None
        values = {}
        for line in out.splitlines():
            found = re.match(r"\s+(\S+)\s+(REG_\w+)\s*(.*)$", line)
            if found:
                values[found.group(1)] = found.group(3).strip()
        return values

    def check_installed(self, folder):
        """The program's files, shortcuts and uninstall entry for an install
        into the Windows folder `folder`."""
        path = linux_path(folder)
        self.assertEqual(sorted(os.listdir(path)),
                         sorted(["gyrovel.exe", "gyrovel.dat", "README.txt", "uninstall.exe",
                                 installed_marker()]))
        for name in ("gyrovel.exe", "gyrovel.dat"):
            self.assertEqual(read(os.path.join(path, name)),
                             read(os.path.join(WINDOWS_BUILD_DIR, name)), name)
        exe = folder + "\\gyrovel.exe"
        for lnk in (self.start_menu, self.desktop):
            self.assertTrue(os.path.isfile(lnk), lnk)
            self.assertTrue(names_the_game(lnk, exe), lnk)

        entry = self.uninstall_entry()
        self.assertIsNotNone(entry, "no " + UNINSTALL_KEY)
        uninstaller = folder + "\\uninstall.exe"
        expected = {"DisplayName": "Gyrovel", "DisplayVersion": VERSION,
                    "DisplayIcon": exe + ",0", "InstallLocation": folder,
                    "UninstallString": '"%s"' % uninstaller,
                    "QuietUninstallString": '"%s" /S' % uninstaller,
                    "NoModify": "0x1", "NoRepair": "0x1"}
        for name, value in expected.items():
            self.assertEqual(entry.get(name), value, name)
        self.assertTrue(entry.get("Publisher"), entry)
        size = sum(os.path.getsize(os.path.join(path, n)) for n in os.listdir(path)) // 1024
        self.assertLessEqual(abs(int(entry["EstimatedSize"], 16) - size), 8, entry)

    def start_installed_game(self, folder):
        """The installed game, started in its folder as its shortcut starts it."""
        # What the window tests know of the game (its pointer) is the Linux build's.
        where = types.SimpleNamespace(path=linux_path(folder), build_dir=window_test.BUILD_DIR)
        game = self.start_windows_game(
            where, args=["--no-demo"], program=folder + "\\gyrovel.exe",
            extra_env={"ALLEGRO": "Z:" + self.library_settings.replace("/", "\\")})
        return game

    def test_install_play_reinstall_uninstall_and_install_again(self):
        marker = installed_marker()

        # Installs silently where per-user programs go.
        began = time.monotonic()
        self.run_windows([SETUP, "/S"], "the silent install")
        self.check_installed(self.default_folder)
        self.step("installed and checked", began)

        # The installed game plays and keeps its record with the player,
        # though its own folder could hold it; the replays go there too.
        began = time.monotonic()
        folder = linux_path(self.default_folder)
        window_test.widen_pickup(folder)
        game = self.start_installed_game(self.default_folder)
        game.point_at(*HOT_SPOTS["play"])
        game.click_until(window_test.playing, 60, "a game to start after a click on Play")
        game.wait_for_screen(lambda p: window_test.playing(p)
                             and not window_test.shows_top_line(p, "Score: 0"),
                             60, "the score to rise")
        game.strike_in_play("Escape", window_test.menu_shown, 90,
                            "the menu after Escape ended the game")
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        self.assertNotIn("gyrovel: cannot", err)
        config = read(os.path.join(self.records, "gyrovel.cfg"))
        record = saved_record(config)
        self.assertIsNotNone(record, config)
        self.assertGreaterEqual(record, 10, config)
        self.assertTrue(os.path.isfile(os.path.join(self.records, "last.gvr")))
        self.assertFalse({"allegro.cfg", "last.gvr"} & set(os.listdir(folder)))
        self.step("played to a record of %d in %%APPDATA%%" % record, began)

        # Installing over it replaces the program (the widened datafile goes)
        # and keeps the player's files.
        began = time.monotonic()
        kept = {name: read(os.path.join(self.records, name)) for name in os.listdir(self.records)}
        self.run_windows([SETUP, "/S"], "the install over the first")
        self.check_installed(self.default_folder)
        self.assertEqual({n: read(os.path.join(self.records, n)) for n in os.listdir(self.records)},
                         kept)
        self.step("installed over it and checked", began)

        # The uninstaller the registry names, run as "Installed apps" runs it
        # for a quiet removal: the program, its shortcuts and its entry go;
        # the player's files stay.
        began = time.monotonic()
        quiet = self.uninstall_entry()["QuietUninstallString"]
        found = re.match(r'"([^"]+)"\s*(.*)$', quiet)
        self.run_windows([found.group(1)] + found.group(2).split(), "the uninstaller")
        self.assertFalse(os.path.exists(folder), os.listdir(folder) if os.path.isdir(folder) else "")
        self.assertFalse(os.path.exists(self.start_menu))
        self.assertFalse(os.path.exists(self.desktop))
        self.assertIsNone(self.uninstall_entry())
        self.assertEqual({n: read(os.path.join(self.records, n)) for n in os.listdir(self.records)},
                         kept)
        self.step("uninstalled and checked", began)

        # Installed again, elsewhere: the game finds the record.
        began = time.monotonic()
        self.run_windows([SETUP, "/S", "/D=" + OTHER_FOLDER], "the install into another folder")
        self.check_installed(OTHER_FOLDER)
        self.assertTrue(os.path.isfile(os.path.join(linux_path(OTHER_FOLDER), marker)))
        game = self.start_installed_game(OTHER_FOLDER)
        game.point_at(*HOT_SPOTS["play"])
        # The menu's top line shows the record too: the button is held until
        # a game's frame shows it, or a click let go at once may be missed.
        game.click_until(
            lambda p: window_test.playing(p) and window_test.shows_top_line(p, "Hi: %d" % record),
            60, "the record, Hi: %d, on the top line of a game" % record)
        game.strike_in_play("Escape", window_test.menu_shown, 90,
                            "the menu after Escape ended the game")
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        self.step("installed again into %s and found the record" % OTHER_FOLDER, began)


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)

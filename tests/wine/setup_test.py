"""The setup program under Wine, in a fresh prefix of its own: a silent
install puts the game, its shortcuts and its uninstall entry in place; the
installed game, played in a virtual X window, saves its record under
%APPDATA%; installing again over it replaces the program and keeps the
record; the uninstaller named in the registry takes the program, the
shortcuts and the entry away and leaves the record; an install into another
folder (/D=) finds the record again. Over a running copy, silently and
through the pages, the setup and the uninstaller replace and remove
nothing until the game has ended; a /D= the setup cannot take and a file
it cannot write are refused, the old copy kept; the folders /D= made go
with the uninstall. The licence page is in plain words.

GYROVEL_SETUP names the setup program, GYROVEL_VERSION the version it must
register, GYROVEL_WINDOWS_BUILD_DIR the Windows build (the files it must
install), GYROVEL_BUILD_DIR the Linux build (what the window tests know of
the game)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import types
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))

import wine  # noqa: E402
import window_test  # noqa: E402
from gamewindow import HOT_SPOTS, TEST_CONFIG, wait_for  # noqa: E402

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


def names_the_game(lnk, exe):
    """Whether the shortcut file points at the Windows path `exe`: a .lnk
    holds its target's path in the ANSI or the UTF-16 form, or both."""
    data = read(lnk)
    return exe.encode("ascii") in data or exe.encode("utf-16-le") in data


def saved_record(config):
    """The hiscore of the [Gyrovel] section of the bytes of a config file."""
    found = re.search(rb"\[Gyrovel\]\r?\n(?:.*\r?\n)*?hiscore = (\d+)\r?\n", config)
    return int(found.group(1)) if found else None


class SetupPrefix(window_test.WineWindowTest):
    """A fresh prefix and home for the class, and what its tests share."""

    @classmethod
    def setUpClass(cls):
        cls.home, cls.saved_env = wine.fresh_prefix_and_home("gyrovel-setup-home-")
        began = time.monotonic()
        super().setUpClass()
        wine.log("setup test: a fresh prefix in %.1f s" % (time.monotonic() - began))

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        wine.give_back_home(cls.home, cls.saved_env)

    def setUp(self):
        users = [u for u in os.listdir(os.path.join(wine.PREFIX, "drive_c", "users"))
                 if u != "Public"]
        self.assertEqual(len(users), 1, users)
        self.profile = "C:\\users\\" + users[0]
        self.default_folder = self.profile + r"\AppData\Local\Programs\Gyrovel"
        self.records = wine.linux_path(self.profile + r"\AppData\Roaming\Gyrovel")
        self.start_menu = wine.linux_path(self.profile + r"\AppData\Roaming\Microsoft\Windows"
                                          r"\Start Menu\Programs\Gyrovel.lnk")
        self.desktop = wine.linux_path(self.profile + r"\Desktop\Gyrovel.lnk")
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
        path = wine.linux_path(folder)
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
        where = types.SimpleNamespace(path=wine.linux_path(folder), build_dir=window_test.BUILD_DIR)
        game = self.start_windows_game(
            where, args=["--no-demo"], program=folder + "\\gyrovel.exe",
            extra_env={"ALLEGRO": "Z:" + self.library_settings.replace("/", "\\")})
        return game


class SetupUnderWine(SetupPrefix):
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
        folder = wine.linux_path(self.default_folder)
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
        self.assertTrue(os.path.isfile(os.path.join(wine.linux_path(OTHER_FOLDER), marker)))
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


class SetupWindow:
    """A setup or uninstaller run through its pages by the keyboard, as a
    player would: Return takes the default button of each page."""

    def __init__(self, test, args):
        self.test = test
        self.display = test.display
        self.before = set(self.windows())
        self.proc = wine.start(args, display=self.display.name)
        test.addCleanup(self.kill)
        self.window = wait_for(lambda: self.new_window(), SETUP_TIMEOUT, "the setup's window")

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True,
                              env={"DISPLAY": self.display.name, "PATH": os.environ["PATH"]}).stdout

    def windows(self):
        return self.xdotool("search", "--onlyvisible", "--name", "^Gyrovel ").split()

    def new_window(self):
        if self.proc.poll() is not None:
            raise AssertionError("the setup ended early (status %d): %s"
                                 % (self.proc.returncode, self.proc.stderr.read().decode()))
        found = [w for w in self.windows() if w not in self.before]
        return found[0] if found else None

    def picture(self):
        g = dict(line.split("=") for line in
                 self.xdotool("getwindowgeometry", "--shell", self.window).split())
        return self.display.grab(self.window, int(g["WIDTH"]), int(g["HEIGHT"])).data

    def steady_picture(self):
        last = [None]

        def steady():
            pic = self.picture()
            same = pic == last[0]
            last[0] = pic
            return pic if same else None
        return wait_for(steady, 60, "the setup's page to settle", step=0.3)

    def next_page(self, what):
        """Return on the page shown, until another page shows."""
        shown = self.steady_picture()
        deadline = time.monotonic() + 60
        while True:
            self.xdotool("windowfocus", "--sync", self.window)
            self.xdotool("key", "Return")
            try:
                return wait_for(lambda: self.picture() != shown, 10, what, step=0.2)
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def answer_message(self, key):
        """Waits for a message box of the setup's own and answers it with `key`."""
        self.before.add(self.window)
        box = wait_for(self.new_window, SETUP_TIMEOUT, "the setup's message")
        self.xdotool("windowfocus", "--sync", box)
        self.xdotool("key", key)
        wait_for(lambda: box not in self.windows(), 60, "the message to close")
        self.before.discard(self.window)

    def close(self):
        """Return on the last page, until the program ends; its status."""
        deadline = time.monotonic() + 60
        while self.proc.poll() is None:
            self.xdotool("windowfocus", "--sync", self.window)
            self.xdotool("key", "Return")
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                if time.monotonic() > deadline:
                    raise AssertionError("the last page did not close")
        return self.wait_exit()

    def wait_exit(self):
        try:
            self.proc.communicate(timeout=SETUP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the setup did not end within %d s" % SETUP_TIMEOUT)
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            wine.end_group(self.proc)


class SetupOverARunningGame(SetupPrefix):
    """The setup and the uninstaller over a copy that is running: nothing is
    removed or replaced while it runs. The player is asked to close it; a
    silent run waits a while, then fails, touching nothing, or goes on once
    the game has ended in that time."""

    def install(self, *args):
        self.run_windows([SETUP, "/S"] + list(args), "the silent install")
        wine.wait_quiet(SETUP_TIMEOUT)

    def folder_state(self, folder):
        """Every file of the program's folder with its bytes, the shortcuts
        and the uninstall entry."""
        path = wine.linux_path(folder)
        return ({n: read(os.path.join(path, n)) for n in os.listdir(path)},
                os.path.isfile(self.start_menu), os.path.isfile(self.desktop),
                self.uninstall_entry())

    def installed_and_marked(self):
        """An install, marked so that a file replaced by the same version's
        shows: its README gets a line of its own."""
        self.install()
        with open(os.path.join(wine.linux_path(self.default_folder), "README.txt"), "ab") as f:
            f.write(b"Kept from the copy installed first.\r\n")
        return self.folder_state(self.default_folder)

    def check_still_works(self, game, kept):
        """The copy is as it was, and the game running from it goes on and
        quits as ever."""
        self.assertEqual(self.folder_state(self.default_folder), kept)
        self.assertIsNone(game.proc.poll(), "the game ended")
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)

    def test_silent_setup_and_uninstall_wait_then_fail_touching_nothing(self):
        kept = self.installed_and_marked()
        game = self.start_installed_game(self.default_folder)
        uninstaller = self.default_folder + "\\uninstall.exe"
        cases = [("the setup", [SETUP, "/S"]),
                 # As a script runs it to learn how it went: in place, waited for.
                 ("the uninstaller", [uninstaller, "/S", "_?=" + self.default_folder])]
        for what, args in cases:
            with self.subTest(what):
                began = time.monotonic()
                code, _, err = wine.run(args, SETUP_TIMEOUT, display=self.display.name, what=what)
                self.step("%s refused, status %d" % (what, code), began)
                self.assertEqual(code, 2, err)
                self.assertIn("Gyrovel is still running from %s" % self.default_folder, err)
                self.assertEqual(self.folder_state(self.default_folder), kept)

        # As "Installed apps" runs it: the uninstaller's copy of itself, left
        # running in the temporary folder, waits and gives up the same way.
        began = time.monotonic()
        quiet = self.uninstall_entry()["QuietUninstallString"]
        found = re.match(r'"([^"]+)"\s*(.*)$', quiet)
        self.assertEqual(wine.run([found.group(1)] + found.group(2).split(), SETUP_TIMEOUT,
                                  display=self.display.name, what="the quiet uninstall")[0], 0)
        wait_for(lambda: not wine.running_in_prefix("Un_A.exe"), SETUP_TIMEOUT,
                 "the uninstaller's copy of itself to end")
        self.step("the quiet uninstall gave up", began)
        self.check_still_works(game, kept)
        self.assertEqual(self.folder_state(self.default_folder), kept)
        # And it starts again from there.
        self.start_installed_game(self.default_folder).quit_with_escape()

    def test_a_game_that_ends_while_the_setup_waits(self):
        kept = self.installed_and_marked()
        game = self.start_installed_game(self.default_folder)
        setup = wine.start([SETUP, "/S"], display=self.display.name)
        self.addCleanup(wine.end_group, setup)
        wine.read_stderr_until(setup, "waiting up to", SETUP_TIMEOUT)
        self.check_still_works(game, kept)
        setup.communicate(timeout=SETUP_TIMEOUT)
        self.assertEqual(setup.returncode, 0)
        wine.wait_quiet(SETUP_TIMEOUT)
        self.check_installed(self.default_folder)

        # And so for the uninstaller.
        game = self.start_installed_game(self.default_folder)
        uninstaller = wine.start([self.default_folder + "\\uninstall.exe", "/S",
                                  "_?=" + self.default_folder], display=self.display.name)
        self.addCleanup(wine.end_group, uninstaller)
        wine.read_stderr_until(uninstaller, "waiting up to", SETUP_TIMEOUT)
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        uninstaller.communicate(timeout=SETUP_TIMEOUT)
        self.assertEqual(uninstaller.returncode, 0)
        # In place (_?=), it cannot remove itself; all else is gone.
        self.assertEqual(os.listdir(wine.linux_path(self.default_folder)), ["uninstall.exe"])
        self.assertIsNone(self.uninstall_entry())

    def test_the_pages_ask_to_close_the_game(self):
        kept = self.installed_and_marked()
        game = self.start_installed_game(self.default_folder)

        # The licence, the parts, the folder; then Install: Cancel on the
        # message leaves everything as it was.
        began = time.monotonic()
        setup = SetupWindow(self, [SETUP])
        for page in ("the parts", "the folder", "the install's progress"):
            setup.next_page(page)
        setup.answer_message("Escape")
        self.assertEqual(setup.wait_exit(), 1)
        self.step("the setup's pages cancelled", began)
        self.assertEqual(self.folder_state(self.default_folder), kept)
        self.assertIsNone(game.proc.poll(), "the game ended")

        # The uninstaller: Retry once the game is closed goes on.
        began = time.monotonic()
        uninstall = SetupWindow(self, [self.default_folder + "\\uninstall.exe",
                                       "_?=" + self.default_folder])
        uninstall.next_page("the uninstall's progress")
        uninstall.before.add(uninstall.window)
        box = wait_for(uninstall.new_window, SETUP_TIMEOUT, "the uninstaller's message")
        uninstall.before.discard(uninstall.window)
        self.assertEqual(self.folder_state(self.default_folder), kept)
        # The game's window, under the uninstaller's, no longer takes the
        # keyboard under Wine: the game is ended as a crash or Task Manager
        # would end it.
        self.assertIsNone(game.proc.poll(), "the game ended")
        wine.end_group(game.proc)
        uninstall.xdotool("windowfocus", "--sync", box)
        uninstall.xdotool("key", "Return")
        self.assertEqual(uninstall.close(), 0)
        self.assertEqual(os.listdir(wine.linux_path(self.default_folder)), ["uninstall.exe"])
        self.step("uninstalled through its pages after Retry", began)


class SetupFolders(SetupPrefix):
    """What /D= asks for: a folder the setup cannot take is refused, nothing
    installed; the folders it made are taken away by the uninstaller, those
    that were there before stay."""

    def test_a_folder_it_cannot_take_is_refused(self):
        cases = [
            # Quoted, as a command prompt passes a folder with spaces.
            r"/D=C:\Quoted Folder\Gyrovel",
            r"/d=C:\Lower\Gyrovel",
            r"/D=Relative\Gyrovel",
        ]

        def state():
            folder = wine.linux_path(self.default_folder)
            return (sorted(os.listdir(wine.linux_path("C:\\"))),
                    sorted(os.listdir(folder)) if os.path.isdir(folder) else None,
                    self.uninstall_entry())
        before = state()
        for arg in cases:
            with self.subTest(arg):
                code, _, err = wine.run([SETUP, "/S", arg], SETUP_TIMEOUT, what="the setup")
                wine.wait_quiet(SETUP_TIMEOUT)
                self.assertEqual(code, 2, err)
                self.assertIn("The folder given with /D= cannot be used", err)
                self.assertEqual(state(), before)

    def test_the_uninstaller_takes_away_the_folders_made(self):
        # C:\Kept was there; the setup makes C:\Kept\Made and the install
        # folder, and the install over it keeps that record.
        os.makedirs(wine.linux_path(r"C:\Kept"))
        folder = r"C:\Kept\Made\Gyrovel"
        for what in ("the install", "the install over it"):
            self.run_windows([SETUP, "/S", "/D=" + folder], what)
        self.check_installed(folder)
        quiet = self.uninstall_entry()["QuietUninstallString"]
        found = re.match(r'"([^"]+)"\s*(.*)$', quiet)
        self.run_windows([found.group(1)] + found.group(2).split(), "the uninstaller")
        self.assertFalse(os.path.exists(wine.linux_path(r"C:\Kept\Made")))
        self.assertEqual(os.listdir(wine.linux_path(r"C:\Kept")), [])

        # A folder made but holding the player's file stays, and so do those above it.
        self.run_windows([SETUP, "/S", "/D=" + folder], "the install again")
        with open(os.path.join(wine.linux_path(r"C:\Kept\Made"), "notes.txt"), "w") as f:
            f.write("mine")
        self.run_windows([found.group(1)] + found.group(2).split(), "the uninstaller")
        self.assertFalse(os.path.exists(wine.linux_path(folder)))
        self.assertEqual(os.listdir(wine.linux_path(r"C:\Kept\Made")), ["notes.txt"])

    def test_a_failed_write_leaves_the_old_copy(self):
        self.run_windows([SETUP, "/S"], "the install")
        path = wine.linux_path(self.default_folder)
        kept = {n: read(os.path.join(path, n)) for n in os.listdir(path)}
        entry = self.uninstall_entry()
        # Where the setup writes the new datafile first, a folder it cannot
        # write a file over: as a full disk would, the write fails.
        os.mkdir(os.path.join(path, "gyrovel.dat.new"))
        code, _, err = wine.run([SETUP, "/S"], SETUP_TIMEOUT, what="the setup")
        wine.wait_quiet(SETUP_TIMEOUT)
        self.assertEqual(code, 2, err)
        self.assertIn("cannot be written", err)
        os.rmdir(os.path.join(path, "gyrovel.dat.new"))
        self.assertEqual({n: read(os.path.join(path, n)) for n in os.listdir(path)}, kept)
        self.assertEqual(self.uninstall_entry(), entry)



class LicencePage(unittest.TestCase):
    """The setup's first page shows the licence as a player reads it, not
    the Debian copyright file it once was."""

    def test_the_licence_in_plain_words(self):
        with open(os.path.join(WINDOWS_BUILD_DIR, "stage", "licence.txt"), "rb") as f:
            page = f.read().decode("ascii")
        self.assertNotIn("License:", page)
        self.assertNotIn("Files:", page)
        self.assertNotIn("\n .\n", page.replace("\r\n", "\n"))
        for name in ("licence.txt", "bitstream-vera.txt"):
            with open(os.path.join(SOURCE_DIR, "dist", name)) as f:
                self.assertIn(f.read().replace("\n", "\r\n"), page, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)

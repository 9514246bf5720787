"""gyrovel.exe under Wine: its command line answers on the console it was
started from; and in a virtual X window, beside the Linux build's gyrovel,
the window opens, the title menu shows the same pixels as the Linux
game's (the sparkle aside), Play starts a game, P pauses it, Escape ends it,
Escape on the menu quits, and the high score is saved in allegro.cfg beside
the executable, the file's own CRLF line ends kept; M mutes and is saved;
F11 covers the desktop with a borderless window, the picture centred in
it, the keyboard and the mouse read there, and F11 or Alt+Enter gives the
window back, the keyboard read in it again.

GYROVEL_BUILD_DIR names the Linux build (its game, datafile sources and the
facts the window tests read), GYROVEL_WINDOWS_BUILD_DIR the Windows one."""

import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import types
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))

import wine  # noqa: E402
from gamewindow import (FACTS, HOT_SPOTS, REPLAY_SCORE_AT, SCREEN_H, SCREEN_W,  # noqa: E402
                        TEST_CONFIG, Game, GameDir, GameFont, WindowTest, menu_shown, top_line,
                        wait_for)

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
WINDOWS_BUILD_DIR = os.environ["GYROVEL_WINDOWS_BUILD_DIR"]
# The zip a player unpacks; only the test of its records needs it.
ZIP = os.environ.get("GYROVEL_ZIP")
FONT = GameFont(os.path.join(BUILD_DIR, "data", "assets", "font.bmp"))
CLEAR_OF_HOT_SPOTS = (560, 200)  # a menu point far from all three
SPARKLE_REACH = 80  # px from the pointer
# Wine's first start in a prefix, or on a busy machine, takes many seconds;
# a start that shows no window in this time has hung.
START_TIMEOUT = 90

# The test's configuration as Notepad would save it: CRLF line ends. The
# silent sound driver keeps a machine without a sound card quiet.
CRLF_CONFIG = TEST_CONFIG.replace("\n", "\r\n").encode()


def menu_differences(linux, windows):
    """The pixels where the two menus differ, but for the sparkle, which the
    menu emits at the pointer when it is on no hot spot: its particles live a
    second and wander a few tens of pixels. Both windows are 16-bit pictures
    widened to the 24-bit screen, each by its own window system's code, and
    still every pixel must be the same."""
    px, py = CLEAR_OF_HOT_SPOTS
    return [(x, y) for y in range(SCREEN_H) for x in range(SCREEN_W)
            if linux.pixel(x, y) != windows.pixel(x, y) and math.hypot(x - px, y - py) > SPARKLE_REACH]


def shows_top_line(pic, text):
    x, y, ink = top_line(text.split(":")[0])
    return pic.shows_text(FONT, text, x, y, ink)


def playing(pic):
    """A frame of play: the lives on the top line (a time-out may have taken
    some; the ending's frames show none) over the black field."""
    return (not menu_shown(pic)
            and any(shows_top_line(pic, "Lives: %d" % n) for n in range(3, -1, -1)))


def paused_shown(pic):
    return pic.shows_text(FONT, "Paused", 320, 240, centred=True)


class WindowsDir(GameDir):
    """A private folder holding gyrovel.exe, gyrovel.dat and allegro.cfg."""

    def __init__(self):
        super().__init__(BUILD_DIR, config=None)
        os.remove(os.path.join(self.path, "gyrovel"))
        shutil.copy(os.path.join(WINDOWS_BUILD_DIR, "gyrovel.exe"), self.path)
        with open(self.config_path, "wb") as f:
            f.write(CRLF_CONFIG)

    def with_wide_pickup(self):
        widen_pickup(self.path)


def widen_pickup(folder):
    """Makes the pickup picture of the gyrovel.dat in `folder` as wide as the
    screen: the ship then takes every pickup within a turn of its orbit, and
    the score goes up by itself."""
    subprocess.run(["/usr/bin/convert", "-size", "%dx8" % SCREEN_W, "xc:#00c000", "BMP3:pickup.bmp"],
                   cwd=folder, check=True, capture_output=True)
    subprocess.run(["dat", "-n0", "-s1", "-a", "gyrovel.dat", "-t", "BMP", "pickup.bmp"],
                   cwd=folder, check=True, capture_output=True)
    os.remove(os.path.join(folder, "pickup.bmp"))


def play_a_game(game):
    """Plays a game from the menu, with a pickup as wide as the screen
    (widen_pickup): the score rises by itself; Escape ends the game and the
    menu comes back."""
    game.point_at(*HOT_SPOTS["play"])
    game.click_until(playing, 60, "a game to start after a click on Play")
    game.wait_for_screen(lambda p: playing(p) and not shows_top_line(p, "Score: 0"), 60,
                         "the score to rise")
    game.strike_in_play("Escape", menu_shown, 90, "the menu after Escape ended the game")


def lock_folder(test, path):
    """Makes `path` a folder no file can be made in, for root too where the
    file system has the immutable attribute; skips the test where neither
    holds. Given back when the test ends."""
    os.chmod(path, 0o555)
    test.addCleanup(os.chmod, path, 0o755)
    if os.geteuid() == 0 and subprocess.run(["chattr", "+i", path],
                                            capture_output=True).returncode == 0:
        test.addCleanup(subprocess.run, ["chattr", "-i", path], capture_output=True)
    probe = os.path.join(path, "probe")
    try:
        open(probe, "w").close()
    except OSError:
        return
    os.remove(probe)
    test.skipTest("no folder here is closed to this user")


class WineGame(Game):
    """gyrovel.exe run by Wine's loader, in its own process group: the copy in
    `game_dir`, or the Windows path `program` started in the folder `cwd`."""

    def __init__(self, game_dir, display, args=(), program="gyrovel.exe", cwd=None,
                 extra_env=None):
        self.display = display
        self.dir = game_dir
        self.window = None
        self.scale = 1
        self.origin = (0, 0)
        env = {"ALLEGRO": None}
        env.update(extra_env or {})
        self.proc = wine.start([program] + list(args), display=display.name,
                               cwd=cwd or game_dir.path, extra_env=env)

    def kill(self):
        if self.proc.poll() is None:
            wine.end_group(self.proc)
        wine.end_prefix()

    # Wine takes no keys sent to a window by XSendEvent: the keys go through
    # XTEST to the window with the input focus. With no window manager to
    # keep it there, the focus is given to the game's window first (the game
    # reads the keyboard only while its window has the focus).
    def key_down(self, name):
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("keydown", name)

    def key_up(self, name):
        self.xdotool("keyup", name)

    def quit_with_escape(self, timeout=60):
        # A key struck through XTEST stays down in the server when the game
        # quits while it is held: the next game on the display would start
        # with Escape held, and quit at once.
        try:
            return super().quit_with_escape(timeout)
        finally:
            self.key_up("Escape")

    def strike_until(self, name, test, timeout, what):
        """Strikes the key until `test(picture)` holds; returns that picture.
        The window may lose the focus, and the game then pauses by itself: a
        stroke may end that pause rather than start one."""
        deadline = time.monotonic() + timeout
        while True:
            self.press(name, hold=0.3)
            try:
                return self.wait_for_screen(test, min(5, max(1, deadline - time.monotonic())), what)
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def strike_in_play(self, name, test, timeout, what):
        """Strikes the key during a frame of play until `test(picture)` holds;
        returns that picture. The levels here end in moments, and a stroke
        that falls in a level's ending or intro is not taken: once play shows
        again with `test` still false, the key is struck again. Each stroke is
        short: a key held on into the title menu would quit it."""
        deadline = time.monotonic() + timeout
        while True:
            self.wait_for_screen(playing, max(1, deadline - time.monotonic()), "a frame of play")
            self.press(name, hold=0.3)
            struck = time.monotonic()

            def answered():
                pic = self.screenshot()
                if test(pic):
                    return pic
                # The game answers a key within a few frames, even a slow one.
                return "again" if playing(pic) and time.monotonic() > struck + 3 else None
            found = wait_for(answered, max(1, deadline - time.monotonic()), what, step=0.05)
            if found != "again":
                return found


class CommandLine(unittest.TestCase):
    """A windowed program has no console of its own: --help, --version and a
    bad option must still reach the one it was started from."""

    def test_help_version_and_a_bad_option(self):
        wine.ensure_prefix()
        exe = os.path.join(WINDOWS_BUILD_DIR, "gyrovel.exe")
        cases = [(["--version"], 0, "gyrovel ", ""), (["--help"], 0, "usage: gyrovel", ""),
                 (["--fps", "7"], 2, "", "gyrovel: invalid value '7' for --fps")]
        for args, status, out_start, err_start in cases:
            with self.subTest(args=args):
                code, out, err = wine.run([exe] + args, timeout=120)
                self.assertEqual(code, status, err)
                self.assertTrue(out.startswith(out_start), out)
                self.assertTrue(err.startswith(err_start), err)
        # The version is the project's, as the Linux game says it.
        linux = subprocess.run([os.path.join(BUILD_DIR, "gyrovel"), "--version"],
                               capture_output=True, text=True, timeout=30).stdout
        self.assertEqual(wine.run([exe, "--version"], timeout=120)[1].replace("\r\n", "\n"), linux)


class WineWindowTest(WindowTest):
    """Tests of gyrovel.exe in a window of one Xvfb for the class."""

    @classmethod
    def setUpClass(cls):
        wine.ensure_prefix()
        super().setUpClass()

    def start_windows_game(self, game_dir, args=(), shown=None, ready=None, **where):
        """Starts gyrovel.exe (WineGame's arguments) and waits for its menu, or
        for the screen `ready(picture)` finds when given. A
        start that hangs is ended, by its process ids and the prefix's
        wineserver, and tried once more; both are logged. `shown(game)`, if
        given, waits for the window to take its shape and sets where the
        picture is in it."""
        for attempt in (1, 2):
            began = time.monotonic()
            game = WineGame(game_dir, self.display, args, **where)
            try:
                game.find_window(timeout=START_TIMEOUT)
                if shown:
                    shown(game)
                if ready:
                    game.wait_for_screen(ready, START_TIMEOUT, "the first screen after start-up")
                else:
                    game.wait_for_menu(timeout=START_TIMEOUT)
                wine.log("gyrovel.exe showed its menu after %.1f s (attempt %d)"
                         % (time.monotonic() - began, attempt))
                self.addCleanup(game.kill)
                return game
            except AssertionError as e:
                pid = game.proc.pid
                game.kill()
                wine.log("gyrovel.exe hung at start-up (attempt %d, %.0f s): %s; ended process "
                         "group %d and the prefix's wineserver" % (attempt, time.monotonic() - began, e, pid))
        raise AssertionError("gyrovel.exe hung at start-up twice under Wine")


class UnderWine(WineWindowTest):
    def linux_menu(self):
        d = GameDir(BUILD_DIR)
        self.addCleanup(d.cleanup)
        game = Game(d, self.display, args=["--no-demo"])
        self.addCleanup(game.kill)
        game.find_window()
        game.wait_for_menu()
        game.point_at(*CLEAR_OF_HOT_SPOTS)
        pic = self.steady_screen(game)
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        return pic

    def steady_screen(self, game):
        """A screenshot once two in a row agree but for the sparkle: the one
        the pointer left where it was before may still be dying out."""
        last = [None]

        def steady():
            pic = game.screenshot()
            same = last[0] is not None and not menu_differences(last[0], pic)
            last[0] = pic
            return pic if same else None
        return wait_for(steady, 30, "a steady title menu", step=0.2)

    def test_the_windows_game_plays_and_saves_like_the_linux_one(self):
        linux = self.linux_menu()

        d = WindowsDir()
        self.addCleanup(d.cleanup)
        d.with_wide_pickup()
        game = self.start_windows_game(d, args=["--no-demo"])
        self.assertEqual(game.window_size(), (SCREEN_W, SCREEN_H))
        self.assertEqual(game.title(), "Gyrovel")

        game.point_at(*CLEAR_OF_HOT_SPOTS)
        windows = self.steady_screen(game)
        differ = menu_differences(linux, windows)
        self.assertFalse(differ, "the title menus differ in %d pixels, first %s"
                         % (len(differ), differ[:10]))

        # Play: the intro, then the game, whose score goes up on its own.
        game.point_at(*HOT_SPOTS["play"])
        game.click_until(playing, 60, "a game to start after a click on Play")
        # A frame may show "Score: 10" too briefly to be seen: the click that
        # started the game can cost its point just after.
        game.wait_for_screen(lambda p: playing(p) and not shows_top_line(p, "Score: 0"), 60,
                             "the score to rise")

        # P pauses, and P again goes on.
        game.strike_in_play("p", paused_shown, 90, '"Paused" after P')
        game.strike_until("p", lambda p: not paused_shown(p), 60, "the game to go on after P")

        # Escape ends the game and the menu comes back; Escape there quits.
        game.strike_in_play("Escape", menu_shown, 90, "the menu after Escape ended the game")
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        self.assertNotIn("cannot save", err)

        saved = d.config_bytes()
        head = CRLF_CONFIG + b"\r\n[Gyrovel]\r\nhiscore = "
        self.assertTrue(saved.startswith(head) and saved.endswith(b"\r\n"), saved)
        self.assertGreaterEqual(int(saved[len(head):-2]), 10, saved)


class F11UnderWine:
    """F11 makes the window a borderless one over the whole desktop, the
    picture centred in it at the largest whole scale, black around it, the
    keyboard and the mouse read there; F11 or Alt+Enter gives the window
    back at its own scale, the keyboard read again. Run on desktops of two
    sizes, by the classes below."""

    screen = (1366, 768)
    picture_scale = 1

    def origin(self):
        width, height = self.screen
        return ((width - self.picture_scale * SCREEN_W) // 2,
                (height - self.picture_scale * SCREEN_H) // 2)

    def geometry(self, game):
        # None while the window changes and xdotool cannot tell.
        g = game.geometry()
        return (g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]) if len(g) >= 4 else None

    def switch(self, game, keys, done, what):
        """`keys` struck until `done()`: no screenshots meanwhile, since the
        window cannot be read while it changes. A stroke the game has seen
        shows within seconds, long before the next."""
        deadline = time.monotonic() + 60
        while True:
            for name in keys:
                game.key_down(name)
            time.sleep(0.3)
            for name in reversed(keys):
                game.key_up(name)
            try:
                return wait_for(done, 10, what, step=0.2)
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def to_fullscreen(self, game):
        self.switch(game, ["F11"], lambda: self.geometry(game) == (0, 0) + self.screen,
                    "the window to cover the desktop")
        game.origin, game.scale = self.origin(), self.picture_scale

    def to_window(self, game, keys=("F11",)):
        self.switch(game, keys, lambda: (self.geometry(game) or (0,) * 4)[2:] == (SCREEN_W, SCREEN_H),
                    "the window back at scale 1")
        game.origin, game.scale = (0, 0), 1

    def border_is_black(self, game):
        """The desktop's rows above the picture and its columns left of it."""
        left, top = self.origin()
        strips = [(0, 0, self.screen[0], top), (0, top, left, self.picture_scale * SCREEN_H)]
        for x, y, width, height in strips:
            pic = self.display.grab(game.window, width, height, 1, x, y)
            if any(pic.pixel(i, j) != (0, 0, 0) for j in range(pic.height) for i in range(pic.width)):
                return False
        return True

    def notice(self, game, text):
        top, rows = FACTS["notice_rows"]
        notice_y = top + (rows - FONT.height) // 2
        game.strike_until("m", lambda pic: pic.shows_text(FONT, text, SCREEN_W // 2, notice_y,
                                                          centred=True),
                          60, 'the notice "%s"' % text)

    def test_f11_covers_the_desktop_and_gives_the_window_back(self):
        d = WindowsDir()
        self.addCleanup(d.cleanup)
        game = self.start_windows_game(d, args=["--no-demo", "--scale", "1"])
        self.assertEqual(game.window_size(), (SCREEN_W, SCREEN_H))

        self.to_fullscreen(game)
        game.wait_for_screen(menu_shown, 60, "the menu in the middle of the desktop")
        self.assertTrue(self.border_is_black(game), "the border around the picture is not black")
        # The keyboard, and a click on Play at its place in the centred picture.
        self.notice(game, "Sound off")
        game.point_at(*HOT_SPOTS["play"])
        game.click_until(playing, 60, "a game started by a click in fullscreen")

        self.to_window(game, ("Alt_L", "Return"))
        game.wait_for_screen(playing, 60, "play in the window again")
        # The keyboard after the way back.
        game.strike_in_play("p", paused_shown, 90, '"Paused" after P in the window again')
        game.strike_until("p", lambda p: not paused_shown(p), 60, "the game to go on after P")
        game.strike_in_play("Escape", menu_shown, 90, "the menu after Escape ended the game")
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        saved = d.config_bytes()
        self.assertIn(b"\r\nfullscreen = 0\r\n", saved)
        self.assertIn(b"\r\nmute = 1\r\n", saved)

    def test_fullscreen_from_the_start_and_the_first_window_after_it(self):
        d = WindowsDir()
        self.addCleanup(d.cleanup)

        def covering(game):
            wait_for(lambda: self.geometry(game) == (0, 0) + self.screen, 30,
                     "the window to cover the desktop from the start")
            game.origin, game.scale = self.origin(), self.picture_scale
        game = self.start_windows_game(d, args=["--no-demo", "--scale", "1", "--fullscreen"],
                                       shown=covering)
        self.to_window(game)
        game.wait_for_screen(menu_shown, 60, "the menu in the window")
        self.notice(game, "Sound off")
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)


class FullscreenUnderWine(F11UnderWine, WineWindowTest):
    """On a desktop whose width is no multiple of 4, which the library's
    DirectDraw window cannot take as its screen's: the screen is a little
    wider than the window. And M mutes, and is saved in allegro.cfg in the
    file's own CRLF line ends."""

    def test_m_mutes_and_is_remembered(self):
        d = WindowsDir()
        self.addCleanup(d.cleanup)
        game = self.start_windows_game(d, args=["--no-demo"])
        self.notice(game, "Sound off")
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        saved = d.config_bytes()
        self.assertTrue(saved.startswith(CRLF_CONFIG), saved)
        self.assertIn(b"\r\nmute = 1\r\n", saved)


class FullscreenUnderWineWide(F11UnderWine, WineWindowTest):
    """On a desktop the DirectDraw window takes, the picture at scale 2."""

    screen = (1920, 1080)
    picture_scale = 2


class OwnRecordsUnderWine(WineWindowTest):
    """Each copy keeps its own records: the zip's copy, its allegro.cfg
    read-only, beside an installed copy whose record is in %APPDATA%\\Gyrovel,
    keeps its record in a folder of its own and says so in one line, never
    touching the installed copy's; --scores shows its record wherever it is
    started, and the games of the zip's table wherever the copy keeps it;
    and F1's screenshot goes with each copy's replays, never into the
    working folder."""

    INSTALLED_RECORD = b"[Gyrovel]\r\nhiscore = 9999\r\n"

    def setUp(self):
        users = [u for u in os.listdir(os.path.join(wine.PREFIX, "drive_c", "users"))
                 if u != "Public"]
        self.assertEqual(len(users), 1, users)
        self.app_data = "C:\\users\\%s\\AppData\\Roaming\\Gyrovel" % users[0]
        self.records = os.path.join(wine.PREFIX, "drive_c", "users", users[0], "AppData",
                                    "Roaming", "Gyrovel")
        # The prefix's own records, put back afterwards.
        if os.path.exists(self.records):
            aside = tempfile.mkdtemp(prefix="gyrovel-records-")
            shutil.move(self.records, aside)
            self.addCleanup(shutil.move, os.path.join(aside, "Gyrovel"), self.records)
        self.addCleanup(shutil.rmtree, self.records, True)
        self.work = tempfile.mkdtemp(prefix="gyrovel-work-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def play_with_f1(self, game, shot):
        """A game whose score rises, F1 held in play until `shot` is written,
        then Escape to the menu and Escape to quit; the game's own lines on
        standard error."""
        game.point_at(*HOT_SPOTS["play"])
        game.click_until(playing, 60, "a game to start after a click on Play")
        game.wait_for_screen(lambda p: playing(p) and not shows_top_line(p, "Score: 0"), 60,
                             "the score to rise")
        deadline = time.monotonic() + 90
        while not os.path.exists(shot):
            self.assertLess(time.monotonic(), deadline, "no screenshot at " + shot)
            game.wait_for_screen(playing, 60, "a frame of play")
            # Held in a frame of play, F1 saves within a few frames; a hold
            # that met an ending or an intro saved nothing, and is tried again.
            game.key_down("F1")
            try:
                wait_for(lambda: os.path.exists(shot), 5, shot)
            except AssertionError:
                pass
            finally:
                game.key_up("F1")
        game.strike_in_play("Escape", menu_shown, 90, "the menu after Escape ended the game")
        code, _, err = game.quit_with_escape()
        self.assertEqual(code, 0, err)
        return [line for line in err.splitlines() if line.startswith("gyrovel:")]

    def test_the_zips_copy_beside_an_installed_one_keeps_its_own_records(self):
        os.makedirs(self.records)
        installed = os.path.join(self.records, "gyrovel.cfg")
        with open(installed, "wb") as f:
            f.write(self.INSTALLED_RECORD)
        d = WindowsDir()
        self.addCleanup(d.cleanup)
        d.with_wide_pickup()
        own_config = CRLF_CONFIG + b"\r\n[Gyrovel]\r\nhiscore = 5\r\n"
        with open(d.config_path, "wb") as f:
            f.write(own_config)
        os.chmod(d.config_path, 0o444)
        self.addCleanup(os.chmod, d.config_path, 0o644)

        # Started from another folder: the screenshot goes beside its replays.
        exe = "Z:" + d.file("gyrovel.exe").replace("/", "\\")
        game = self.start_windows_game(d, args=["--no-demo"], program=exe, cwd=self.work)
        game.wait_for_screen(lambda p: shows_top_line(p, "Hi: 5"), 60,
                             "the copy's own record, Hi: 5, on the menu")
        lines = self.play_with_f1(game, d.file("shot.bmp"))

        self.assertEqual(len(lines), 1, lines)
        prefix = ("gyrovel: %s cannot be written: this copy keeps its record and settings in %s"
                  "\\Portable\\" % (exe[:-len("gyrovel.exe")] + "allegro.cfg", self.app_data))
        self.assertTrue(lines[0].startswith(prefix) and lines[0].endswith("\\gyrovel.cfg"), lines)
        moved = os.path.join(self.records, *lines[0][len(prefix) - len("Portable\\"):].split("\\"))
        with open(moved, "rb") as f:
            record = re.search(rb"hiscore = (\d+)", f.read())
        self.assertIsNotNone(record)
        self.assertGreaterEqual(int(record.group(1)), 10)
        # The installed copy's record and folder as they were; the zip's file too.
        with open(installed, "rb") as f:
            self.assertEqual(f.read(), self.INSTALLED_RECORD)
        self.assertEqual(sorted(os.listdir(self.records)), ["Portable", "gyrovel.cfg"])
        self.assertEqual(d.config_bytes(), own_config)
        for name in ("last.gvr", "scores.txt", "shot.bmp"):
            self.assertTrue(os.path.isfile(d.file(name)), name)
        self.assertEqual(os.listdir(self.work), [])

        # --scores: the copy's own record and table, not the allegro.cfg of
        # the folder it is started in.
        with open(os.path.join(self.work, "allegro.cfg"), "wb") as f:
            f.write(b"[Gyrovel]\r\nhiscore = 99999\r\n")
        code, out, err = wine.run([exe, "--scores"], 120, cwd=self.work,
                                  extra_env={"ALLEGRO": None})
        self.assertEqual(code, 0, err)
        # The game as the table ranks it, by its final score, which a last
        # click may have left a point below the record.
        scores = [int(line.split()[1]) for line in out.splitlines()]
        self.assertTrue(scores, out)
        self.assertLessEqual(max(scores), int(record.group(1)), out)

    @unittest.skipUnless(ZIP, "GYROVEL_ZIP names no zip")
    def test_scores_lists_the_games_the_zips_copy_keeps_wherever_it_keeps_them(self):
        """The zip unpacked in a folder of its own keeps its table beside
        gyrovel.exe, or where that folder cannot be written, in the copy's own
        folder under %APPDATA%\\Gyrovel\\Portable\\; --scores, started from
        another folder, lists the game played there from that table, its
        replay verified, and not only the record."""
        for name, locked in (("Zip open", False), ("Zip locked", True)):
            with self.subTest(name):
                folder = "C:\\" + name
                path = wine.linux_path(folder)
                shutil.rmtree(path, ignore_errors=True)
                with zipfile.ZipFile(ZIP) as z:
                    z.extractall(path)
                self.addCleanup(shutil.rmtree, path, True)
                widen_pickup(path)
                with open(os.path.join(path, "allegro.cfg"), "wb") as f:
                    f.write(CRLF_CONFIG)
                if locked:
                    lock_folder(self, path)
                exe = folder + "\\gyrovel.exe"
                where = types.SimpleNamespace(path=path, build_dir=BUILD_DIR)
                game = self.start_windows_game(where, args=["--no-demo"], program=exe)
                play_a_game(game)
                code, _, err = game.quit_with_escape()
                self.assertEqual(code, 0, err)

                portable = os.path.join(self.records, "Portable")
                if locked:
                    own = os.listdir(portable)
                    self.assertEqual(len(own), 1, own)
                    kept = os.path.join(portable, own[0])
                    self.assertIn("%s\\Portable\\%s\\gyrovel.cfg, its replays and table beside it"
                                  % (self.app_data, own[0]), err)
                else:
                    kept = path
                    self.assertFalse(os.path.exists(portable))
                self.assertTrue(os.path.isfile(os.path.join(kept, "scores.txt")), os.listdir(kept))
                self.assertFalse(os.path.exists(os.path.join(self.records, "scores.txt")))
                with open(os.path.join(kept, "last.gvr"), "rb") as f:
                    score = struct.unpack_from("<i", f.read(), REPLAY_SCORE_AT)[0]

                code, out, err = wine.run([exe, "--scores", "--verify"], 120, cwd=self.work,
                                          extra_env={"ALLEGRO": None}, what="--scores --verify")
                self.assertEqual(code, 0, out + err)
                games = [line.split() for line in out.splitlines() if line.endswith(" verified")]
                self.assertEqual([int(row[1]) for row in games], [score], out)

    def test_the_installed_copys_screenshot_goes_with_its_records(self):
        d = WindowsDir()
        self.addCleanup(d.cleanup)
        d.with_wide_pickup()
        with open(d.file(installed_marker()), "w") as f:
            f.write("Installed by the setup program.\r\n")
        # Started in its folder, as its shortcut starts it.
        game = self.start_windows_game(d, args=["--no-demo"])
        lines = self.play_with_f1(game, os.path.join(self.records, "shot.bmp"))
        self.assertEqual(lines, [])
        self.assertFalse(os.path.exists(d.file("shot.bmp")))
        for name in ("gyrovel.cfg", "last.gvr", "scores.txt"):
            self.assertTrue(os.path.isfile(os.path.join(self.records, name)), name)


def installed_marker():
    """The setup program's mark, named once, in the platform layer's header."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src",
                           "platform", "platform.h")) as f:
        return re.search(r'INSTALLED_MARKER = "([^"]+)"', f.read()).group(1)


if __name__ == "__main__":
    unittest.main(verbosity=2)

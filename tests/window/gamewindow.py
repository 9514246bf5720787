"""Runs the real gyrovel binary in a real X window under Xvfb, and drives it
with xdotool the way a player would. Shared by the window tests.

The tests must hold on a busy machine, where the game may draw only a few
frames a second and read its input late: a tap of a key or a button can then
come and go between two of the game's looks and be lost. So the tests wait on
what the window shows, with generous deadlines, and hold a key or a button
down until the game shows it has seen it."""

import ctypes
import functools
import json
import math
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())


def read_facts(build_dir):
    """What the build wrote about the game from its own tables and the packed
    datafile (tests/window/write_facts.cpp): the screen, the ship's start, the
    datafile's objects and picture sizes, the menu's hot spots, the top line
    and the text colours. The tests keep no copies of these."""
    with open(os.path.join(build_dir, "generated", "gyrovel_facts.json")) as f:
        return json.load(f)


FACTS = read_facts(BUILD_DIR)
SCREEN_W, SCREEN_H = FACTS["screen"]["width"], FACTS["screen"]["height"]
CENTRE = tuple(FACTS["screen"]["centre"])
# The menu's circles by their lower-case labels: {"play": (x, y), ...}.
HOT_SPOTS = {s["label"].lower(): (s["x"], s["y"]) for s in FACTS["hot_spots"]}
HOT_RADIUS = FACTS["hot_spot_radius"]
# The datafile's objects in index order.
OBJECTS = FACTS["objects"]

# The game's text colours, as a 24-bit screenshot of the 16-bit window shows them.
WHITE = tuple(FACTS["inks"]["text"])
ORANGE = tuple(FACTS["inks"]["score"])
# Where a replay's header keeps its final score (a little-endian int32).
REPLAY_SCORE_AT = FACTS["replay_score_at"]


def top_line(word):
    """The top line's slot whose text starts with `word` ("Score", "Hi"...):
    its (x, y) and its colour."""
    for slot in FACTS["top_line"]:
        if slot["format"].split(":")[0] == word:
            return slot["x"], slot["y"], tuple(FACTS["inks"][slot["ink"]])
    raise KeyError(word)


def is_ring(p):
    return p[0] > 200 and p[1] > 90


def menu_shown(pic):
    """The title menu: a bright circle drawn round each hot spot, all the way
    round, and a picture over the whole screen rather than black (play, a
    demo, a replay and the table of best games are black but for a few
    sprites and words)."""
    for cx, cy in HOT_SPOTS.values():
        for step in range(16):
            a = step * math.pi / 8
            ray = [pic.pixel(int(cx + r * math.cos(a)), int(cy + r * math.sin(a)))
                   for r in range(HOT_RADIUS - 8, HOT_RADIUS + 8)]
            if not any(is_ring(p) for p in ray):
                return False
    sample = [pic.pixel(x, y) for y in range(0, SCREEN_H, 8) for x in range(0, SCREEN_W, 8)]
    return sum(1 for p in sample if p != (0, 0, 0)) > 0.5 * len(sample)


def near(colour, target, tolerance=24):
    """True when every channel is within `tolerance`: a 16-bit window comes
    back through a 24-bit screenshot slightly quantised."""
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def with_wide_pickup(game_dir):
    """Makes the pickup picture as wide as the screen: the ship then takes
    every pickup within a turn of its orbit, and the score goes up on its own."""
    subprocess.run(["/usr/bin/convert", "-size", "%dx8" % SCREEN_W, "xc:#00c000", "BMP3:pickup.bmp"],
                   cwd=game_dir.path, check=True, capture_output=True)
    subprocess.run(["dat", "-n0", "-s1", "-a", "gyrovel.dat", "-t", "BMP", "pickup.bmp"],
                   cwd=game_dir.path, check=True, capture_output=True)


# For tests only: the silent sound driver, so a machine without a sound card
# stays quiet. Never shipped to players, whose real card it would mute.
TEST_CONFIG = "[sound]\ndigi_card = 0\n"


def wait_for(condition, timeout, what, step=0.05):
    """Polls `condition` until it returns something true; fails after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(step)


class Display:
    """One Xvfb server on a free display number, with a screen of the given
    size: at 1024x768 the game's window is its own size."""

    def __init__(self, width=1024, height=768):
        self.size = "%dx%d" % (width, height)
        self.proc = None
        self.name = None
        self.xlib = None  # the tests' own connection, opened at the first screenshot

    def __enter__(self):
        # Xvfb picks a free display number itself and writes it to the pipe
        # once it accepts clients: no race with another test run starting a
        # server at the same moment, and no connection before it is ready.
        # -noreset: by default the server starts over whenever its last client
        # leaves, and a game started in that moment cannot connect.
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", self.size + "x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        try:
            # Read the whole line: Xvfb dies if the pipe closes before its newline.
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
                chunk = os.read(read_end, 32) if ready else b""
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(read_end)
        number = number.strip()
        if not number or self.proc.poll() is not None:
            self.__exit__()
            raise AssertionError("Xvfb did not start within 20 s")
        self.name = ":" + number.decode()
        return self

    def grab(self, window, width, height, step=1, left=0, top=0):
        """The `width` x `height` pixels of `window` from (`left`, `top`) on
        (its top left by default) as a Picture;
        with `step`, only the top-left pixel of each `step` x `step` square.
        Read straight from the server: starting ImageMagick for every look
        takes several times longer, and on a busy machine that leaves gaps in
        which the game's screens come and go unseen."""
        if not self.xlib:
            self.xlib = XLIB.XOpenDisplay(self.name.encode())
            if not self.xlib:
                raise AssertionError("cannot open X display %s" % self.name)
        x_errors.clear()
        image = XLIB.XGetImage(self.xlib, int(window), left, top, width, height, ALL_PLANES,
                               Z_PIXMAP)
        if not image:
            raise AssertionError("cannot read window %s: X error %s" % (window, x_errors))
        try:
            im = image.contents
            if (im.bits_per_pixel, im.byte_order, im.red_mask, im.green_mask, im.blue_mask) != \
                    (32, 0, 0xFF0000, 0x00FF00, 0x0000FF):
                raise AssertionError("unexpected window pixel format: %d bits a pixel, masks %x %x %x"
                                     % (im.bits_per_pixel, im.red_mask, im.green_mask, im.blue_mask))
            raw = ctypes.string_at(im.data, im.bytes_per_line * height)
            if im.bytes_per_line != 4 * width:
                raw = b"".join(raw[y * im.bytes_per_line:y * im.bytes_per_line + 4 * width]
                               for y in range(height))
        finally:
            XLIB.XDestroyImage(image)
        if step > 1:
            pixels = memoryview(raw).cast("I")  # one 32-bit word a pixel
            raw = b"".join(pixels[y * width:(y + 1) * width:step].tobytes()
                           for y in range(0, height, step))
            width, height = width // step, height // step
        # Blue, green, red and a spare byte to red, green, blue.
        rgb = bytearray(width * height * 3)
        rgb[0::3] = raw[2::4]
        rgb[1::3] = raw[1::4]
        rgb[2::3] = raw[0::4]
        return Picture(width, height, bytes(rgb))

    def __exit__(self, *exc):
        if self.xlib:
            XLIB.XCloseDisplay(self.xlib)
            self.xlib = None
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


class GameDir:
    """A private working folder holding the binary, a datafile and a config,
    so a test never touches a real high score."""

    def __init__(self, build_dir, datafile=True, config=TEST_CONFIG):
        self.build_dir = build_dir
        self.path = tempfile.mkdtemp(prefix="gyrovel-test-")
        shutil.copy(os.path.join(build_dir, "gyrovel"), self.path)
        if datafile:
            shutil.copy(os.path.join(build_dir, "gyrovel.dat"), self.path)
        self.config_path = os.path.join(self.path, "allegro.cfg")
        # Where the game keeps its section when allegro.cfg cannot be written:
        # inside the folder too, never in the real home.
        self.home = os.path.join(self.path, "home")
        self.user_config_path = os.path.join(self.home, ".config", "gyrovel", "gyrovel.cfg")
        if config is not None:
            with open(self.config_path, "w") as f:
                f.write(config)

    def file(self, name):
        return os.path.join(self.path, name)

    def config_bytes(self):
        try:
            with open(self.config_path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def hiscore(self):
        """The saved high score, or None when the entry is missing."""
        text = (self.config_bytes() or b"").decode()
        section = None
        for line in text.splitlines():
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif section == "Gyrovel" and "=" in line:
                k, v = (s.strip() for s in line.split("=", 1))
                if k == "hiscore":
                    return v
        return None

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Game:
    """The running binary, its window and the player's hands."""

    def __init__(self, game_dir, display, extra_env=None, path_env=None, args=(), program=None,
                 cwd=None):
        """Runs `program` (the folder's copy by default) in `cwd` (the folder
        by default). In `extra_env` a value of None takes the variable away."""
        env = dict(os.environ)
        env["DISPLAY"] = display.name if display else ""
        if not display:
            del env["DISPLAY"]
        env["ALLEGRO"] = game_dir.path
        env["HOME"] = game_dir.home
        env.pop("XDG_CONFIG_HOME", None)
        # No xmessage on the path: a start-up failure goes to stderr instead of
        # waiting in a message box for a button nobody will press.
        env["PATH"] = path_env if path_env is not None else "/usr/bin/nonexistent"
        for name, value in (extra_env or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        self.display = display
        self.dir = game_dir
        self.proc = subprocess.Popen([program or "./gyrovel"] + list(args), cwd=cwd or game_dir.path,
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = None
        # Window pixels a side for each game pixel: known once the window is found.
        self.scale = 1
        # Where the picture begins in the window: 0, 0 but in fullscreen.
        self.origin = (0, 0)

    def wait_exit(self, timeout=60):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
            raise AssertionError("gyrovel did not exit within %d s; stderr: %s" % (timeout, err.decode()))
        return self.proc.returncode, out.decode(), err.decode()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.communicate()

    # X side -------------------------------------------------------------

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True,
                              env={"DISPLAY": self.display.name, "PATH": os.environ["PATH"]}).stdout

    def find_window(self, timeout=60):
        def look():
            if self.proc.poll() is not None:
                raise AssertionError("gyrovel exited early: %s" % self.proc.stderr.read().decode())
            ids = self.xdotool("search", "--onlyvisible", "--name", "^Gyrovel$").split()
            return ids[0] if ids else None
        self.window = wait_for(look, timeout, "the Gyrovel window")
        self.scale = self.window_size()[0] // SCREEN_W
        return self.window

    def wait_for_menu(self, timeout=60):
        """Waits until the title menu shows: the window exists a little before
        the game reads its keyboard and mouse."""
        def menu_drawn():
            pic = self.screenshot()
            # The menu's picture covers the screen; play is black but for a few sprites.
            sample = [pic.pixel(x, y) for y in range(0, SCREEN_H, 8) for x in range(0, SCREEN_W, 8)]
            return sum(1 for p in sample if p != (0, 0, 0)) > 0.5 * len(sample)
        wait_for(menu_drawn, timeout, "the title menu", step=0.2)

    def geometry(self):
        out = self.xdotool("getwindowgeometry", "--shell", self.window)
        return {k: int(v) for k, v in (line.split("=", 1) for line in out.split() if "=" in line)}

    def window_origin(self):
        g = self.geometry()
        return g["X"], g["Y"]

    def window_size(self):
        g = self.geometry()
        return g["WIDTH"], g["HEIGHT"]

    def title(self):
        return self.xdotool("getwindowname", self.window).strip()

    def move_mouse(self, x, y):
        """Moves the pointer to (x, y) in the game's own screen coordinates:
        the top-left window pixel of that game pixel in a larger window."""
        self.xdotool("mousemove", "--window", self.window, self.origin[0] + x * self.scale,
                     self.origin[1] + y * self.scale)

    def point_at(self, x, y, timeout=30):
        """Moves the pointer to (x, y) and waits until the game draws its own
        pointer there. The library centres the X pointer once, a moment after
        the window shows, and a move made before that is lost; the nudge makes
        every try a real motion, which the library follows."""
        pointer = Sprite.load(os.path.join(self.dir.build_dir, "data", "assets", "pointer.bmp"))

        def arrived():
            self.move_mouse(x + 1, y)
            self.move_mouse(x, y)
            # The game reads the motion and draws a frame with it some time
            # later: on a busy machine often after the first look.
            tries_until = time.monotonic() + 1.0
            while True:
                if self.screenshot().shows_sprite(pointer, x - pointer.width // 2,
                                                  y - pointer.height // 2):
                    return True
                if time.monotonic() > tries_until:
                    return False
                time.sleep(0.05)
        wait_for(arrived, timeout, "the game's pointer at (%d, %d)" % (x, y), step=0.1)

    def click(self, hold=0.25):
        # The game polls the button: a click must last past its next look.
        self.xdotool("mousedown", 1)
        time.sleep(hold)
        self.xdotool("mouseup", 1)

    def click_until(self, test, timeout, what):
        """Holds the button down until `test(picture)` holds, then lets go;
        returns that picture. A held button counts once, and is never lost
        the way a short click is when the game looks too seldom."""
        self.xdotool("mousedown", 1)
        try:
            return self.wait_for_screen(test, timeout, what)
        finally:
            self.xdotool("mouseup", 1)

    def key_down(self, name):
        self.xdotool("keydown", "--window", self.window, name)

    def key_up(self, name):
        self.xdotool("keyup", "--window", self.window, name)

    def press(self, name, hold=0.25):
        self.key_down(name)
        time.sleep(hold)
        self.key_up(name)

    def key_until(self, name, test, timeout, what):
        """Holds the key down until `test(picture)` holds, then lets go;
        returns that picture."""
        self.key_down(name)
        try:
            return self.wait_for_screen(test, timeout, what)
        finally:
            self.key_up(name)

    def quit_with_escape(self, timeout=60):
        """Escape on the title menu until the game has gone; returns what
        wait_exit returns. Each press is held until the game quits or a
        couple of seconds pass: a key pressed before the game reads the
        keyboard is lost, and so is a tap the game looks past."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError("the game did not quit on Escape within %d s" % timeout)
            self.key_down("Escape")
            try:
                self.proc.wait(2)
            except subprocess.TimeoutExpired:
                self.key_up("Escape")
        return self.wait_exit()

    def wait_for_screen(self, test, timeout, what):
        """Polls screenshots until `test(picture)` holds; returns that picture.
        On a time-out the last screenshot is kept, and named in the failure."""
        last = []

        def look():
            if self.proc.poll() is not None:
                raise AssertionError("gyrovel exited (status %s) while waiting for %s"
                                     % (self.proc.returncode, what))
            last[:] = [self.screenshot()]
            return test(last[0])
        try:
            wait_for(look, timeout, what, step=0.05)
        except AssertionError as e:
            if not last:
                raise
            fd, path = tempfile.mkstemp(prefix="gyrovel-window-", suffix=".ppm")
            with os.fdopen(fd, "wb") as f:
                f.write(b"P6 %d %d 255\n" % (last[0].width, last[0].height) + last[0].data)
            raise AssertionError("%s; the window last showed %s" % (e, path)) from None
        return last[0]

    def request_close(self):
        """Asks the window to close, as a window manager does for its close
        button: a WM_DELETE_WINDOW client message."""
        send_delete_window(self.display.name, int(self.window))

    def screenshot(self, whole=False):
        """The window's pixels as rows of (r, g, b): in the game's screen
        coordinates, one window pixel of each game pixel's square (all of them
        with `whole`). The picture's `taken` is the span of time within which
        the window showed it."""
        start = time.monotonic()
        step = 1 if whole else self.scale
        pic = self.display.grab(self.window, SCREEN_W * self.scale, SCREEN_H * self.scale, step,
                                *self.origin)
        pic.taken = (start, time.monotonic())
        return pic

    def save_screenshot(self, path):
        subprocess.run(["import", "-display", self.display.name, "-window", self.window, path],
                       check=True, capture_output=True)


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the masks.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]


def load_xlib():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    # For the window manager's probe (fullscreen_test.wait_until_managing).
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                        ctypes.c_ulong]
    x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler(ctypes.cast(on_x_error, ctypes.c_void_p))
    return x11


# Xlib's default error handler ends the process: a window that went away
# between two looks must fail one test, not end the run.
x_errors = []
X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


@X_ERROR_HANDLER
def on_x_error(display, event):
    # XErrorEvent: type, display, resource id, serial, then the error code.
    x_errors.append(ctypes.cast(event, ctypes.POINTER(ctypes.c_ubyte * 40)).contents[32])
    return 0


XLIB = load_xlib()
ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


def send_delete_window(display_name, window):
    # python3-xlib is not installed; libX11 itself is, and a ClientMessage is
    # a plain structure.
    c_long, c_ulong, c_int, c_void_p = ctypes.c_long, ctypes.c_ulong, ctypes.c_int, ctypes.c_void_p

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                    ("display", c_void_p), ("window", c_ulong), ("message_type", c_ulong),
                    ("format", c_int), ("data", c_long * 5)]

    class Event(ctypes.Union):
        # XEvent is a union padded to 24 longs.
        _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = c_ulong
    x11.XInternAtom.argtypes = [c_void_p, ctypes.c_char_p, c_int]
    x11.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [c_void_p]
    x11.XCloseDisplay.argtypes = [c_void_p]

    dpy = x11.XOpenDisplay(display_name.encode())
    if not dpy:
        raise AssertionError("cannot open X display %s" % display_name)
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event)):
            raise AssertionError("XSendEvent failed")
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


class Picture:
    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data
        self.taken = None  # (after, before) in time.monotonic() for a screenshot

    @classmethod
    def from_ppm(cls, blob):
        # P6 <w> <h> <max>\n<bytes>
        parts = blob.split(maxsplit=4)
        assert parts[0] == b"P6", "not a binary PPM"
        w, h, maxval = int(parts[1]), int(parts[2]), int(parts[3])
        assert maxval == 255
        return cls(w, h, parts[4][: w * h * 3])

    @classmethod
    def from_file(cls, path):
        # ImageMagick itself, not whatever else answers to "convert" on the path.
        blob = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                              check=True).stdout
        return cls.from_ppm(blob)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def count(self, box, predicate):
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if predicate(self.pixel(x, y)))

    def where(self, box, predicate):
        """The (x, y) points of `box` (clipped to the picture) whose colour
        satisfies `predicate`."""
        x0, y0, x1, y1 = box
        return [(x, y) for y in range(max(y0, 0), min(y1, self.height))
                for x in range(max(x0, 0), min(x1, self.width)) if predicate(self.pixel(x, y))]

    def where_lit(self, box, channel, above, predicate):
        """where(), for a predicate that holds only where `channel` (0 red, 1
        green, 2 blue) is above `above`: only those points are tested, which
        on a mostly dark picture is many times quicker."""
        x0, y0, x1, y1 = max(box[0], 0), max(box[1], 0), min(box[2], self.width), min(box[3], self.height)
        bright = self.data[channel::3].translate(bytes(int(v > above) for v in range(256)))
        points = []
        for run in re.finditer(b"\x01+", bright):
            for i in range(run.start(), run.end()):
                y, x = divmod(i, self.width)
                if y0 <= y < y1 and x0 <= x < x1 and predicate(self.pixel(x, y)):
                    points.append((x, y))
        return points

    def changed(self, other, box, tolerance=24):
        """The points of `box` where this picture and `other` differ visibly."""
        x0, y0, x1, y1 = box
        return [(x, y) for y in range(max(y0, 0), min(y1, self.height))
                for x in range(max(x0, 0), min(x1, self.width))
                if not near(self.pixel(x, y), other.pixel(x, y), tolerance)]

    def shows_sprite(self, sprite, x, y):
        """True when nearly all of `sprite`'s opaque pixels show with its
        top-left corner at (x, y)."""
        shown = sum(1 for (px, py), colour in sprite.opaque.items()
                    if 0 <= x + px < self.width and 0 <= y + py < self.height
                    and near(self.pixel(x + px, y + py), colour))
        return shown >= 0.9 * len(sprite.opaque)

    def shows_text(self, font, text, x, y, colour=WHITE, centred=False, slack=2):
        """True when `text` in the game's font shows with its top-left corner
        at (x, y) (its top centre with `centred`), give or take `slack` pixels:
        each character's ink lit in `colour`, and hardly anything else of that
        colour in its cell, so that one wrong digit fails."""
        if centred:
            x -= font.width(text) // 2
        w = font.width(text)
        ink = font.ink(text)

        # One pass over all the offsets can reach; each offset takes its share.
        reach = self.where((x - slack, y - slack, x + w + slack, y + font.height + slack),
                           lambda p: near(p, colour))

        def lit_at(ox, oy):
            return {(px - x - ox, py - y - oy) for px, py in reach
                    if x + ox <= px < x + ox + w and y + oy <= py < y + oy + font.height}

        offsets = [(ox, oy) for oy in range(-slack, slack + 1) for ox in range(-slack, slack + 1)]
        lit = max((lit_at(ox, oy) for ox, oy in offsets), key=lambda s: len(s & ink) - len(s - ink))
        left = 0
        for c in text:
            cw, glyph = font.glyphs[c]
            cell = {(px - left, py) for px, py in lit if left <= px < left + cw}
            if len(cell & glyph) < 0.9 * len(glyph) or len(cell - glyph) > 0.1 * len(glyph) + 1:
                return False
            left += cw
        return True


class Sprite:
    """A picture of the datafile's sources, magenta where it is transparent."""

    def __init__(self, path):
        pic = Picture.from_file(path)
        self.width, self.height = pic.width, pic.height
        self.opaque = {(x, y): pic.pixel(x, y) for y in range(pic.height) for x in range(pic.width)
                       if pic.pixel(x, y) != (255, 0, 255)}

    @staticmethod
    @functools.lru_cache(maxsize=None)
    def load(path):
        return Sprite(path)


class GameFont:
    """The game's font, read from the glyph grid that gyrovel.dat is packed
    from: characters 32 to 126, 16 a row, each cell framed by border lines."""

    def __init__(self, grid_path):
        grid = Picture.from_file(grid_path)
        border = grid.pixel(0, 0)
        background = grid.pixel(1, 1)  # the first cell is the space: no ink
        rows = [y for y in range(grid.height) if grid.pixel(1, y) == border]
        self.height = rows[1] - rows[0] - 1
        self.glyphs = {}
        chars = iter(range(32, 127))
        for top in rows[:-1]:
            edges = [x for x in range(grid.width) if grid.pixel(x, top + 1) == border]
            for left, right in zip(edges, edges[1:]):
                if right == left + 1:
                    continue  # the border beyond the row's last cell
                code = next(chars, None)
                if code is None:
                    break
                ink = {(px - left - 1, py - top - 1)
                       for py in range(top + 1, top + 1 + self.height)
                       for px in range(left + 1, right)
                       if grid.pixel(px, py) not in (border, background)}
                self.glyphs[chr(code)] = (right - left - 1, ink)

    def width(self, text):
        return sum(self.glyphs[c][0] for c in text)

    def ink(self, text):
        """The inked points of `text` drawn with its top-left corner at (0, 0)."""
        points, x = set(), 0
        for c in text:
            w, ink = self.glyphs[c]
            points |= {(x + px, py) for px, py in ink}
            x += w
        return points


class WindowTest(unittest.TestCase):
    """Tests that share one Xvfb, of the screen size `screen`, for the whole class."""

    screen = (1024, 768)

    @classmethod
    def setUpClass(cls):
        cls.display = Display(*cls.screen).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.display.__exit__(None, None, None)

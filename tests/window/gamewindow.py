"""Runs the real gyrovel binary in a real X window under Xvfb, and drives it
with xdotool the way a player would. Shared by the window tests."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

SCREEN_W, SCREEN_H = 640, 480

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
    """One Xvfb server on a free display number."""

    def __init__(self):
        self.proc = None
        self.name = None

    def __enter__(self):
        for number in range(90, 140):
            if os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
                continue
            self.name = ":%d" % number
            self.proc = subprocess.Popen(
                ["Xvfb", self.name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % number)
                         or self.proc.poll() is not None, 10, "Xvfb to start")
            except AssertionError:
                self.proc.kill()
                raise
            if self.proc.poll() is None:
                return self
        raise AssertionError("no free X display number for Xvfb")

    def __exit__(self, *exc):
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
        self.path = tempfile.mkdtemp(prefix="gyrovel-test-")
        shutil.copy(os.path.join(build_dir, "gyrovel"), self.path)
        if datafile:
            shutil.copy(os.path.join(build_dir, "gyrovel.dat"), self.path)
        self.config_path = os.path.join(self.path, "allegro.cfg")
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

    def __init__(self, game_dir, display, extra_env=None, path_env=None):
        env = dict(os.environ)
        env["DISPLAY"] = display.name if display else ""
        if not display:
            del env["DISPLAY"]
        env["ALLEGRO"] = game_dir.path
        # No xmessage on the path: a start-up failure goes to stderr instead of
        # waiting in a message box for a button nobody will press.
        env["PATH"] = path_env if path_env is not None else "/usr/bin/nonexistent"
        if extra_env:
            env.update(extra_env)
        self.display = display
        self.dir = game_dir
        self.proc = subprocess.Popen(["./gyrovel"], cwd=game_dir.path, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = None

    def wait_exit(self, timeout=20):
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

    def find_window(self, timeout=20):
        def look():
            if self.proc.poll() is not None:
                raise AssertionError("gyrovel exited early: %s" % self.proc.stderr.read().decode())
            ids = self.xdotool("search", "--name", "^gyrovel$").split()
            return ids[0] if ids else None
        self.window = wait_for(look, timeout, "the gyrovel window")
        return self.window

    def wait_for_menu(self, timeout=20):
        """Waits until the title menu shows: the window exists a little before
        the game reads its keyboard and mouse."""
        def menu_drawn():
            pic = self.screenshot()
            # The menu background is anything but black around the title.
            return pic.count((200, 60, 440, 200), lambda p: p != (0, 0, 0)) > 500
        wait_for(menu_drawn, timeout, "the title menu", step=0.2)

    def window_origin(self):
        out = self.xdotool("getwindowgeometry", "--shell", self.window)
        vals = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(vals["X"]), int(vals["Y"])

    def move_mouse(self, x, y):
        """Moves the pointer to (x, y) in the game's own 640x480 coordinates."""
        self.xdotool("mousemove", "--window", self.window, x, y)

    def click(self, hold=0.25):
        # The game polls the button: a click must last past its next look.
        self.xdotool("mousedown", 1)
        time.sleep(hold)
        self.xdotool("mouseup", 1)

    def key_down(self, name):
        self.xdotool("keydown", "--window", self.window, name)

    def key_up(self, name):
        self.xdotool("keyup", "--window", self.window, name)

    def press(self, name, hold=0.25):
        self.key_down(name)
        time.sleep(hold)
        self.key_up(name)

    def screenshot(self):
        """The window's 640x480 pixels as rows of (r, g, b)."""
        ppm = subprocess.run(["import", "-display", self.display.name, "-window", self.window,
                              "-crop", "%dx%d+0+0" % (SCREEN_W, SCREEN_H), "-depth", "8", "ppm:-"],
                             capture_output=True, check=True).stdout
        return Picture.from_ppm(ppm)

    def save_screenshot(self, path):
        subprocess.run(["import", "-display", self.display.name, "-window", self.window, path],
                       check=True, capture_output=True)


class Picture:
    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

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
        blob = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
        return cls.from_ppm(blob)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def count(self, box, predicate):
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if predicate(self.pixel(x, y)))

"""The game's sound as a player hears it: captured from a PulseAudio null sink
that the library's ALSA driver plays into, on a machine with no sound card.
The ship on its first circle plays its lap sound every 1.8 s; the level is
measured as the RMS of the loudest 100 ms (one lap sound's), so that it does
not depend on how many laps a stretch holds. Volume 50 plays at half the
level of 100, volume 0 and M are silence (every sample 0, not a quieter
sound), and the mute is remembered, while --unmute and --volume win for one
run only.

A private PulseAudio server is started for the test, with its own runtime
and home folders, and ended after it: nothing of a real session is used."""

import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from gamewindow import FACTS, SCREEN_W, Game, GameDir, WindowTest, menu_shown, wait_for
from play_test import FONT, HOT_SPOTS, playing

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())

RATE = 44100
CHANNELS = 2
FRAME_BYTES = 2 * CHANNELS  # signed 16 bits a sample
STRETCH_SECONDS = 4.0  # more than two laps of the ship's first circle
SETTLE_SECONDS = 0.5   # what was already on its way to the ear when M went down
# Beyond the library's own rounding, half of 255 is 128.
HALF = 128 / 255


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / len(samples)) if samples else 0.0


def loudest_tenth_second(samples):
    """The RMS of the loudest 100 ms window, in steps of 10 ms."""
    window = RATE // 10 * CHANNELS
    step = RATE // 100 * CHANNELS
    return max((rms(samples[i:i + window]) for i in range(0, len(samples) - window + 1, step)),
               default=0.0)


def tools_missing():
    return [t for t in ("pulseaudio", "pactl", "parec") if not shutil.which(t)]


class PulseServer:
    """A PulseAudio daemon of the test's own with one null sink, `cap`."""

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="gyrovel-pulse-")
        os.chmod(self.folder, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.folder, HOME=self.folder,
                        PULSE_RUNTIME_PATH=os.path.join(self.folder, "pulse"))
        self.env.pop("PULSE_SERVER", None)
        self.proc = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disable-shm=yes",
             "--load=module-null-sink sink_name=cap rate=%d" % RATE,
             "--load=module-native-protocol-unix auth-anonymous=1"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            wait_for(self.answers, 30, "the PulseAudio server", step=0.2)
        except AssertionError:
            self.__exit__()
            raise
        subprocess.run(["pactl", "set-default-sink", "cap"], env=self.env, check=True,
                       capture_output=True)
        return self

    def answers(self):
        if self.proc.poll() is not None:
            raise AssertionError("pulseaudio ended: %s" % self.proc.stderr.read().decode())
        return subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        shutil.rmtree(self.folder, ignore_errors=True)


class Capture:
    """Everything the sink plays from now on, as raw samples in a file."""

    def __init__(self, server):
        self.path = os.path.join(server.folder, "capture.raw")
        self.proc = subprocess.Popen(
            ["parec", "-d", "cap.monitor", "--format=s16le", "--rate=%d" % RATE,
             "--channels=%d" % CHANNELS, "--latency-msec=20", self.path],
            env=server.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(self.path), 30, "the capture to begin")

    def size(self):
        return os.path.getsize(self.path) // FRAME_BYTES * FRAME_BYTES

    def stretch(self, seconds, skip=0.0):
        """The samples of the next `seconds` of sound, after `skip` seconds:
        waits until the sink has played that much (it plays in real time)."""
        begin = self.size() + int(skip * RATE) * FRAME_BYTES
        end = begin + int(seconds * RATE) * FRAME_BYTES
        wait_for(lambda: self.size() >= end, 10 * (seconds + skip) + 30, "%.1f s of sound" % seconds)
        with open(self.path, "rb") as f:
            f.seek(begin)
            samples = array.array("h", f.read(end - begin))
        if sys.byteorder != "little":
            samples.byteswap()
        return samples

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


@unittest.skipIf(tools_missing(), "no %s here" % " ".join(tools_missing()))
class HeardSound(WindowTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = PulseServer().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        super().tearDownClass()

    def play_level_one(self, game_dir, args=()):
        """The game at level 1 with the ship on its first circle, no click."""
        env = {"XDG_RUNTIME_DIR": self.server.folder,
               "PULSE_RUNTIME_PATH": self.server.env["PULSE_RUNTIME_PATH"]}
        game = Game(game_dir, self.display, extra_env=env, args=args)
        self.addCleanup(game.kill)
        game.find_window()
        game.wait_for_screen(menu_shown, 60, "the title menu")
        game.point_at(*HOT_SPOTS["play"])
        game.click_until(lambda pic: not menu_shown(pic), 30, "the level's intro")
        game.wait_for_screen(playing, 60, "play, after the intro")
        return game

    def notice_shows(self, text):
        top, rows = FACTS["notice_rows"]
        y = top + (rows - FONT.height) // 2
        return lambda pic: pic.shows_text(FONT, text, SCREEN_W // 2, y, centred=True)

    def quit(self, game):
        game.key_until("Escape", lambda pic: not playing(pic), 30, "the game's end")
        status, _, err = game.quit_with_escape()
        self.assertEqual(status, 0, err)
        return err

    def test_volume_scales_the_level_and_mute_and_volume_0_are_silence(self):
        # Sound from the library's ALSA driver: no silent driver in this
        # folder's configuration.
        d = GameDir(BUILD_DIR, config="")
        self.addCleanup(d.cleanup)
        capture = Capture(self.server)
        self.addCleanup(capture.close)

        game = self.play_level_one(d)
        full = loudest_tenth_second(capture.stretch(STRETCH_SECONDS))
        self.assertGreater(full, 300, "no lap sound heard at volume 100")
        game.key_until("m", self.notice_shows("Sound off"), 30, "the notice of the mute")
        muted = capture.stretch(STRETCH_SECONDS, skip=SETTLE_SECONDS)
        self.assertTrue(playing(game.screenshot()), "the game stopped while muted")
        self.assertEqual(max(map(abs, muted)), 0, "muted, but not silent")
        self.quit(game)
        self.assertIn("mute = 1", d.config_bytes().decode())

        # Remembered: the next run starts muted.
        game = self.play_level_one(d)
        self.assertEqual(max(map(abs, capture.stretch(STRETCH_SECONDS, skip=SETTLE_SECONDS))), 0,
                         "the mute was not remembered")
        self.quit(game)

        game = self.play_level_one(d, ["--unmute", "--volume", "50"])
        half = loudest_tenth_second(capture.stretch(STRETCH_SECONDS))
        self.quit(game)
        self.assertAlmostEqual(half / full, HALF, delta=0.1,
                               msg="volume 50 heard at %.0f against %.0f" % (half, full))

        game = self.play_level_one(d, ["--unmute", "--volume", "0"])
        silent = capture.stretch(STRETCH_SECONDS, skip=SETTLE_SECONDS)
        self.quit(game)
        self.assertEqual(max(map(abs, silent)), 0, "volume 0, but not silent")
        self.assertIn("mute = 1", d.config_bytes().decode(), "an option is for one run only")
        # The levels measured, for whoever reads the test's output.
        print("\nloudest 100 ms RMS: volume 100 %.0f, volume 50 %.0f, volume 0 %.0f, muted %.0f"
              % (full, half, rms(silent), rms(muted)), file=sys.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

"""Bad files with the real binary in a real window under Xvfb.

Every damaged, cut short or foreign gyrovel.dat must stop the game with a
message that names the problem and a non-zero exit, never a crash, and leave
the configuration file (and so the saved high score) byte for byte as it was.
A high-score entry that is not a number the game could have written starts
the game at 0, and the game writes it back as a number when it quits."""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from gamewindow import OBJECTS, Display, Game, GameDir, TEST_CONFIG, wait_for, WindowTest

BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
SAVED = TEST_CONFIG + "[Gyrovel]\nhiscore = 777\n"
NEEDED = len(OBJECTS)
# A refused datafile is named by its path: the one beside the program.
BESIDE = r"\S+/gyrovel\.dat"


def read_built_datafile():
    with open(os.path.join(BUILD_DIR, "gyrovel.dat"), "rb") as f:
        return f.read()


def unpacked_objects():
    """The built datafile's objects, in order, as (type, bytes) pairs; the
    build packs the file whole, so the library's own tool unpacks a copy."""
    folder = tempfile.mkdtemp(prefix="gyrovel-dat-")
    try:
        path = os.path.join(folder, "plain.dat")
        shutil.copy(os.path.join(BUILD_DIR, "gyrovel.dat"), path)
        # -n0 keeps the order, -s1 adds no bookkeeping object, -c0 unpacks.
        subprocess.run(["dat", "-n0", "-s1", "-c0", path], check=True, capture_output=True)
        with open(path, "rb") as f:
            plain = f.read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    assert plain[:8] == b"slh.ALL.", "dat did not write an unpacked datafile"
    count = struct.unpack(">i", plain[8:12])[0]
    pos, objects = 12, []
    for _ in range(count):
        start = pos
        while plain[pos:pos + 4] == b"prop":
            pos += 12 + struct.unpack(">i", plain[pos + 8:pos + 12])[0]
        kind = plain[pos:pos + 4]
        pos += 12 + struct.unpack(">i", plain[pos + 4:pos + 8])[0]
        objects.append((kind, plain[start:pos]))
    return objects


def datafile(objects):
    return b"slh.ALL." + struct.pack(">i", len(objects)) + b"".join(body for _, body in objects)


def run_and_stop(test, display, config, datafile_bytes):
    """Starts the game with the given datafile bytes (None: no file) and
    returns (exit code, stderr, config before, config after)."""
    d = GameDir(BUILD_DIR, datafile=datafile_bytes is not None, config=config)
    try:
        if datafile_bytes is not None:
            with open(d.file("gyrovel.dat"), "wb") as f:
                f.write(datafile_bytes)
        before = d.config_bytes()
        code, _, err = Game(d, display).wait_exit()
        return code, err, before, d.config_bytes()
    finally:
        d.cleanup()


class BadDatafiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display().__enter__()
        cls.packed = read_built_datafile()
        cls.objects = unpacked_objects()
        assert [k for k, _ in cls.objects] == [o["type"].encode() for o in OBJECTS], \
            "the built datafile is not laid out as the game takes it"

    @classmethod
    def tearDownClass(cls):
        cls.display.__exit__(None, None, None)

    def refuses(self, what, data, expected):
        """`expected` is a regular expression the message must match."""
        with self.subTest(what):
            code, err, before, after = run_and_stop(self, self.display, SAVED, data)
            # A negative code is a signal: the game crashed instead of refusing.
            self.assertGreater(code, 0, "%s: exit code %d, stderr: %s" % (what, code, err))
            self.assertRegex(err, expected, what)
            self.assertEqual(after, before, "%s: the configuration file changed" % what)
            print("%-40s -> %s" % (what, err.strip().splitlines()[0]))

    def test_missing_empty_and_random_files(self):
        rng = random.Random(6)
        noise = bytes(rng.randrange(256) for _ in range(65536))
        behind_header = self.packed[:4] + bytes(rng.randrange(256) for _ in range(65536))
        cases = [
            ("no datafile", None, r"cannot load gyrovel\.dat: file not found"),
            ("an empty file", b"", r"cannot load " + BESIDE + r": the file is empty"),
            ("64 KiB of random bytes", noise, r"cannot load " + BESIDE + r": not an Allegro datafile"),
            ("random bytes behind a packed header", behind_header,
             r"cannot load " + BESIDE + r": (not an Allegro datafile|.*(damaged|truncated))"),
        ]
        for what, data, expected in cases:
            self.refuses(what, data, expected)

    def test_the_built_file_cut_short_at_several_points(self):
        n = len(self.packed)
        cuts = [2, 6, 12, 100, n // 4, n // 2, 3 * n // 4, n - 100, n - 1]
        for cut in cuts:
            expected = (r"cannot load " + BESIDE + r": (not an Allegro datafile|the file ends)"
                        if cut < 12 else
                        r"cannot load " + BESIDE + r": the file ends inside object \d+: it is truncated")
            self.refuses("cut at byte %d of %d" % (cut, n), self.packed[:cut], expected)

    def test_an_unpacked_file_cut_inside_an_object(self):
        plain = datafile(self.objects)
        # Inside the biggest object (the menu picture).
        biggest = max(range(len(self.objects)), key=lambda i: len(self.objects[i][1]))
        end = len(datafile(self.objects[:biggest + 1]))
        self.refuses("unpacked, cut inside the %s" % OBJECTS[biggest]["what"], plain[:end - 5000],
                     r"the file ends inside object %d: it is truncated" % biggest)

    def test_too_few_objects(self):
        for count in (0, NEEDED - 1):
            self.refuses("%d objects" % count, datafile(self.objects[:count]),
                         r"cannot use " + BESIDE + r": it holds %d objects, the game needs %d"
                         % (count, NEEDED))

    def test_an_object_of_the_wrong_type_at_each_index(self):
        picture = next(o for o in self.objects if o[0] == b"BMP ")
        sound = next(o for o in self.objects if o[0] == b"SAMP")
        for index, slot in enumerate(o["what"] for o in OBJECTS):
            kind = self.objects[index][0]
            stranger = sound if kind == b"BMP " else picture
            objects = list(self.objects)
            objects[index] = stranger
            self.refuses("a %s at index %d" % (stranger[0].decode().strip(), index),
                         datafile(objects),
                         r"cannot use " + BESIDE + r": object %d should be the %s" % (index, slot))


class BadHighScores(WindowTest):
    def quit_at_once(self, entry):
        d = GameDir(BUILD_DIR, config=TEST_CONFIG + "[Gyrovel]\nhiscore = %s\n" % entry)
        try:
            g = Game(d, self.display)
            g.find_window()
            g.wait_for_menu()
            code, _, err = g.quit_with_escape()
            self.assertEqual(code, 0, err)
            return d.hiscore()
        finally:
            d.cleanup()

    def test_a_hand_written_entry_stays_as_written(self):
        # Read as the library reads a number; a quit that beats nothing
        # leaves the line as the player wrote it.
        for entry in ("abc", "-5", "99999999999999", "4294967295", "12abc", "0x1F",
                      "5 # my best", "+25"):
            with self.subTest(entry):
                saved = self.quit_at_once(entry)
                self.assertEqual(saved, entry, "hiscore = %s came back as %r" % (entry, saved))

    def test_a_good_entry_survives_the_same_way(self):
        self.assertEqual(self.quit_at_once("2147483647"), "2147483647")
        self.assertEqual(self.quit_at_once(" 450 "), "450")


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]] + sys.argv[1:])

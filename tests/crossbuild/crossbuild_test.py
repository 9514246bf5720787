"""The cross-build corpus, checked on one build against what the tree keeps.

Run on the Linux build (GYROVEL_CROSSBUILD_TOOLS: its tests/crossbuild
folder) and on the Windows build under Wine (GYROVEL_CROSSBUILD_WINE=1 and
the .exe folder): each side must print, bit for bit, what expected/ holds,
so the two sides agree with each other and a change on both at once is
caught as well.

- Every game of corpus/, recorded on either side, verifies as recorded, and
  the fingerprint of its state at every step (the ship's place, angle,
  radius and spin, the score, the lives, every particle) hashes to the kept
  value: the same game, step by step.
- The rules' maths over millions of inputs hash to the kept values.

Run from the build folder: the tools load the datafile from there."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
EXPECTED = os.path.join(HERE, "expected")
TOOLS = os.environ.get("GYROVEL_CROSSBUILD_TOOLS", os.getcwd())
UNDER_WINE = os.environ.get("GYROVEL_CROSSBUILD_WINE") == "1"
SHOWN = 10  # differing lines shown in a failure's message

if UNDER_WINE:
    sys.path.insert(0, os.path.join(HERE, "..", "wine"))
    import wine  # noqa: E402


def run_tool(name, *args):
    """A tool's standard output; fails on a status other than 0."""
    if UNDER_WINE:
        wine.ensure_prefix()
        status, out, err = wine.run([os.path.join(TOOLS, name + ".exe")] + list(args),
                                    timeout=900, what=name)
    else:
        done = subprocess.run([os.path.join(TOOLS, name)] + list(args), capture_output=True,
                              text=True, timeout=900)
        status, out, err = done.returncode, done.stdout, done.stderr
    return status, out.replace("\r\n", "\n"), err


def kept(name):
    with open(os.path.join(EXPECTED, name)) as f:
        return [line for line in f.read().splitlines() if line and not line.startswith("#")]


def by_first_word(lines):
    return {line.split()[0]: line for line in lines}


class CrossBuild(unittest.TestCase):
    def assert_as_kept(self, got_lines, kept_lines, what):
        got, want = by_first_word(got_lines), by_first_word(kept_lines)
        apart = ["  kept: %s\n  here: %s" % (want[k], got.get(k, "(missing)"))
                 for k in sorted(want) if got.get(k) != want[k]]
        extra = sorted(set(got) - set(want))
        if apart or extra:
            self.fail("%s: %d of %d not as kept in %s%s\n%s%s" % (
                what, len(apart), len(want), EXPECTED, "; not kept: %s" % extra if extra else "",
                "\n".join(apart[:SHOWN]), "\n  ..." if len(apart) > SHOWN else ""))

    def test_every_corpus_game_verifies_and_plays_step_for_step_as_kept(self):
        status, out, err = run_tool("replay_check", CORPUS)
        lines = out.splitlines()
        self.assertGreaterEqual(len(lines), 1, err)
        self.assert_as_kept(lines, kept("states.txt"), "corpus games")
        self.assertEqual(status, 0, err)

    def test_the_rules_maths_hash_as_kept(self):
        status, out, err = run_tool("rules_hash")
        self.assertEqual(status, 0, err)
        self.assert_as_kept(out.splitlines(), kept("rules.txt"), "rule functions")


if __name__ == "__main__":
    unittest.main()

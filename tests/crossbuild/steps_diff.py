"""Where two builds' games part: python3 steps_diff.py A B compares the
folders of per-step fingerprints that `replay_check --steps` wrote on each
side and prints, per game that differs, its steps apart and the first."""

import os
import struct
import sys


def steps(path):
    with open(path, "rb") as f:
        data = f.read()
    return struct.unpack("<%dQ" % (len(data) // 8), data)


def main(a, b):
    games = apart_games = apart_steps = total = 0
    for name in sorted(os.listdir(a)):
        if not name.endswith(".steps"):
            continue
        sa, sb = steps(os.path.join(a, name)), steps(os.path.join(b, name))
        games += 1
        total += max(len(sa), len(sb))
        differ = sum(1 for x, y in zip(sa, sb) if x != y) + abs(len(sa) - len(sb))
        if differ:
            apart_games += 1
            apart_steps += differ
            first = next((i for i, (x, y) in enumerate(zip(sa, sb)) if x != y),
                         min(len(sa), len(sb)))
            print("%s: %d of %d steps apart, the first at step %d" % (name, differ,
                                                                     max(len(sa), len(sb)), first))
    print("%d of %d games apart, %d of %d steps" % (apart_games, games, apart_steps, total))
    return 1 if apart_games else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))

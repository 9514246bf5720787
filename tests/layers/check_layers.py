#!/usr/bin/env python3
"""Checks that the game's rooms include only downwards and that no files
include each other round in a circle.

The rooms of src/, lowest first: a file may include its own room's headers
and those of the rooms below it, never above. A .cpp and its .h count as one
unit, so "a.cpp includes b.h while b.cpp includes a.h" is a circle too.
Prints each fault on a line of its own and exits 1; silent and 0 when clean.
"""
import pathlib
import re
import sys

ROOMS = ["platform", "base", "storage", "assets", "screen", "fx", "objects", "play", "world", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([A-Za-z0-9_]+)\.h"', re.M)


def units(src):
    """{(room, stem): set of (room, stem) it includes}, and the faults of rank."""
    graph, faults = {}, []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        room = path.parent.relative_to(src).as_posix()
        if room not in ROOMS:
            faults.append(f"{path}: in no room ({', '.join(ROOMS)})")
            continue
        unit = (room, path.stem)
        edges = graph.setdefault(unit, set())
        for to_room, to_stem in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if to_room not in ROOMS:
                continue  # a generated header, found beside the build
            if ROOMS.index(to_room) > ROOMS.index(room):
                faults.append(f"{path}: includes {to_room}/{to_stem}.h, a room above {room}/")
            if (to_room, to_stem) != unit:
                edges.add((to_room, to_stem))
    return graph, faults


def circles(graph):
    faults, state = [], {}

    def visit(unit, trail):
        state[unit] = "open"
        for nxt in sorted(graph.get(unit, ())):
            if state.get(nxt) == "open":
                loop = trail[trail.index(nxt):] + [nxt]
                faults.append("circle: " + " -> ".join(f"{r}/{s}" for r, s in loop))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[unit] = "done"

    for unit in sorted(graph):
        if unit not in state:
            visit(unit, [unit])
    return faults


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    graph, faults = units(src)
    faults += circles(graph)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

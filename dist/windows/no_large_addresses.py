"""Clears the "large address aware" flag of a 64-bit Windows executable, so
that Windows keeps all of its addresses below 2 GB. The linker sets that
flag for every 64-bit program and, for those, has no option to leave it
off; Allegro 4.4 casts pointers to long, which has 32 bits on Windows.

usage: python3 no_large_addresses.py PROGRAM.exe"""

import struct
import sys

LARGE_ADDRESS_AWARE = 0x0020


def main(path):
    with open(path, "r+b") as f:
        head = f.read(0x40)
        if head[:2] != b"MZ":
            sys.exit("%s: not a Windows executable" % path)
        pe = struct.unpack_from("<I", head, 0x3C)[0]
        f.seek(pe)
        if f.read(4) != b"PE\0\0":
            sys.exit("%s: no PE header" % path)
        # The file header: machine, sections, time, symbols (8 bytes),
        # optional header size, then the characteristics.
        at = pe + 4 + 18
        f.seek(at)
        characteristics = struct.unpack("<H", f.read(2))[0]
        f.seek(at)
        f.write(struct.pack("<H", characteristics & ~LARGE_ADDRESS_AWARE))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])

#!/usr/bin/env python3
"""Draws the area-selection cursors 611-613 as 32 x 32 monochrome .cur files from the art below.

Run it after changing the art: it writes the .cur files beside itself and reads each one back.
"--check" writes nothing and fails when a committed file differs from what the art gives.
Art: '.' transparent, '#' black, 'o' white; rows shorter than 32 are padded with '.'.
"""
import os
import struct
import sys

SIZE = 32

# 611: cross with four arrowheads, black with a white rim; hot spot at the crossing.
MOVE = (10, 10), """
........oo#oo
.......oo###oo
......oo#####oo
......o#######o
......oooo#oooo
.........o#o
..ooo....o#o....ooo
.oo#o....o#o....o#oo
oo##o....o#o....o##oo
o###oooooo#oooooo###oo
#####################o
o###oooooo#oooooo###oo
oo##o....o#o....o##oo
.oo#o....o#o....o#oo
..ooo....o#o....ooo
.........o#o
......oooo#oooo
......o#######o
......oo#####oo
.......oo###oo
........oo#oo
.........ooo
"""

# 612: white hand with raised fingers, black outline; hot spot in the palm.
HAND_OPEN = (13, 13), """
..........###
.........#ooo####
......####ooo#ooo#
.....#ooo#ooo#ooo#
.....#ooo#ooo#ooo####
.....#ooo#ooo#ooo#ooo#
.....#ooo#ooo#ooo#ooo#
.....#ooo#ooo#ooo#ooo#
.....#ooo#ooo#ooo#ooo#
.....#ooo#ooo#ooo#ooo#
.###.#ooo#ooo#ooo#ooo#
#ooo##ooo#ooo#ooo#ooo#
#oooo#ooooooooooooooo#
.#ooooooooooooooooooo#
..#oooooooooooooooooo#
...#ooooooooooooooooo#
....#oooooooooooooooo#
.....#ooooooooooooooo#
.....#ooooooooooooooo#
.....#ooooooooooooooo#
.....#ooooooooooooooo#
......##ooooooooooo##
.......#ooooooooooo#
.......#ooooooooooo#
........###########
"""

# 613: outlined grabbing hand, the fingers curled onto the palm; hot spot in the palm.
HAND_GRAB = (13, 15), """






..........###.###
......####ooo#ooo####
.....#ooo#ooo#ooo#ooo#
.....#ooo#ooo#ooo#ooo#
.....#ooo#ooo#ooo#ooo#
.###.#ooooooooooooooo#
#ooo##ooooooooooooooo#
#oooo#ooooooooooooooo#
.#ooooooooooooooooooo#
..#oooooooooooooooooo#
...#ooooooooooooooooo#
....#oooooooooooooooo#
.....#ooooooooooooooo#
.....#ooooooooooooooo#
.....#ooooooooooooooo#
......##ooooooooooo##
.......#ooooooooooo#
.......#ooooooooooo#
........###########
"""

CURSORS = (
    ("cursor_move.cur", MOVE),
    ("cursor_hand_open.cur", HAND_OPEN),
    ("cursor_hand_grab.cur", HAND_GRAB),
)

# Per pixel: (AND mask bit, XOR bit). AND 1 keeps the screen; XOR picks colour 0 black / 1 white.
PIXELS = {".": (1, 0), "#": (0, 0), "o": (0, 1)}
HEADER_SIZE = 6 + 16
IMAGE_SIZE = 40 + 8 + 2 * SIZE * SIZE // 8


def parse_art(art):
    rows = art.split("\n")[1:-1]  # the art starts after the opening quotes' line break
    if len(rows) > SIZE:
        raise ValueError("art has more than %d rows" % SIZE)
    grid = []
    for row in rows + [""] * (SIZE - len(rows)):
        if len(row) > SIZE or any(c not in PIXELS for c in row):
            raise ValueError("bad art row %r" % row)
        grid.append(row.ljust(SIZE, "."))
    return grid


def mask_rows(grid, which):
    # DIB rows run bottom-up, leftmost pixel in the most significant bit.
    out = bytearray()
    for row in reversed(grid):
        bits = 0
        for c in row:
            bits = (bits << 1) | PIXELS[c][which]
        out += bits.to_bytes(SIZE // 8, "big")
    return bytes(out)


def build_cur(grid, hotspot):
    image = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 1, 0, 0, 0, 0, 2, 0)
    image += bytes((0, 0, 0, 0, 255, 255, 255, 0))  # colour 0 black, colour 1 white
    image += mask_rows(grid, 1) + mask_rows(grid, 0)  # XOR mask, then AND mask
    header = struct.pack("<HHH", 0, 2, 1)
    header += struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, hotspot[0], hotspot[1],
                          len(image), HEADER_SIZE)
    return header + image


def read_cur(data):
    """Parses a one-image monochrome .cur back into (grid, hotspot); raises on any deviation."""
    if len(data) != HEADER_SIZE + IMAGE_SIZE:
        raise ValueError("size %d, expected %d" % (len(data), HEADER_SIZE + IMAGE_SIZE))
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind, count) != (0, 2, 1):
        raise ValueError("not a one-image cursor file")
    w, h, colours, _, hx, hy, length, offset = struct.unpack_from("<BBBBHHII", data, 6)
    if (w, h, length, offset) != (SIZE, SIZE, IMAGE_SIZE, HEADER_SIZE) or hx >= SIZE or hy >= SIZE:
        raise ValueError("bad directory entry")
    bi = struct.unpack_from("<IiiHHIIiiII", data, offset)
    if bi[:6] != (40, SIZE, 2 * SIZE, 1, 1, 0):
        raise ValueError("bad bitmap header %r" % (bi,))
    stride = SIZE // 8
    xor_start = offset + 40 + 8
    and_start = xor_start + SIZE * stride
    decode = {v: k for k, v in PIXELS.items()}
    grid = []
    for y in range(SIZE):
        src = SIZE - 1 - y
        xor_bits = int.from_bytes(data[xor_start + src * stride:xor_start + (src + 1) * stride], "big")
        and_bits = int.from_bytes(data[and_start + src * stride:and_start + (src + 1) * stride], "big")
        row = ""
        for x in range(SIZE):
            shift = SIZE - 1 - x
            pixel = ((and_bits >> shift) & 1, (xor_bits >> shift) & 1)
            if pixel not in decode:
                raise ValueError("inverting pixel at %d,%d" % (x, y))
            row += decode[pixel]
        grid.append(row)
    return grid, (hx, hy)


def main():
    check_only = "--check" in sys.argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    failed = False
    for name, (hotspot, art) in CURSORS:
        grid = parse_art(art)
        if grid[hotspot[1]][hotspot[0]] == ".":
            raise ValueError("%s: hot spot on a transparent pixel" % name)
        data = build_cur(grid, hotspot)
        path = os.path.join(here, name)
        if check_only:
            with open(path, "rb") as f:
                on_disk = f.read()
            if on_disk != data:
                print("%s differs from its art; run gen_cursors.py" % name)
                failed = True
                continue
        else:
            with open(path, "wb") as f:
                f.write(data)
            with open(path, "rb") as f:
                on_disk = f.read()
        if read_cur(on_disk) != (grid, hotspot):
            print("%s does not read back as drawn" % name)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

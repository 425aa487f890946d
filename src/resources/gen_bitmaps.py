#!/usr/bin/env python3
"""Draws the tool-button bitmaps 621-641 as 24-bit .bmp files: 32 x 32 buttons, each with its
pressed form (the next id), and the three 8 x 8 Levels triangles.

Run it after changing a drawing: it writes the .bmp files beside itself.
"--check" writes nothing and fails when a committed file differs from what the drawings give.
"""
import math
import os
import struct
import sys

FACE, FACE_DOWN = (212, 208, 200), (176, 172, 166)
LIGHT, SHADOW, DARK = (255, 255, 255), (128, 128, 128), (64, 64, 64)
BLACK, WHITE = (0, 0, 0), (255, 255, 255)


class Canvas:
    def __init__(self, size, fill):
        self.size = size
        self.px = [[fill] * size for _ in range(size)]

    def put(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def bmp(self):
        """Bottom-up 24-bit BMP, rows padded to 4 bytes."""
        stride = (self.size * 3 + 3) // 4 * 4
        rows = b""
        for y in reversed(range(self.size)):
            row = b"".join(bytes((b, g, r)) for (r, g, b) in self.px[y])
            rows += row + b"\0" * (stride - len(row))
        head = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.size, self.size, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
        return head + info + rows


def button(draw, pressed):
    """A raised (or, pressed, sunken and darker) button face with the glyph, shifted by one
    pixel when pressed as a pushed button's text is."""
    c = Canvas(32, FACE_DOWN if pressed else FACE)
    hi, lo = (SHADOW, LIGHT) if pressed else (LIGHT, DARK)
    c.line(0, 0, 31, 0, hi)
    c.line(0, 0, 0, 31, hi)
    c.line(31, 0, 31, 31, lo)
    c.line(0, 31, 31, 31, lo)
    off = 1 if pressed else 0

    def at(x, y, col):
        c.put(x + off, y + off, col)

    draw(c, at, off)
    return c


def brightness_contrast(c, at, off):
    # A disc, its left half white and its right half black, with rays.
    for y in range(32):
        for x in range(32):
            d = math.hypot(x - 15.5, y - 15.5)
            if d <= 8:
                at(x, y, WHITE if x < 16 else BLACK)
            elif d <= 9:
                at(x, y, BLACK)
    for k in range(8):
        a = k * math.pi / 4
        for r in (11, 12, 13):
            at(round(15.5 + r * math.cos(a)), round(15.5 + r * math.sin(a)), BLACK)


def sharp(c, at, off):
    # A triangle with a crisp edge beside a soft one.
    for y in range(6, 27):
        half = (y - 6) * 10 // 20
        for x in range(16 - half, 16 + half + 1):
            at(x, y, BLACK)
    for y in range(6, 27):
        at(5, y, SHADOW)
        at(26, y, DARK)


def grid(at):
    for v in (4, 27):
        for i in range(4, 28):
            at(v, i, SHADOW)
            at(i, v, SHADOW)


def curves(c, at, off):
    grid(at)
    prev = None
    for x in range(4, 28):
        t = (x - 4) / 23
        y = 27 - round(23 * (3 * t * t - 2 * t * t * t))
        if prev:
            c.line(prev[0] + off, prev[1] + off, x + off, y + off, BLACK)
        prev = (x, y)


def curve_line(c, at, off):
    grid(at)
    c.line(4 + off, 27 + off, 27 + off, 4 + off, BLACK)


def curve_segments(c, at, off):
    grid(at)
    pts = [(4, 27), (11, 17), (19, 14), (27, 4)]
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        c.line(x0 + off, y0 + off, x1 + off, y1 + off, BLACK)
    for x, y in pts[1:-1]:
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                at(x + dx, y + dy, BLACK)


def curve_gamma(c, at, off):
    grid(at)
    prev = None
    for x in range(4, 28):
        y = 27 - round(23 * ((x - 4) / 23) ** 0.45)
        if prev:
            c.line(prev[0] + off, prev[1] + off, x + off, y + off, BLACK)
        prev = (x, y)


def levels(c, at, off):
    # A histogram with the three level triangles under it.
    heights = [3, 6, 10, 15, 19, 17, 12, 14, 18, 11, 7, 4]
    for i, h in enumerate(heights):
        x = 5 + 2 * i
        for y in range(23 - h, 23):
            at(x, y, BLACK)
            at(x + 1, y, BLACK)
    for cx, col in ((5, BLACK), (16, SHADOW), (27, WHITE)):
        for dy in range(4):
            for dx in range(-dy, dy + 1):
                at(cx + dx, 25 + dy, col)
        c.line(cx - 3 + off, 28 + off, cx + 3 + off, 28 + off, BLACK)


def colour_balance(c, at, off):
    # Three overlapping discs in red, green and blue, mixing where they meet.
    centres = ((12, 12, 0), (20, 12, 1), (16, 19, 2))
    for y in range(32):
        for x in range(32):
            rgb = [0, 0, 0]
            hit = False
            for cx, cy, ch in centres:
                if math.hypot(x - cx, y - cy) <= 7:
                    rgb[ch] = 255
                    hit = True
            if hit:
                at(x, y, tuple(rgb))


def hue_saturation(c, at, off):
    # A colour wheel fading to white at its centre.
    for y in range(32):
        for x in range(32):
            d = math.hypot(x - 15.5, y - 15.5)
            if d > 12:
                continue
            h = (math.atan2(y - 15.5, x - 15.5) / (2 * math.pi)) % 1.0
            s = d / 12
            i = int(h * 6)
            f = h * 6 - i
            q, t = 1 - f, f
            r, g, b = [(1, t, 0), (q, 1, 0), (0, 1, t), (0, q, 1), (t, 0, 1), (1, 0, q)][i % 6]
            at(x, y, tuple(round(255 * (1 - s + s * v)) for v in (r, g, b)))


def triangle(fill):
    c = Canvas(8, FACE)
    for y in range(1, 8):
        half = (y - 1) * 3 // 6
        for x in range(3 - half, 4 + half + 1):
            edge = x in (3 - half, 4 + half) or y == 7
            c.put(x, y, BLACK if edge else fill)
    return c


BUTTONS = [
    (621, "bmp_brightness_contrast", brightness_contrast),
    (623, "bmp_sharp", sharp),
    (625, "bmp_curves", curves),
    (627, "bmp_curve_line", curve_line),
    (629, "bmp_curve_segments", curve_segments),
    (631, "bmp_curve_gamma", curve_gamma),
    (633, "bmp_levels", levels),
    (638, "bmp_colour_balance", colour_balance),
    (640, "bmp_hue_saturation", hue_saturation),
]
TRIANGLES = [(635, "bmp_triangle_white", WHITE), (636, "bmp_triangle_gray", SHADOW), (637, "bmp_triangle_black", BLACK)]


def images():
    out = {}
    for _, name, draw in BUTTONS:
        out[name + ".bmp"] = button(draw, False).bmp()
        out[name + "_down.bmp"] = button(draw, True).bmp()
    for _, name, fill in TRIANGLES:
        out[name + ".bmp"] = triangle(fill).bmp()
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    check = "--check" in sys.argv[1:]
    bad = 0
    for name, data in images().items():
        path = os.path.join(here, name)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                print("gen_bitmaps: %s differs from its drawing" % name, file=sys.stderr)
                bad = 1
            continue
        with open(path, "wb") as f:
            f.write(data)
        with open(path, "rb") as f:
            if f.read() != data:
                print("gen_bitmaps: %s did not read back" % name, file=sys.stderr)
                bad = 1
    return bad


if __name__ == "__main__":
    sys.exit(main())

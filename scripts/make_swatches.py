#!/usr/bin/env python3
"""Writes docs/painting-swatches.png: one row per colour rule of bc.bmp, in the order the
rules are tested. Left: the colour to paint. Right: a colour just outside the rule (it
falls to a later rule). Needs only the standard library.

    python3 scripts/make_swatches.py [OUT.png]
"""
import os
import struct
import sys
import zlib

# (paint, just outside) per rule, in test order; see docs/painting.md.
ROWS = [
    ((0, 0, 0), (11, 10, 10)),        # 1 wall: R+G+B <= 30          | 31 is fluid
    ((0, 0, 255), (0, 0, 120)),       # 2 blue: B > 120, R+G <= 30    | B 120 is fluid
    ((255, 0, 0), (255, 20, 11)),     # 3 red: R > 120, G+B <= 30     | G+B 31 is fluid
    ((0, 255, 0), (20, 255, 11)),     # 4 green: G > 120, R+B <= 30   | R+B 31 is fluid
    ((100, 100, 100), (121, 0, 0)),   # 5 R <= 120: fluid             | R 121 with G+B <= 30 is red
    ((255, 0, 255), (120, 0, 255)),   # 6 magenta: R > 120, B > 120, G <= 30 | R 120 is fluid
    ((255, 255, 0), (120, 255, 0)),   # 7 yellow: R > 120, G > 120, B <= 30  | R 120 is fluid
    ((255, 255, 255), (200, 200, 200)),  # 8 anything else: fluid
]
W, H, GAP = 64, 28, 4


def png(path, width, height, pixel):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))
                   for y in range(height))
    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "docs", "painting-swatches.png")
    width, height = 2 * W + 3 * GAP, len(ROWS) * (H + GAP) + GAP
    grey = (64, 64, 72)

    def pixel(x, y):
        row, ry = divmod(y - GAP, H + GAP)
        if y < GAP or ry >= H or row >= len(ROWS):
            return grey
        if GAP <= x < GAP + W:
            return ROWS[row][0]
        if 2 * GAP + W <= x < 2 * GAP + 2 * W:
            return ROWS[row][1]
        return grey
    png(out, width, height, pixel)


if __name__ == "__main__":
    main()

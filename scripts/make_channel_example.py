#!/usr/bin/env python3
"""Writes examples/channel: a channel with a round obstacle (bc.bmp and grid.txt).

The picture is painted cell by cell: black walls along the top and bottom, a blue inflow
column on the left, a black cylinder a fifth of the way down the channel. Everything else is
white (fluid); the right edge is an open outflow.
"""
import os
import struct
import sys

NX, NY = 160, 64          # one pixel per cell, so the picture is used as it is
CX, CY, RADIUS = 32, 32, 6.5

BLACK, WHITE, BLUE = (0, 0, 0), (255, 255, 255), (0, 0, 255)


def colour(x, y):
    if y == 0 or y == NY - 1:
        return BLACK
    if x == 0:
        return BLUE
    if (x + 0.5 - CX) ** 2 + (y + 0.5 - CY) ** 2 <= RADIUS ** 2:
        return BLACK
    return WHITE


def write_bmp(path, width, height, pixel):
    row_bytes = (3 * width + 3) & ~3
    image_size = row_bytes * height
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + image_size, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, image_size,
                            2835, 2835, 0, 0))
        for y in range(height - 1, -1, -1):   # bottom-up rows
            row = bytearray()
            for x in range(width):
                r, g, b = pixel(x, y)
                row += bytes((b, g, r))
            row += b"\0" * (row_bytes - 3 * width)
            f.write(row)


# Positional layout: the line a value stands on gives its meaning; headings are skipped.
LINES = [
    "Kestrelbay case: channel flow past a round obstacle (constant density)",
    "--- grid and run -------------------------------------------------",
    ("mode", 0), ("nx", NX), ("ny", NY), ("lx", 2.0), ("ly", 0.8),
    ("nstart", 0), ("nend", 1500), ("dtdiv", 2),
    "--- scheme, filter, pressure iteration ---------------------------",
    ("scheme", 1), ("nfilter", 1), ("filter", 0.05), ("prelax", 1.7), ("tol", 1e-4),
    ("itmax", 200), ("drhofac", 0),
    "--- region 0: the whole domain at the start ----------------------",
    ("periodic", 0), ("p0", 0), ("u0", 1.0), ("v0", 0), ("rho0", 1.0), ("temp0", 300),
    ("scalar0", 0),
    "--- region 1: blue cells -----------------------------------------",
    ("u1", 1.0), ("v1", 0), ("rho1", 1.0), ("temp1", 300), ("scalar1", 0),
    "--- region 2: red cells ------------------------------------------",
    ("u2", 0), ("v2", 0), ("rho2", 1.0), ("temp2", 300), ("scalar2", 0),
    "--- region 3: magenta cells --------------------------------------",
    ("u3", 0), ("v3", 0), ("temp3", 0),
    "--- walls --------------------------------------------------------",
    ("tempw", 0),
    "--- moving object: green cells -----------------------------------",
    ("objwrap", 0), ("uobj", 0), ("vobj", 0), ("tempobj", 0),
    "--- scalar source: yellow cells ----------------------------------",
    ("scalarin", 0),
    "--- transport properties -----------------------------------------",
    ("visc", 0.001), ("R", 287.0), ("diff", 0), ("Tu", 0), ("Tb", 0),
    "--- reaction rate ------------------------------------------------",
    ("A", 0), ("Ta", 0), ("beta", 0), ("cline", 0),
    "--- non-premixed -------------------------------------------------",
    ("Zst", 0), ("rhorelax", 0),
    "--- display and output -------------------------------------------",
    ("scale", 4), ("nfig", 250), ("ndump", 500), ("showbc", 1), ("dispvar", 5),
    ("vmax", 0), ("vmin", 0), ("cmap", 2), ("outline", 0), ("outlinew", 1),
    ("vector", 0), ("vecint", 16), ("vechead", 2),
    "--- tracer particles ---------------------------------------------",
    ("particle", 0), ("pcolor", 0), ("psize", 1), ("preset", 1000), ("np", 2000),
    "--- body force (compressible mode) -------------------------------",
    ("gx", 0), ("gy", 0), ("rhoref", 0),
    "--- initial perturbation (breaks the symmetry) -------------------",
    ("ptype", 1), ("pamp", 0.05), ("pwave", 2),
    "--- pacing -------------------------------------------------------",
    ("wait", 0),
    "------------------------------------------------------------------",
    "--- spare --------------------------------------------------------",
    ("spare1", 0), ("spare2", 0),
]

HEADINGS = {1, 2, 11, 19, 27, 33, 39, 43, 45, 50, 52, 58, 63, 66, 80, 86, 90, 94, 96, 97}


def write_grid(path):
    assert len(LINES) == 99
    with open(path, "w") as f:
        for number, line in enumerate(LINES, start=1):
            is_heading = isinstance(line, str)
            assert is_heading == (number in HEADINGS), number
            if is_heading:
                f.write(line + "\n")
            else:
                label, value = line
                f.write(f"{label:<10s} {value}\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "examples", "channel")
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "bc.bmp"), NX, NY, colour)
    write_grid(os.path.join(out, "grid.txt"))


if __name__ == "__main__":
    main()

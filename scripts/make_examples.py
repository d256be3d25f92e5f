#!/usr/bin/env python3
"""Writes the example cases under examples/ (grid.txt and the painted pictures).

channel  constant-density flow past a round obstacle: walls along the top and bottom, a blue
         inflow column on the left, an open outflow on the right; a vortex street forms.
flame    premixed flame kernel: a burnt disc (red in ic.bmp) in unburnt gas at rest.
bow      compressible Mach-2 flow past a cylinder with the Lax-Friedrichs WENO scheme.

The gallery (scripts/make_gallery.py) adds the cases with published reference values.
"""
import os
import struct
import sys

NX, NY = 160, 64          # one pixel per cell, so the picture is used as it is
CX, CY, RADIUS = 32, 32, 6.5

BLACK, WHITE, BLUE, RED = (0, 0, 0), (255, 255, 255), (0, 0, 255), (255, 0, 0)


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
    "--- low-speed pressure: 0 as before, 1 sealed walls, converged ---",
    ("projection", 0), ("spare2", 0),
]

HEADINGS = {1, 2, 11, 19, 27, 33, 39, 43, 45, 50, 52, 58, 63, 66, 80, 86, 90, 94, 96, 97}


def write_grid(path, changes=None, labels=None):
    """The channel's file, with {line: value} changes (line 1: the title) for the others
    and {line: label} replacements of the label words."""
    assert len(LINES) == 99
    changes = changes or {}
    labels = labels or {}
    with open(path, "w") as f:
        for number, line in enumerate(LINES, start=1):
            is_heading = isinstance(line, str)
            assert is_heading == (number in HEADINGS), number
            if is_heading:
                f.write(changes.get(number, line) + "\n")
            else:
                label, value = line
                label = labels.get(number, label)
                f.write(f"{label:<10s} {changes.get(number, value)}\n")


FLAME = {  # 101 x 51 cells of 1 cm, gas at rest, every edge open
    1: "Kestrelbay case: premixed flame kernel spreading in gas at rest",
    3: 1, 4: 101, 5: 51, 6: 1.0, 7: 0.5, 9: 400, 10: 2, 12: 2, 14: 0.05, 16: 1e-4,
    17: 100, 18: 1, 21: 101325, 22: 0, 24: 0, 25: 300, 28: 0, 30: 0, 31: 300, 36: 0,
    37: 1800, 53: 1e-4, 54: 287, 55: 1e-3, 56: 300, 57: 1800, 59: 2, 60: 6000, 61: 1,
    62: 0.5, 67: 5, 68: 50, 69: 200, 70: 0, 71: 6, 74: 5, 75: 5, 91: 0, 92: 0, 93: 0,
}

BOW = {  # 200 x 100 cells of 1 cm, air at Mach 2 from the left, open edges elsewhere
    1: "Kestrelbay case: compressible Mach-2 flow past a cylinder (bow shock)",
    3: 3, 4: 200, 5: 100, 6: 2.0, 7: 1.0, 9: 800, 10: 2, 12: 4, 14: 0.02, 17: 0,
    21: 100000, 22: 700, 24: 1.2, 25: 300, 28: 700, 30: 1.2, 31: 300, 36: 1.2, 53: 0,
    54: 287, 67: 3, 68: 100, 69: 400, 71: 7, 74: 0, 91: 0, 92: 0, 93: 0, 98: 1,
}


def disc(cx, cy, r):
    return lambda x, y: (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r ** 2


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "examples")

    out = os.path.join(root, "channel")
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "bc.bmp"), NX, NY, colour)
    write_grid(os.path.join(out, "grid.txt"))

    out = os.path.join(root, "flame")
    os.makedirs(out, exist_ok=True)
    burnt = disc(50.5, 25.5, 8.5)
    write_bmp(os.path.join(out, "bc.bmp"), 101, 51, lambda x, y: WHITE)
    write_bmp(os.path.join(out, "ic.bmp"), 101, 51, lambda x, y: RED if burnt(x, y) else WHITE)
    write_grid(os.path.join(out, "grid.txt"), FLAME)

    out = os.path.join(root, "bow")
    os.makedirs(out, exist_ok=True)
    body = disc(50, 50, 10)
    write_bmp(os.path.join(out, "bc.bmp"), 200, 100,
              lambda x, y: BLUE if x == 0 else (BLACK if body(x, y) else WHITE))
    write_grid(os.path.join(out, "grid.txt"), BOW)


if __name__ == "__main__":
    main()

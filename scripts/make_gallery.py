#!/usr/bin/env python3
"""Writes the gallery cases under examples/ (grid.txt, the painted pictures, and for the
shock tube its start fields): python3 scripts/make_gallery.py [EXAMPLES_DIR]

cavity-re100, cavity-re1000  lid-driven square cavity (mode 0)
step                         backward-facing step, Re 100 (mode 0)
cylinder                     cylinder wake at Re 100 (mode 0)
kelvin-helmholtz             periodic shear layer rolling up (mode 0, passive scalar)
jet-flame                    fuel jet burning in air (mode 2)
confined-jet-flame           fuel slot between air streams in a walled duct (mode 2)
sod                          Sod shock tube (mode 3, started from written fields)
forward-step                 Mach-3 flow over a forward-facing step (mode 3)
oblique-shock                Mach-3 flow over a 1:3 staircase ramp, sealed walls (mode 3)
rayleigh-taylor              heavy gas over light gas under gravity (mode 3)
heated-cavity                differentially heated square cavity, Ra 1e5 (mode 0, buoyancy)

Every grid.txt is the full labelled file of make_examples.py with the listed lines
changed; low-speed cases set line 98 (projection) to 1. It also rewrites the grid.txt of
make_examples.py's low-speed cases, channel and flame, with line 98 = 1 (run it after
make_examples.py).
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_examples as mx  # noqa: E402

BLACK, WHITE, BLUE, RED = mx.BLACK, mx.WHITE, mx.BLUE, mx.RED
LABELS = {98: "projection", 99: "spare"}

# Values every gallery case starts from: nothing moves, no perturbation, no particles.
QUIET = {22: 0, 28: 0, 34: 0, 71: 4, 70: 1, 74: 0, 77: 0, 91: 0, 92: 0, 93: 0, 98: 0}


def case(root, name, values, bc, ic=None, size=None, named=None):
    out = os.path.join(root, name)
    os.makedirs(out, exist_ok=True)
    nx, ny = size or (values[4], values[5])
    mx.write_bmp(os.path.join(out, "bc.bmp"), nx, ny, bc)
    if ic:
        mx.write_bmp(os.path.join(out, "ic.bmp"), nx, ny, ic)
    merged = dict(QUIET)
    merged.update(values)
    mx.write_grid(os.path.join(out, "grid.txt"), merged, LABELS)
    if named:  # named values after line 99: (heading, {name: value})
        heading, values = named
        with open(os.path.join(out, "grid.txt"), "a") as f:
            f.write(heading + "\n")
            for key, value in values.items():
                f.write(f"{key:<10s} {value}\n")
    return out


def cavity(root, name, re, nend, dtdiv, n=65, filt=0.02, tol=1e-4, itmax=200):
    # n fluid cells across the 1 m box plus a wall ring: nx = n + 2 nodes with dx = 1/n, so
    # lx = (n + 1)/n; the fluid faces lie at 0 and 1 m from the wall faces. The lid is the top
    # row of inflow cells; n is odd so that a column of cell centres lies on x = 0.5.
    nodes = n + 2

    def bc(x, y):
        if y == 0 and 0 < x < nodes - 1:
            return BLUE          # image row 0 is the top of the domain: the lid
        if x == 0 or x == nodes - 1 or y == nodes - 1 or y == 0:
            return BLACK
        return WHITE
    length = "%.15g" % ((n + 1) / n)
    case(root, name, {
        1: "Kestrelbay case: lid-driven cavity, Re %d (lid 1 m/s, side 1 m)" % re,
        3: 0, 4: nodes, 5: nodes, 6: length, 7: length, 9: nend, 10: dtdiv, 12: 1, 13: 1,
        14: filt, 15: 1.7, 16: tol, 17: itmax, 22: 0, 28: 1.0, 53: 1.0 / re, 67: 6,
        68: nend // 4, 69: nend // 4, 71: 4, 74: 0, 77: 5, 78: 4, 98: 1,
    }, bc, named=("--- coefficients and Re: the box side between the walls ----------",
                  {"ref_length": 1}))


def step(root):
    # Step height S = 0.1 m = 10 cells; inlet channel h = S high (fluid rows 11-20) for 1 m,
    # then 2S (rows 1-20) for 1.7 m: expansion ratio 2. Cells of 1 cm; the step face is the
    # right face of wall column 99, at x = 0.995 m.
    nx, ny, s, xs = 271, 22, 10, 100

    def bc(x, y):
        j = ny - 1 - y
        if j == 0 or j == ny - 1:
            return BLACK
        if x < xs and j <= s:
            return BLACK
        if x == 0:
            return BLUE
        return WHITE
    case(root, "step", {
        1: "Kestrelbay case: backward-facing step, Re 100 (mean inlet speed, 2h)",
        3: 0, 4: nx, 5: ny, 6: 2.7, 7: 0.21, 9: 2400, 10: 2, 12: 1, 13: 1, 14: 0.02,
        15: 1.7, 16: 1e-4, 17: 200, 22: 0, 28: 1.0, 53: 0.002, 67: 3, 68: 600,
        69: 600, 71: 2, 74: 2, 98: 1,
    }, bc)


def cylinder(root):
    # D = 0.1 m = 8 cells, 20 D x 10 D; inflow (blue) on the left, the other edges open.
    nx, ny = 161, 81
    body = mx.disc(40.5, 40.5, 4.0)

    def bc(x, y):
        if x == 0:
            return BLUE
        return BLACK if body(x, y) else WHITE
    out = case(root, "cylinder", {
        1: "Kestrelbay case: cylinder wake at Re 100 (D 0.1 m, 1 m/s)",
        3: 0, 4: nx, 5: ny, 6: 2.0, 7: 1.0, 9: 4000, 10: 2, 12: 1, 13: 1, 14: 0.01,
        15: 1.7, 16: 1e-4, 17: 200, 22: 1.0, 28: 1.0, 53: 0.001, 67: 3, 68: 1000,
        69: 1000, 71: 5, 74: 2, 91: 1, 92: 0.05, 93: 2, 98: 1,
    }, bc, named=("--- coefficients: Cd, Cl, Cm and St are made dimensionless with these ----",
                  {"ref_length": 0.1}))
    with open(os.path.join(out, "probes.txt"), "w") as f:
        f.write("# x y [m]: on the wake centre line, 3 D behind the cylinder\n0.8 0.5\n")


def kelvin_helmholtz(root):
    nx, ny = 129, 65
    ic = lambda x, y: BLUE if y < ny // 2 else RED   # blue on top, red below
    case(root, "kelvin-helmholtz", {
        1: "Kestrelbay case: Kelvin-Helmholtz shear layers, periodic in x and y",
        3: 0, 4: nx, 5: ny, 6: 1.0, 7: 0.5, 9: 1000, 10: 3, 12: 1, 13: 1, 14: 0.1,
        15: 1.7, 16: 1e-4, 17: 200, 20: 3, 22: 0, 28: 0.5, 32: 1, 34: -0.5, 38: 0,
        51: 1, 53: 1e-3, 55: 1e-4, 67: 4, 68: 250, 69: 250, 71: 8, 74: 1, 91: 1,
        92: 0.05, 93: 2, 98: 1,
    }, lambda x, y: WHITE, ic)


def jet_flame(root):
    nx, ny = 81, 161
    c = nx // 2

    def bc(x, y):
        if y == ny - 1:
            return BLUE if abs(x - c) <= 3 else RED
        return WHITE
    case(root, "jet-flame", {
        1: "Kestrelbay case: non-premixed fuel jet burning in a slow air co-flow",
        3: 2, 4: nx, 5: ny, 6: 0.08, 7: 0.16, 9: 8000, 10: 3, 12: 1, 13: 1, 14: 0,
        15: 1.7, 16: 1e-4, 17: 200, 18: 1, 21: 101325, 22: 0, 23: 0, 24: 0, 25: 300,
        26: 0, 28: 0, 29: 1.0, 30: 0, 31: 300, 32: 1, 34: 0, 35: 0.2, 36: 0, 37: 300,
        38: 0, 53: 5e-5, 54: 287, 55: 5e-5, 57: 2000, 64: 0.2, 65: 0.1, 67: 3,
        68: 2000, 69: 2000, 71: 6, 74: 5, 75: 5, 98: 1,
    }, bc)


def confined_jet_flame(root):
    # A duct 39 fluid cells wide between wall columns that run down to the inflow row, so
    # the walls meet the inflow edge at both bottom corners; a fuel slot of 5 cells in the
    # middle, air on either side, both at 1 m/s; open at the top.
    nx, ny = 41, 161
    c = nx // 2

    def bc(x, y):
        if x == 0 or x == nx - 1:
            return BLACK
        if y == ny - 1:
            return BLUE if abs(x - c) <= 2 else RED
        return WHITE
    case(root, "confined-jet-flame", {
        1: "Kestrelbay case: fuel slot burning between air streams in a walled duct",
        3: 2, 4: nx, 5: ny, 6: 0.04, 7: 0.16, 9: 6000, 10: 3, 12: 1, 13: 1, 14: 0,
        15: 1.7, 16: 1e-4, 17: 200, 18: 1, 21: 101325, 22: 0, 23: 0, 24: 0, 25: 300,
        26: 0, 28: 0, 29: 1.0, 30: 0, 31: 300, 32: 1, 34: 0, 35: 1.0, 36: 0, 37: 300,
        38: 0, 53: 5e-5, 54: 287, 55: 2e-4, 57: 2000, 64: 0.2, 65: 0.1, 67: 3,
        68: 1500, 69: 1500, 71: 6, 74: 5, 75: 5, 98: 1,
    }, bc)


def sod(root):
    # 1 m, 201 nodes along x, 5 rows periodic in y. The left and right states differ in
    # pressure, which the painted regions cannot give (they share p0), so the case
    # restarts from start fields written here as the dumps of step 1 of project "sod".
    nx, ny = 201, 5
    p0 = 0.1
    out = case(root, "sod", {
        1: "Kestrelbay case: Sod shock tube (restarts from written fields of step 1)",
        3: 3, 4: nx, 5: ny, 6: 1.0, 7: 0.02, 8: 1, 9: 166, 10: 2, 12: 4, 13: 0,
        14: 0, 17: 0, 20: 2, 21: p0, 22: 0, 24: 0.125, 25: 300, 28: 0, 30: 0.125,
        36: 0.125, 53: 0, 54: 287, 67: 2, 68: 55, 69: 55, 71: 1, 74: 0, 70: 0,
    }, lambda x, y: WHITE)
    dump = os.path.join(out, "sod", "dump")
    os.makedirs(dump, exist_ok=True)
    for sub in ("figs", "bkup"):
        os.makedirs(os.path.join(out, "sod", sub), exist_ok=True)
    gamma, R = 1.4, 287.0
    rho, p = [], []
    for j in range(ny):
        for i in range(nx):
            left = i * 1.0 / (nx - 1) < 0.5
            rho.append(1.0 if left else 0.125)
            p.append(1.0 if left else 0.1)
    fields = {
        "r": rho, "ru": [0.0] * len(rho), "rv": [0.0] * len(rho), "z": [0.0] * len(rho),
        "t": [pp / (r * R) for pp, r in zip(p, rho)], "p": [pp - p0 for pp in p],
        "x": [pp / (gamma - 1) for pp in p],
    }
    for prefix, data in fields.items():
        with open(os.path.join(dump, "%s-%09d.dat" % (prefix, 1)), "wb") as f:
            f.write(struct.pack("<%dd" % len(data), *data))


def forward_step(root):
    # 3 x 1 channel, step 0.2 high from x = 0.6; inflow Mach 3 (rho 1.4, p 1, u 3).
    nx, ny = 121, 41

    def bc(x, y):
        j = ny - 1 - y
        if j == 0 or j == ny - 1:
            return BLACK
        if x >= 24 and j <= 8:
            return BLACK
        if x == 0:
            return BLUE
        return WHITE
    case(root, "forward-step", {
        1: "Kestrelbay case: Mach-3 flow over a forward-facing step",
        3: 3, 4: nx, 5: ny, 6: 3.0, 7: 1.0, 9: 1280, 10: 2, 12: 4, 13: 1, 14: 0.02,
        17: 0, 21: 1.0, 22: 3.0, 24: 1.4, 25: 300, 28: 3.0, 30: 1.4, 31: 300, 36: 1.4,
        53: 0, 54: 287, 67: 4, 68: 320, 69: 320, 71: 1, 74: 0, 98: 1,
    }, bc)


def oblique_shock(root):
    # Mach 3 (rho 1.4, p 1, u 3; sound speed 1) over a slip floor that turns into a 1:3
    # staircase ramp at x = 0.3; 60 cells per unit length, open top and right edges.
    n = 60
    nx, ny = 91, 61
    h = 1.0 / n

    def bc(x, y):
        j = ny - 1 - y
        if j * h < 0.5 * h + max(0.0, x * h - 0.3) / 3.0:
            return BLACK
        if x == 0:
            return BLUE
        return WHITE
    case(root, "oblique-shock", {
        1: "Kestrelbay case: Mach-3 flow over a 1:3 ramp (oblique shock), sealed walls",
        3: 3, 4: nx, 5: ny, 6: 1.5, 7: 1.0, 9: 960, 10: 2, 12: 4, 13: 0, 14: 0,
        17: 0, 21: 1.0, 22: 3.0, 24: 1.4, 25: 300, 28: 3.0, 30: 1.4, 31: 300, 36: 1.4,
        53: 0, 54: 287, 67: 6, 68: 480, 69: 480, 71: 9, 74: 0, 98: 1,
    }, bc)


def rayleigh_taylor(root):
    nx, ny = 41, 161
    ic = lambda x, y: BLUE if y < ny // 2 else WHITE   # heavy gas in the upper half

    def bc(x, y):
        return BLACK if y == 0 or y == ny - 1 else WHITE
    case(root, "rayleigh-taylor", {
        1: "Kestrelbay case: Rayleigh-Taylor instability, heavy gas (2) over light (1)",
        3: 3, 4: nx, 5: ny, 6: 0.25, 7: 1.0, 9: 3000, 10: 2, 12: 4, 13: 1, 14: 0.02,
        17: 0, 20: 1, 21: 2.5, 22: 0, 24: 1.0, 25: 300, 28: 0, 30: 2.0, 31: 300, 36: 1.0,
        53: 0, 54: 287, 67: 3, 68: 750, 69: 750, 71: 1, 74: 0, 88: -1.0, 89: 0,
        91: 1, 92: 0.02, 93: 1,
    }, bc, ic)


def heated_cavity(root, ra=1e5, n=64, nend=12000):
    # The unit box of n x n fluid cells inside a ring: blue (region 1) on the left and red
    # (region 2) on the right are resting edge inflows held at scalar1 = +1/2 and scalar2 =
    # -1/2; green objects above and below are insulated. Units: alpha = 1, nu = Pr = 0.71,
    # thermal_beta 1 with theta_ref 0, so gy = -Ra Pr and velocities come in alpha / L.
    nodes = n + 2
    GREEN = (0, 255, 0)

    def bc(x, y):
        if y == 0 or y == nodes - 1:
            return GREEN
        if x == 0:
            return BLUE
        if x == nodes - 1:
            return RED
        return WHITE
    length = "%.15g" % ((n + 1) / n)
    case(root, "heated-cavity", {
        1: "Kestrelbay case: differentially heated square cavity, Ra %g, Pr 0.71" % ra,
        3: 0, 4: nodes, 5: nodes, 6: length, 7: length, 9: nend, 10: 1.5, 12: 1, 13: 1,
        14: 0, 16: 1e-8, 17: 60, 18: 0, 22: 0, 24: 1.0, 28: 0, 30: 1.0, 32: 0.5, 34: 0,
        36: 1.0, 38: -0.5, 53: 0.71, 55: 1.0, 67: 6, 68: nend // 4, 69: nend // 4,
        71: 8, 74: 2, 77: 5, 78: 4, 88: "%.15g" % (-ra * 0.71), 98: 1,
    }, bc, named=("--- buoyancy: the scalar is the temperature -----------------------",
                  {"thermal_beta": 1, "theta_ref": 0}))


def sealed_examples(root):
    """channel and flame as make_examples.py writes them, with line 98 = 1 (sealed)."""
    mx.write_grid(os.path.join(root, "channel", "grid.txt"), {98: 1}, LABELS)
    flame = dict(mx.FLAME)
    flame[98] = 1
    mx.write_grid(os.path.join(root, "flame", "grid.txt"), flame, LABELS)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    cavity(root, "cavity-re100", 100, 4000, 1)
    cavity(root, "cavity-re1000", 1000, 9000, 1, n=97, filt=0.005)
    step(root)
    cylinder(root)
    kelvin_helmholtz(root)
    jet_flame(root)
    confined_jet_flame(root)
    sod(root)
    forward_step(root)
    oblique_shock(root)
    rayleigh_taylor(root)
    heated_cavity(root)
    sealed_examples(root)


if __name__ == "__main__":
    main()

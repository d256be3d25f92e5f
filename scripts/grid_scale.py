#!/usr/bin/env python3
"""Grid-scale content of the last dump of a project (stripes one or two cells wide):

    python3 scripts/grid_scale.py [--rows J0:J1] PROJECT_DIR [FIELD ...]

FIELD is Z (rhoz / rho, the default with T) or T. For every fluid cell with two cells on
each side the five-point difference (q[-2] - 4 q[-1] + 6 q[0] - 4 q[+1] + q[+2]) / 16 is
taken along x and along y; a two-cell wiggle of amplitude a gives a, a four-cell one a/4,
and a profile resolved by N cells about (1/N)^4 of its range. Prints the largest value and
the root mean square, both over the field's range, and where the largest sits.

A single sharp front or a thin flame sheet is grid-scale too; stripes repeat. So it also
prints the wiggle amplitude: along every row and column, runs of at least five successive
second differences q[-1] - 2 q[0] + q[+1] of alternating sign, the smallest |difference| / 4
of each run over the range; the largest of these (0 where no run is found). A front gives
runs of two, a sheet of three, stripes one or two cells wide of five and more.
--rows limits the cells to rows J0 <= j < J1 (to leave out, say, the sharp edge of a
nozzle, which is grid-scale by its nature). Pure Python (array module); reads run.json.
"""
import array
import json
import math
import os
import sys


def load(project, prefix, step):
    values = array.array("d")
    with open(os.path.join(project, "dump", "%s-%09d.dat" % (prefix, step)), "rb") as f:
        values.frombytes(f.read())
    if sys.byteorder == "big":
        values.byteswap()
    return values


def main():
    args = sys.argv[1:]
    rows = None
    if len(args) >= 2 and args[0] == "--rows":
        a, b = args[1].split(":")
        rows = (int(a), int(b))
        args = args[2:]
    if not args:
        sys.exit(__doc__)
    project = args[0]
    names = args[1:] or ["Z", "T"]
    with open(os.path.join(project, "run.json")) as f:
        run = json.load(f)
    nx, ny = run["nx"], run["ny"]
    step = max(d["step"] for d in run["dumps"])
    rho = load(project, "r", step)
    for name in names:
        if name == "Z":
            rz = load(project, "z", step)
            q = [rz[k] / rho[k] for k in range(nx * ny)]
        elif name == "T":
            q = load(project, "t", step)
        else:
            sys.exit("unknown field " + name)
        lo, hi = min(q), max(q)
        span = hi - lo if hi > lo else 1.0
        worst, where, total, count = 0.0, (0, 0, "x"), 0.0, 0
        j0, j1 = (max(2, rows[0]), min(ny - 2, rows[1])) if rows else (2, ny - 2)
        for j in range(j0, j1):
            for i in range(2, nx - 2):
                k = i + j * nx
                for s, axis in ((1, "x"), (nx, "y")):
                    d = abs(q[k - 2 * s] - 4 * q[k - s] + 6 * q[k] - 4 * q[k + s] + q[k + 2 * s]) / 16
                    total += d * d
                    count += 1
                    if d > worst:
                        worst, where = d, (i, j, axis)
        rms = math.sqrt(total / count) if count else 0.0
        wiggle = 0.0
        lines = [[i + j * nx for i in range(nx)] for j in range(j0, j1)]
        lines += [[i + j * nx for j in range(j0, j1)] for i in range(nx)]
        for line in lines:
            d2 = [q[line[m - 1]] - 2 * q[line[m]] + q[line[m + 1]] for m in range(1, len(line) - 1)]
            run, low = 1, abs(d2[0]) if d2 else 0.0
            for m in range(1, len(d2)):
                if d2[m] * d2[m - 1] < 0:
                    run += 1
                    low = min(low, abs(d2[m]))
                else:
                    run, low = 1, abs(d2[m])
                if run >= 5:
                    wiggle = max(wiggle, low / 4)
        print("%s step %d: grid-scale max %.2e, rms %.2e of the range %.4g (max at cell %d, %d "
              "along %s); wiggle %.2e" % (name, step, worst / span, rms / span, span, where[0],
                                         where[1], where[2], wiggle / span))


if __name__ == "__main__":
    main()

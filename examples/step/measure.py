#!/usr/bin/env python3
"""Reattachment length behind the step: where u in the first fluid row above the bottom
wall turns from backward to forward, measured from the step face, in step heights.

    python3 measure.py [PROJECT]

Exit status 1 when the values the README states are not reproduced within their stated
tolerances (see CHECKS).
"""
import os
import sys

sys.path.insert(0, os.environ.get("KB_SCRIPTS", os.path.join(os.path.dirname(
    os.path.abspath(__file__)), "..", "..", "scripts")))
import kestrel_dump as kd  # noqa: E402

S, XFACE = 0.1, 0.995         # step height; the step face (right face of wall column 99)
INLET_ROWS, INLET_COLUMN = slice(11, 21), 50     # the inlet channel's fluid rows, x = 0.5 m
# What the README states: reattachment length [S] and how far a re-run may stray from it;
# the largest change between the last two dumps [S]; the inlet channel's mean u [m/s] (the
# painted inflow speed, 1 m/s) and its tolerance.
STATED_XR, XR_TOL = 2.75, 0.05
STEADY = 0.02
INLET_U, INLET_TOL = 1.0, 0.01


def reattachment(f):
    u, x = f["u"][1, :], f["x"]
    i = 100
    while i < len(x) - 1 and u[i] >= 0:      # skip the corner cells
        i += 1
    while i < len(x) - 1 and not (u[i] < 0 <= u[i + 1]):
        i += 1
    if i >= len(x) - 1:
        return None                          # no recirculation zone found
    xr = x[i] + (x[i + 1] - x[i]) * (-u[i]) / (u[i + 1] - u[i])
    return (xr - XFACE) / S


def main():
    project = sys.argv[1] if len(sys.argv) > 1 else os.path.basename(os.getcwd())
    steps = kd.steps(project)
    f, prev = kd.load(project, steps[-1]), kd.load(project, steps[-2])
    now, before = reattachment(f), reattachment(prev)
    inlet = f["u"][INLET_ROWS, INLET_COLUMN].mean()
    show = lambda r: "none" if r is None else "%.2f S" % r
    print("t = %.1f s: reattachment %s behind the step (%s at t = %.1f s); inlet mean u %.3f m/s"
          % (f["t"], show(now), show(before), prev["t"], inlet))
    ok = (now is not None and before is not None and abs(now - STATED_XR) <= XR_TOL
          and abs(now - before) <= STEADY and abs(inlet - INLET_U) <= INLET_TOL)
    print("README: %.2f S (within %.2f S), steady within %.2f S, inlet mean u %.2f m/s (within"
          " %.2f)" % (STATED_XR, XR_TOL, STEADY, INLET_U, INLET_TOL))
    print("check:", "pass" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

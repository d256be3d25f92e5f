#!/usr/bin/env python3
"""Reattachment length behind the step: where u in the first fluid row above the bottom
wall turns from backward to forward, measured from the step face, in step heights.

    python3 measure.py [PROJECT]
"""
import os
import sys

sys.path.insert(0, os.environ.get("KB_SCRIPTS", os.path.join(os.path.dirname(
    os.path.abspath(__file__)), "..", "..", "scripts")))
import kestrel_dump as kd  # noqa: E402

S, XFACE = 0.1, 0.99          # step height; the step's last wall column is i = 99
project = sys.argv[1] if len(sys.argv) > 1 else os.path.basename(os.getcwd())


def reattachment(step):
    f = kd.load(project, step)
    u, x = f["u"][1, :], f["x"]
    i = 100
    while i < len(x) - 1 and u[i] >= 0:      # skip the corner cells
        i += 1
    while i < len(x) - 1 and not (u[i] < 0 <= u[i + 1]):
        i += 1
    if i >= len(x) - 1:
        return None, f["t"]               # no recirculation zone found
    xr = x[i] + (x[i + 1] - x[i]) * (-u[i]) / (u[i + 1] - u[i])
    return (xr - XFACE) / S, f["t"]


steps = kd.steps(project)
now, t = reattachment(steps[-1])
before, t0 = reattachment(steps[-2])
show = lambda r: "none" if r is None else "%.2f S" % r
print("t = %.1f s: reattachment %s behind the step (%s at t = %.1f s); inlet mean u %.3f m/s"
      % (t, show(now), show(before), t0,
         kd.load(project, steps[-1])["u"][11:20, 50].mean()))
print("Armaly et al. (1983), expansion 1.94, Re 100: about 3 S; 2-D computations with a"
      " developed inlet profile: 2.9-3.0 S")

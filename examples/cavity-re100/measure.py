#!/usr/bin/env python3
"""Centre-line velocity extremes of the cavity against Ghia, Ghia & Shin (1982).

    python3 measure.py [PROJECT]      (run in the example folder after the case)
"""
import os
import sys

sys.path.insert(0, os.environ.get("KB_SCRIPTS", os.path.join(os.path.dirname(
    os.path.abspath(__file__)), "..", "..", "scripts")))
import kestrel_dump as kd  # noqa: E402

# Ghia, Ghia & Shin (1982), tables I and II: (u_min on x = 0.5 at y, v_min and v_max on
# y = 0.5 at x), lid speed 1.
GHIA = {100: ((-0.21090, 0.4531), (-0.24533, 0.8047), (0.17527, 0.2344)),
        1000: ((-0.38289, 0.1719), (-0.51550, 0.9063), (0.37095, 0.1563))}

project = sys.argv[1] if len(sys.argv) > 1 else os.path.basename(os.getcwd())
re = 1000 if "1000" in project else 100
steps = kd.steps(project)
f = kd.load(project, steps[-1])
prev = kd.load(project, steps[-2])
nx, ny = f["u"].shape[1], f["u"].shape[0]
ic, jc = (nx - 1) // 2, (ny - 1) // 2


def extremes(g):
    u = g["u"][:, ic]
    v = g["v"][jc, :]
    ju, imin, imax = u.argmin(), v.argmin(), v.argmax()
    return (u[ju], g["y"][ju]), (v[imin], g["x"][imin]), (v[imax], g["x"][imax])


now, before = extremes(f), extremes(prev)
print("step %d, t = %.2f s (change since step %d: %.1e)" % (
    f["step"], f["t"], prev["step"], max(abs(a[0] - b[0]) for a, b in zip(now, before))))
for name, (val, at), (ref, ref_at) in zip(("u_min on x = 0.5", "v_min on y = 0.5",
                                           "v_max on y = 0.5"), now, GHIA[re]):
    print("%s: %.4f at %.3f   (Ghia et al.: %.4f at %.4f; %+.1f %%)" % (
        name, val, at, ref, ref_at, 100 * (val - ref) / abs(ref)))

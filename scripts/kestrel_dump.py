#!/usr/bin/env python3
"""Read Kestrelbay field dumps into numpy arrays.

    import kestrel_dump as kd
    f = kd.load("myproject", 200)          # the dump of step 200
    print(f["t"], f["u"].shape)            # time in s; arrays are [j, i], row j = 0 at the bottom
    import matplotlib.pyplot as plt
    plt.pcolormesh(f["x"], f["y"], f["p-p0"]); plt.show()

Uses the project's run.json for the grid, the time step and the dump times.
"""
import json
import os
import sys

import numpy as np

_FILES = (("ru", "rhou"), ("rv", "rhov"), ("r", "rho"), ("z", "rhoz"),
          ("t", "T"), ("p", "p-p0"), ("x", "rhox"))


def run_description(project):
    with open(os.path.join(project, "run.json"), encoding="utf-8") as f:
        return json.load(f)


def steps(project):
    """Dumped steps listed in run.json, ascending."""
    return sorted(d["step"] for d in run_description(project)["dumps"])


def load(project, step):
    """Fields of one dumped step as 2-D arrays [j, i], with x, y (cell centres, m) and t (s).

    Keys: the stored arrays rhou, rhov, rho, rhoz, T, p-p0, rhox; derived u, v, scalar, p;
    and x, y, t, step.
    """
    run = run_description(project)
    nx, ny = int(run["nx"]), int(run["ny"])
    out = {}
    for prefix, name in _FILES:
        path = os.path.join(project, "dump", "%s-%09d.dat" % (prefix, step))
        data = np.fromfile(path, dtype="<f8")
        if data.size != nx * ny:
            raise ValueError("%s holds %d values, expected nx*ny = %d" % (path, data.size, nx * ny))
        out[name] = data.reshape(ny, nx)
    rho = out["rho"]
    out["u"] = out["rhou"] / rho
    out["v"] = out["rhov"] / rho
    out["scalar"] = out["rhoz"] / rho
    out["p"] = out["p-p0"] + run["p0"]
    out["x"] = np.arange(nx) * run["dx"]
    out["y"] = np.arange(ny) * run["dy"]
    times = {d["step"]: d["time"] for d in run["dumps"]}
    out["t"] = times.get(step, step * run["dt"])
    out["step"] = step
    return out


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: kestrel_dump.py PROJECT STEP")
    fields = load(sys.argv[1], int(sys.argv[2]))
    print("step %d, t = %.6g s" % (fields["step"], fields["t"]))
    for key, value in fields.items():
        if isinstance(value, np.ndarray) and value.ndim == 2:
            print("  %-7s min %.6g  max %.6g" % (key, value.min(), value.max()))

"""Checks scripts/kestrel_dump.py against the raw dumps of a project."""
import sys

import numpy as np

sys.path.insert(0, sys.argv[2])
import kestrel_dump as kd  # noqa: E402

project = sys.argv[1]
run = kd.run_description(project)
assert kd.steps(project) == [d["step"] for d in run["dumps"]]
for step in kd.steps(project):
    f = kd.load(project, step)
    nx, ny = run["nx"], run["ny"]
    assert f["rho"].shape == (ny, nx)
    raw = np.fromfile("%s/dump/ru-%09d.dat" % (project, step), "<f8")
    assert np.array_equal(f["rhou"][1, :], raw[nx:2 * nx]), "row 1 is the second row written"
    assert np.array_equal(f["u"], f["rhou"] / f["rho"])
    assert f["x"][1] == run["dx"] and f["y"][-1] == (ny - 1) * run["dy"]
    assert f["t"] == step * run["dt"]
print("ok")

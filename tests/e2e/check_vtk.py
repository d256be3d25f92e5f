"""Reads a project's vtk/fields.pvd and every .vti it lists with VTK's own readers and checks
them against the raw dumps and run.json. Exit status 0 when everything matches."""
import json
import os
import sys

import numpy as np
import vtk
from vtk.util.numpy_support import vtk_to_numpy

project = sys.argv[1]
run = json.load(open(os.path.join(project, "run.json")))
nx, ny, dx, dy = run["nx"], run["ny"], run["dx"], run["dy"]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def dump(prefix, step):
    return np.fromfile(os.path.join(project, "dump", "%s-%09d.dat" % (prefix, step)), "<f8")


def same_bits(a, b):
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


parser = vtk.vtkXMLDataParser()
parser.SetFileName(os.path.join(project, "vtk", "fields.pvd"))
check(parser.Parse() == 1, "pvd parses")
collection = parser.GetRootElement().GetNestedElement(0)
entries = [collection.GetNestedElement(k) for k in range(collection.GetNumberOfNestedElements())]
times = {d["step"]: d["time"] for d in run["dumps"]}
check(len(entries) == len(times), "one pvd entry per dump: %d vs %d" % (len(entries), len(times)))

for e in entries:
    name = e.GetAttribute("file")
    step = int(name[len("fields-"):-len(".vti")])
    check(float(e.GetAttribute("timestep")) == times.get(step), "time of step %d" % step)
    check(float(e.GetAttribute("timestep")) == step * run["dt"], "time = step*dt at %d" % step)
    reader = vtk.vtkXMLImageDataReader()
    reader.SetFileName(os.path.join(project, "vtk", name))
    reader.Update()
    img = reader.GetOutput()
    check(img.GetDimensions() == (nx + 1, ny + 1, 1), "dimensions %s" % (img.GetDimensions(),))
    check(img.GetSpacing()[:2] == (dx, dy), "spacing %s" % (img.GetSpacing(),))
    check(img.GetOrigin()[:2] == (-dx / 2, -dy / 2), "origin %s" % (img.GetOrigin(),))
    cells = img.GetCellData()
    arr = lambda n: vtk_to_numpy(cells.GetArray(n))
    rho, ru, rv = dump("r", step), dump("ru", step), dump("rv", step)
    check(same_bits(arr("density"), rho), "density at %d" % step)
    vel = arr("velocity")
    check(same_bits(np.ascontiguousarray(vel[:, 0]), ru / rho), "u at %d" % step)
    check(same_bits(np.ascontiguousarray(vel[:, 1]), rv / rho), "v at %d" % step)
    check(not vel[:, 2].any(), "w is zero")
    check(same_bits(arr("pressure_minus_p0"), dump("p", step)), "p-p0 at %d" % step)
    check(same_bits(arr("temperature"), dump("t", step)), "T at %d" % step)
    if cells.GetArray("scalar") is not None:
        check(same_bits(arr("scalar"), dump("z", step) / rho), "scalar at %d" % step)
    if cells.GetArray("total_energy") is not None:
        check(same_bits(arr("total_energy"), dump("x", step)), "energy at %d" % step)
    types = arr("cell_type")
    check(types.size == nx * ny and set(np.unique(types)) <= {0, 10, 20, 30, 40, 50, 60},
          "cell types at %d" % step)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d steps" % len(entries))

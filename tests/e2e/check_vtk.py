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
    u, v = ru / rho, rv / rho
    check(same_bits(arr("speed"), np.hypot(u, v)), "speed at %d" % step)
    # dv/dx - du/dy: central differences inside, one-sided on the edges.
    U, V = u.reshape(ny, nx), v.reshape(ny, nx)
    dvdx, dudy = np.empty_like(V), np.empty_like(U)
    dvdx[:, 1:-1] = (V[:, 2:] - V[:, :-2]) / (2 * dx)
    dvdx[:, 0], dvdx[:, -1] = (V[:, 1] - V[:, 0]) / dx, (V[:, -1] - V[:, -2]) / dx
    dudy[1:-1] = (U[2:] - U[:-2]) / (2 * dy)
    dudy[0], dudy[-1] = (U[1] - U[0]) / dy, (U[-1] - U[-2]) / dy
    scale = max(1.0, float(np.abs(dvdx - dudy).max()))
    check(np.allclose(arr("vorticity"), (dvdx - dudy).ravel(), rtol=0, atol=1e-12 * scale),
          "vorticity at %d" % step)
    check(b'compressor="vtkZLibDataCompressor"' in open(os.path.join(project, "vtk", name), "rb").read(400),
          "compressed %s" % name)
    # The stream tracer takes the cell vectors as they are, without a conversion filter.
    tracer = vtk.vtkStreamTracer()
    tracer.SetInputData(img)
    seeds = vtk.vtkLineSource()
    seeds.SetPoint1(0.25 * nx * dx, 0.25 * ny * dy, 0)
    seeds.SetPoint2(0.25 * nx * dx, 0.75 * ny * dy, 0)
    seeds.SetResolution(4)
    tracer.SetSourceConnection(seeds.GetOutputPort())
    tracer.SetInputArrayToProcess(0, 0, 0, vtk.vtkDataObject.FIELD_ASSOCIATION_CELLS, "velocity")
    tracer.SetMaximumPropagation(nx * dx)
    tracer.SetIntegrationDirectionToBoth()
    tracer.Update()
    if np.abs(u).max() > 0:
        check(tracer.GetOutput().GetNumberOfPoints() > 10, "stream lines at %d" % step)
    types = arr("cell_type")
    check(types.size == nx * ny and set(np.unique(types)) <= {0, 10, 20, 30, 40, 50, 60},
          "cell types at %d" % step)

# Tracer particles, when the run had them: a poly-data file per dump, listed in time order.
particles = os.path.join(project, "vtk", "particles.pvd")
if os.path.exists(particles):
    parser = vtk.vtkXMLDataParser()
    parser.SetFileName(particles)
    check(parser.Parse() == 1, "particles pvd parses")
    coll = parser.GetRootElement().GetNestedElement(0)
    count = run["parameters"]["np"]["used"]
    check(coll.GetNumberOfNestedElements() == len(times), "one particle file per dump")
    for k in range(coll.GetNumberOfNestedElements()):
        e = coll.GetNestedElement(k)
        reader = vtk.vtkXMLPolyDataReader()
        reader.SetFileName(os.path.join(project, "vtk", e.GetAttribute("file")))
        reader.Update()
        poly = reader.GetOutput()
        check(poly.GetNumberOfPoints() == count and poly.GetNumberOfVerts() == count,
              "%d particles in %s" % (poly.GetNumberOfPoints(), e.GetAttribute("file")))
        pts = vtk_to_numpy(poly.GetPoints().GetData())
        check(np.all(pts[:, 2] == 0) and np.all(np.isfinite(pts)), "particle positions")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d steps" % len(entries))

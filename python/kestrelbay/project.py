"""A finished case's project folder: run.json, its dumps, history and probes."""

import bisect
import csv
import json
import os

import numpy as np

from . import _core


def read_csv_columns(path):
    """A CSV file with a header line as a dict of float arrays (empty cells are NaN),
    the column names without their [unit]."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    if not rows:
        return {}
    names = [h.split(" [")[0].strip() for h in rows[0]]
    body = [r for r in rows[1:] if len(r) == len(names)]
    cols = {}
    for k, name in enumerate(names):
        cols[name] = np.array([float(r[k]) if r[k].strip() else np.nan for r in body])
    return cols


class Project:
    def __init__(self, folder):
        self.folder = os.fspath(folder)
        path = os.path.join(self.folder, "run.json")
        try:
            with open(path, encoding="utf-8") as f:
                self.run = json.load(f)
        except FileNotFoundError:
            raise _core.CaseError(f"{path} is not there: {self.folder} is not a finished case "
                                  "(the program writes run.json when a case starts).") from None
        except json.JSONDecodeError as err:
            raise _core.CaseError(f"{path} cannot be read: {err}") from None

    @property
    def steps(self):
        """The dumped steps that run.json lists, ascending."""
        return sorted(int(d["step"]) for d in self.run.get("dumps", []))

    def nearest_steps(self, step):
        steps = self.steps
        k = bisect.bisect_left(steps, step)
        return steps[max(k - 1, 0):k + 1]

    def load(self, step):
        """The fields of one dumped step, arrays [j, i] with row j = 0 at the bottom: the
        stored rhou, rhov, rho, rhoz, T, p-p0, rhox; derived p, u, v, scalar; and x, y
        (cell centres), t, step. A step that was not dumped raises KeyError."""
        step = int(step)
        run = self.run
        nx, ny = int(run["nx"]), int(run["ny"])
        out = _core.read_dump(self.folder, step, nx, ny, float(run["p0"]))
        if out is None:
            near = self.nearest_steps(step)
            said = (" or ".join(str(s) for s in near)) if near else "none"
            raise KeyError(f"step {step} was not dumped in {self.folder}; nearest dumped: {said}")
        rho = out["rho"]
        out["u"] = out["rhou"] / rho
        out["v"] = out["rhov"] / rho
        out["scalar"] = out["rhoz"] / rho
        out["x"] = np.arange(nx) * run["dx"]
        out["y"] = np.arange(ny) * run["dy"]
        times = {int(d["step"]): d["time"] for d in run.get("dumps", [])}
        out["t"] = times.get(step, step * run["dt"])
        out["step"] = step
        return out

    def _csv(self, name):
        path = os.path.join(self.folder, name)
        return read_csv_columns(path) if os.path.isfile(path) else {}

    @property
    def history(self):
        """history.csv as a dict of arrays (step, time, mass, ..., Cd, Cl, Cm)."""
        return self._csv("history.csv")

    @property
    def probes(self):
        """probes.csv as a dict of arrays ({} when the case had no probes)."""
        return self._csv("probes.csv")

    def to_xarray(self, step):
        """One dumped step as an xarray Dataset on (y, x); needs xarray."""
        import xarray as xr
        f = self.load(step)
        data = {k: (("y", "x"), v) for k, v in f.items()
                if isinstance(v, np.ndarray) and v.ndim == 2}
        return xr.Dataset(data, coords={"x": f["x"], "y": f["y"]},
                          attrs={"t": f["t"], "step": f["step"]})

    def __repr__(self):
        return f"<kestrelbay.Project {self.folder!r} steps {self.steps}>"


def open_project(folder):
    """A finished case's project folder (the one holding run.json and dump/)."""
    return Project(folder)

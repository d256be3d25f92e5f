#!/usr/bin/env python3
"""Read Kestrelbay field dumps into numpy arrays.

    import kestrel_dump as kd
    f = kd.load("myproject", 200)          # the dump of step 200
    print(f["t"], f["u"].shape)            # time in s; arrays are [j, i], row j = 0 at the bottom

A thin layer over the `kestrelbay` package (kestrelbay.open_project) when it can be
imported, with the program's checks of each dump; a plain numpy reader otherwise (an
installed program without the package). Either raises KeyError, naming the nearest dumped
steps, for a step that was not dumped.
"""
import argparse
import bisect
import json
import os
import sys

import numpy as np


def _package():
    try:
        import kestrelbay
        return kestrelbay
    except ImportError:
        pass
    # A source tree's build, for scripts run beside it.
    here = os.path.dirname(os.path.abspath(__file__))
    built = os.path.join(here, "..", "build", "release", "python")
    if os.path.isdir(os.path.join(built, "kestrelbay")):
        sys.path.insert(0, built)
        try:
            import kestrelbay
            return kestrelbay
        except ImportError:
            sys.path.remove(built)
    return None


_kb = _package()

_FILES = (("ru", "rhou"), ("rv", "rhov"), ("r", "rho"), ("z", "rhoz"),
          ("t", "T"), ("p", "p-p0"), ("x", "rhox"))


def run_description(project):
    with open(os.path.join(project, "run.json"), encoding="utf-8") as f:
        return json.load(f)


def steps(project):
    """Dumped steps listed in run.json, ascending."""
    return sorted(d["step"] for d in run_description(project)["dumps"])


def _not_dumped(project, step):
    listed = steps(project)
    k = bisect.bisect_left(listed, step)
    near = listed[max(k - 1, 0):k + 1]
    said = " or ".join(str(s) for s in near) if near else "none"
    return KeyError("step %d was not dumped in %s; nearest dumped: %s" % (step, project, said))


def _load_plain(project, step):
    run = run_description(project)
    nx, ny = int(run["nx"]), int(run["ny"])
    out = {}
    for prefix, name in _FILES:
        path = os.path.join(project, "dump", "%s-%09d.dat" % (prefix, step))
        if not os.path.exists(path):
            if name == "rhou":
                raise _not_dumped(project, step)
            raise ValueError("%s is not there: the dump of step %d is incomplete" % (path, step))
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


def load(project, step):
    """Fields of one dumped step as 2-D arrays [j, i], with x, y (cell centres, m) and t (s).

    Keys: the stored arrays rhou, rhov, rho, rhoz, T, p-p0, rhox; derived u, v, scalar, p;
    and x, y, t, step.
    """
    if _kb is not None:
        return _kb.open_project(project).load(step)
    return _load_plain(project, int(step))


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="kestrel_dump.py",
        description="Print the dumped steps of a finished Kestrelbay case, or the range of "
                    "every field of one step.")
    parser.add_argument("project", help="the project folder (holding run.json and dump/)")
    parser.add_argument("step", nargs="?", type=int,
                        help="a dumped step; without it, list the dumped steps")
    args = parser.parse_args(argv)
    try:
        if args.step is None:
            print(" ".join(str(s) for s in steps(args.project)))
            return 0
        fields = load(args.project, args.step)
    except KeyError as err:
        print("kestrel_dump.py: %s" % err.args[0], file=sys.stderr)
        return 1
    except (OSError, ValueError) as err:
        print("kestrel_dump.py: %s" % err, file=sys.stderr)
        return 1
    print("step %d, t = %.6g s" % (fields["step"], fields["t"]))
    for key, value in fields.items():
        if isinstance(value, np.ndarray) and value.ndim == 2:
            print("  %-7s min %.6g  max %.6g" % (key, value.min(), value.max()))
    return 0


if __name__ == "__main__":
    sys.exit(main())

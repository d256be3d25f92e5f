#!/usr/bin/env python3
"""Runs examples headless and times them:

    python3 scripts/run_examples.py [--binary PATH] [--out DIR] [--steps N] [NAME ...]

Each example folder is copied to DIR/NAME and run there as project NAME
(kestrelbay --headless --case NAME --png); --steps N stops every run after N steps (a
quick load check); --check fails an example whose last dumps hold a value that is not
finite, or whose measure.py exits non-zero (each measure.py checks the numbers its README
states against their stated tolerances). Prints one line per example: exit status, wall time, steps per
second, and the output of the example's measure.py when it has one.
"""
import argparse
import array
import json
import math
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def set_line(path, number, value):
    with open(path) as f:
        lines = f.readlines()
    label = lines[number - 1].split()[0]
    lines[number - 1] = "%-10s %s\n" % (label, value)
    with open(path, "w") as f:
        f.writelines(lines)


def nonfinite(project):
    """Names the first dump of the last dumped step that holds a value that is not
    finite; "" when every value is finite."""
    with open(os.path.join(project, "run.json")) as f:
        last = max(d["step"] for d in json.load(f)["dumps"])
    for prefix in ("r", "ru", "rv", "p", "t", "z", "x"):
        path = os.path.join(project, "dump", "%s-%09d.dat" % (prefix, last))
        values = array.array("d")
        with open(path, "rb") as f:
            values.frombytes(f.read())
        if sys.byteorder == "big":
            values.byteswap()
        if not all(math.isfinite(v) for v in values):
            return os.path.basename(path)
    return ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "kestrelbay"))
    ap.add_argument("--out", default=os.path.join(ROOT, "out", "examples"))
    ap.add_argument("--steps", type=int, default=0)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("names", nargs="*")
    a = ap.parse_args()
    a.binary = os.path.abspath(a.binary)
    names = a.names or sorted(n for n in os.listdir(os.path.join(ROOT, "examples"))
                              if os.path.isfile(os.path.join(ROOT, "examples", n, "grid.txt")))
    failed = 0
    for name in names:
        src = os.path.join(ROOT, "examples", name)
        dst = os.path.join(a.out, name)
        shutil.rmtree(dst, ignore_errors=True)
        shutil.copytree(src, dst)
        if a.steps:
            with open(os.path.join(dst, "grid.txt")) as f:
                nstart = int(float(f.readlines()[7].split()[1]))
            set_line(os.path.join(dst, "grid.txt"), 9, nstart + a.steps)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy")
        t0 = time.time()
        r = subprocess.run([a.binary, "--headless", "--case", name, "--png"], cwd=dst, env=env,
                           capture_output=True, text=True)
        wall = time.time() - t0
        rate = re.findall(r"([0-9.]+) steps/s", r.stderr)
        line = "%-18s exit %d  %6.1f s  %s steps/s" % (name, r.returncode, wall,
                                                      rate[-1] if rate else "?")
        if r.returncode == 0 and a.check:
            bad = nonfinite(os.path.join(dst, name))
            if bad:
                line += "  NOT FINITE: " + bad
                r.returncode = 3
        measure = os.path.join(dst, "measure.py")
        if r.returncode == 0 and not a.steps and os.path.exists(measure):
            m = subprocess.run([sys.executable, measure, name], cwd=dst, capture_output=True,
                               text=True, env=dict(env, KB_SCRIPTS=os.path.join(ROOT, "scripts")))
            line += "\n    " + (m.stdout + m.stderr).strip().replace("\n", "\n    ")
            if a.check and m.returncode != 0:
                line += "\n    MEASURE FAILED (exit %d)" % m.returncode
                r.returncode = 4
        print(line, flush=True)
        if r.returncode != 0:
            failed += 1
            print(r.stderr[-2000:], file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Centre-line velocity extremes of the cavity against Ghia, Ghia & Shin (1982).

    python3 measure.py [PROJECT]      (run in the example folder after the case)

The box is the n x n fluid cells inside the wall ring (nx = n + 2 nodes), so a fluid cell i
has its centre at X = (i - 0.5)/n in box units; n is odd, so column and row (n + 1)/2 lie
on the centre lines. Each extreme is the parabola through the extreme cell value and its
two neighbours. Exit status 1 when a value lies outside the tolerance stated in CHECKS
(the example's README quotes the same numbers).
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

# What the README states: per Reynolds number, the measured (u_min, v_min, v_max) and the
# largest difference from Ghia et al. allowed, in units of the lid speed; plus how far a
# re-run may stray from the stated values before the README is out of date.
STATED = {100: ((-0.2117, -0.2508, 0.1777), 0.01),
          1000: ((-0.3772, -0.5133, 0.3658), 0.01)}
REPRODUCE = 0.002
STEADY = 1e-3          # largest change of any extreme between the last two dumps


def extremum(values, coords, take_min):
    k = min(range(1, len(values) - 1), key=lambda m: values[m] if take_min else -values[m])
    a, b, c = values[k - 1], values[k], values[k + 1]
    h = coords[k + 1] - coords[k]
    den = a - 2 * b + c
    s = 0.5 * (a - c) / den if den != 0 else 0.0
    return b - 0.25 * (a - c) * s, coords[k] + s * h


def extremes(g):
    n = g["u"].shape[1] - 2
    mid = (n + 1) // 2
    pos = [(i - 0.5) / n for i in range(1, n + 1)]
    u = list(g["u"][1:n + 1, mid])
    v = list(g["v"][mid, 1:n + 1])
    return extremum(u, pos, True), extremum(v, pos, True), extremum(v, pos, False)


def main():
    project = sys.argv[1] if len(sys.argv) > 1 else os.path.basename(os.getcwd())
    re = 1000 if "1000" in project else 100
    steps = kd.steps(project)
    f, prev = kd.load(project, steps[-1]), kd.load(project, steps[-2])
    now, before = extremes(f), extremes(prev)
    change = max(abs(a[0] - b[0]) for a, b in zip(now, before))
    print("step %d, t = %.2f s (largest change of an extreme since step %d: %.1e, limit %.0e)"
          % (f["step"], f["t"], prev["step"], change, STEADY))
    stated, tol = STATED[re]
    ok = change <= STEADY
    for name, (val, at), (ref, ref_at), said in zip(
            ("u_min on x = 0.5", "v_min on y = 0.5", "v_max on y = 0.5"), now, GHIA[re], stated):
        good = abs(val - ref) <= tol and abs(val - said) <= REPRODUCE
        ok = ok and good
        print("%s: %.4f at %.3f   (Ghia et al.: %.4f at %.4f; difference %+.4f, allowed %.2f;"
              " README %.4f)%s" % (name, val, at, ref, ref_at, val - ref, tol, said,
                                    "" if good else "  FAIL"))
    print("check:", "pass" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

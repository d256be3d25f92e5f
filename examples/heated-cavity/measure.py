#!/usr/bin/env python3
"""Mean Nusselt number and mid-plane velocity peaks of the heated cavity against the
benchmark solution of de Vahl Davis (1983), Ra 1e5, Pr 0.71.

    python3 measure.py [PROJECT]      (run in the example folder after the case)

The box is the n x n fluid cells inside the ring (cell i's centre at (i - 0.5)/n); n is
even, so the mid-planes lie between cells n/2 and n/2 + 1 and take the mean of the two.
Velocities are in units of alpha / L (alpha = diff = 1, L = 1). Exit status 1 when a value
leaves the tolerance below or strays from what the README states.
"""
import csv
import os
import sys

sys.path.insert(0, os.environ.get("KB_SCRIPTS", os.path.join(os.path.dirname(
    os.path.abspath(__file__)), "..", "..", "scripts")))
import kestrel_dump as kd  # noqa: E402

# de Vahl Davis (1983), Ra 1e5: mean Nu, u_max on x = 0.5, v_max on y = 0.5.
REFERENCE = (4.519, 34.73, 68.59)
ALLOWED = (0.015, 0.02, 0.02)      # relative, on this 64 x 64 grid
STATED = (4.5627, 34.859, 68.672)   # what the README quotes
REPRODUCE = 0.002                 # relative


def peak(values, coords):
    k = max(range(1, len(values) - 1), key=lambda m: values[m])
    a, b, c = values[k - 1], values[k], values[k + 1]
    den = a - 2 * b + c
    s = 0.5 * (a - c) / den if den != 0 else 0.0
    return b - 0.25 * (a - c) * s, coords[k] + s * (coords[k + 1] - coords[k])


def main():
    project = sys.argv[1] if len(sys.argv) > 1 else os.path.basename(os.getcwd())
    with open(os.path.join(project, "history.csv")) as f:
        rows = list(csv.DictReader(f))
    nu_hot = float(rows[-1]["Nu_hot [1]"])
    nu_cold = float(rows[-1]["Nu_cold [1]"])
    g = kd.load(project, kd.steps(project)[-1])
    n = g["u"].shape[1] - 2
    a, b = n // 2, n // 2 + 1
    pos = [(i - 0.5) / n for i in range(1, n + 1)]
    u = [0.5 * (g["u"][j, a] + g["u"][j, b]) for j in range(1, n + 1)]
    v = [0.5 * (g["v"][a, i] + g["v"][b, i]) for i in range(1, n + 1)]
    (um, yu), (vm, xv) = peak(u, pos), peak(v, pos)
    print("step %d, t = %.3f: Nu hot %.4f, cold %.4f; u_max %.3f at y %.3f; v_max %.3f at x %.4f"
          % (g["step"], g["t"], nu_hot, nu_cold, um, yu, vm, xv))
    ok = abs(nu_hot - nu_cold) <= 1e-3 * nu_hot
    for name, val, ref, tol, said in zip(("Nu", "u_max", "v_max"), (nu_hot, um, vm), REFERENCE,
                                         ALLOWED, STATED):
        good = abs(val - ref) <= tol * ref and abs(val - said) <= REPRODUCE * said
        ok = ok and good
        print("%s: %.4f (reference %.4f, difference %+.2f %%, allowed %.1f %%; README %.4f)%s"
              % (name, val, ref, 100 * (val - ref) / ref, 100 * tol, said,
                 "" if good else "  FAIL"))
    print("check:", "pass" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

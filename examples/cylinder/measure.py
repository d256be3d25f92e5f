#!/usr/bin/env python3
"""Strouhal number and mean drag of the wake once the shedding has saturated.

    python3 measure.py [PROJECT]

St = f D / U with f from the upward zero crossings of v at the probe (probes.csv), over the
shedding cycles whose v amplitude is within 5 % of the last cycle's; the drag coefficient
Cd = Fx / (rho U^2 D / 2) is the mean of force_x (history.csv) over the same whole cycles,
and Cl' the amplitude of the lift coefficient there. Exit status 1 when the values the
README states are not reproduced within their stated tolerances (see the constants below).
"""
import csv
import os
import sys

D, U, RHO = 0.1, 1.0, 1.0
ST_REF, ST_REF_TOL = 0.165, 0.010      # Re 100, unconfined: 0.164-0.166
STATED = {"St": (0.162, 0.003), "Cd": (1.435, 0.02)}   # README values, re-run tolerance
MIN_CYCLES = 5


def columns(path):
    with open(path) as f:
        rows = list(csv.reader(f))
    head = [h.split(" [")[0] for h in rows[0]]  # "time [s]" -> "time"
    return {h: [float(r[k]) if r[k] else float("nan") for r in rows[1:]]
            for k, h in enumerate(head)}


def main():
    project = sys.argv[1] if len(sys.argv) > 1 else os.path.basename(os.getcwd())
    probe = columns(os.path.join(project, "probes.csv"))
    t = probe["time"]
    v = probe[next(h for h in probe if h.startswith("v"))]
    ups = [t[k] + (t[k + 1] - t[k]) * (-v[k]) / (v[k + 1] - v[k])
           for k in range(len(t) - 1) if v[k] < 0 <= v[k + 1]]
    amp = []
    for a, b in zip(ups, ups[1:]):
        seg = [vv for tt, vv in zip(t, v) if a <= tt <= b]
        amp.append((max(seg) - min(seg)) / 2 if seg else 0.0)
    first = len(amp)
    while first > 0 and amp[first - 1] >= 0.95 * amp[-1]:
        first -= 1
    cycles = len(amp) - first
    if cycles < MIN_CYCLES:
        print("only %d saturated shedding cycles (need %d; amplitude of v %.2e): run longer"
              % (cycles, MIN_CYCLES, amp[-1] if amp else 0.0))
        print("check: FAIL")
        return 1
    t0, t1 = ups[first], ups[-1]
    st = D / ((t1 - t0) / cycles) / U
    hist = columns(os.path.join(project, "history.csv"))
    fx = [f for tt, f in zip(hist["time"], hist["force_x"]) if t0 <= tt <= t1]
    fy = [f for tt, f in zip(hist["time"], hist["force_y"]) if t0 <= tt <= t1]
    q = 0.5 * RHO * U * U * D
    cd = sum(fx) / len(fx) / q
    cl = (max(fy) - min(fy)) / 2 / q
    print("t = %.1f s; %d saturated cycles from t = %.1f to %.1f s, amplitude of v %.3f m/s"
          % (t[-1], cycles, t0, t1, amp[-1]))
    print("Strouhal number St = f D / U = %.3f   (Re 100, unconfined: 0.164-0.166; allowed"
          " %.3f +- %.3f)" % (st, ST_REF, ST_REF_TOL))
    print("mean drag coefficient Cd = %.3f, lift coefficient amplitude Cl' = %.3f" % (cd, cl))
    ok = abs(st - ST_REF) <= ST_REF_TOL
    for name, val in (("St", st), ("Cd", cd)):
        said, tol = STATED[name]
        good = abs(val - said) <= tol
        ok = ok and good
        print("README %s %.3f (within %.3f)%s" % (name, said, tol, "" if good else "  FAIL"))
    print("check:", "pass" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Density along the tube against the exact solution of the Riemann problem
(left rho 1, p 1; right rho 0.125, p 0.1; gas at rest, gamma 1.4, diaphragm at x = 0.5).

    python3 measure.py [PROJECT]
"""
import math
import os
import sys

sys.path.insert(0, os.environ.get("KB_SCRIPTS", os.path.join(os.path.dirname(
    os.path.abspath(__file__)), "..", "..", "scripts")))
import kestrel_dump as kd  # noqa: E402

G = 1.4
L, R = (1.0, 0.0, 1.0), (0.125, 0.0, 0.1)   # rho, u, p


def f_side(p, s):
    rho, u, pk = s
    a = math.sqrt(G * pk / rho)
    if p > pk:
        A, B = 2 / ((G + 1) * rho), (G - 1) / (G + 1) * pk
        return (p - pk) * math.sqrt(A / (p + B))
    return 2 * a / (G - 1) * ((p / pk) ** ((G - 1) / (2 * G)) - 1)


def star():
    lo, hi = 1e-8, 10.0
    for _ in range(200):
        p = 0.5 * (lo + hi)
        if f_side(p, L) + f_side(p, R) + (R[1] - L[1]) > 0:
            hi = p
        else:
            lo = p
    return p, 0.5 * (L[1] + R[1]) + 0.5 * (f_side(p, R) - f_side(p, L))


def exact_rho(s, ps, us):
    """Density at x/t = s for this Sod set-up (left rarefaction, right shock)."""
    rl, ul, pl = L
    rr, ur, pr = R
    al = math.sqrt(G * pl / rl)
    if s < us:
        rls = rl * (ps / pl) ** (1 / G)
        head, tail = ul - al, us - math.sqrt(G * ps / rls)
        if s < head:
            return rl
        if s > tail:
            return rls
        return rl * (2 / (G + 1) + (G - 1) / ((G + 1) * al) * (ul - s)) ** (2 / (G - 1))
    rrs = rr * ((ps / pr + (G - 1) / (G + 1)) / ((G - 1) / (G + 1) * ps / pr + 1))
    shock = ur + math.sqrt(G * pr / rr) * math.sqrt((G + 1) / (2 * G) * ps / pr
                                                    + (G - 1) / (2 * G))
    return rrs if s < shock else rr


project = sys.argv[1] if len(sys.argv) > 1 else os.path.basename(os.getcwd())
steps = kd.steps(project)
start, end = kd.load(project, steps[0]), kd.load(project, steps[-1])
t = end["t"] - start["t"]
ps, us = star()
rho, x = end["rho"][2, :], end["x"]
ref = [exact_rho((xi - 0.5) / t, ps, us) for xi in x]
l1 = sum(abs(a - b) for a, b in zip(rho, ref)) / len(x)
# Shock: the last place where the density falls through the mid value of its jump.
rrs = max(r for r in ref if r < 0.3)
mid = 0.5 * (rrs + 0.125)
k = max(i for i in range(len(x) - 1) if rho[i] >= mid > rho[i + 1])
xs = x[k] + (x[k + 1] - x[k]) * (rho[k] - mid) / (rho[k] - rho[k + 1])
xs_ref = 0.5 + t * math.sqrt(G * 0.1 / 0.125) * math.sqrt((G + 1) / (2 * G) * ps / 0.1
                                                          + (G - 1) / (2 * G))
print("t = %.4f: star pressure %.4f, star velocity %.4f (exact)" % (t, ps, us))
print("density L1 error %.4f (mean |rho - exact| over %d cells)" % (l1, len(x)))
print("shock at x = %.4f, exact %.4f (%.1f cells off)" % (xs, xs_ref, (xs - xs_ref) / (x[1] - x[0])))
print("plateau between contact and shock: rho %.4f, exact %.4f" % (
    rho[int((xs_ref - 0.07) / (x[1] - x[0]))], rrs))
# What the README states, checked (exit status 1 otherwise): the L1 error reproduced within
# 0.001 of 0.0050, the shock within one cell of the exact position, the plateau density
# within 0.005 of the exact value.
plateau = rho[int((xs_ref - 0.07) / (x[1] - x[0]))]
ok = abs(l1 - 0.0050) <= 0.001 and abs(xs - xs_ref) <= (x[1] - x[0]) and abs(plateau - rrs) <= 0.005
print("check:", "pass" if ok else "FAIL")
sys.exit(0 if ok else 1)

#!/usr/bin/env python3
"""Strouhal number of the wake from probes.csv: St = f D / U, with f from the upward
zero crossings of v at the probe over the second half of the run.

    python3 measure.py [PROJECT]
"""
import csv
import os
import sys

D, U = 0.1, 1.0
project = sys.argv[1] if len(sys.argv) > 1 else os.path.basename(os.getcwd())
with open(os.path.join(project, "probes.csv")) as f:
    rows = list(csv.reader(f))
head, data = rows[0], rows[1:]
it, iv = head.index("time"), next(k for k, h in enumerate(head) if h.startswith("v"))
t = [float(r[it]) for r in data]
v = [float(r[iv]) for r in data]
half = len(t) // 2
ups = []
for k in range(half, len(t) - 1):
    if v[k] < 0 <= v[k + 1]:
        ups.append(t[k] + (t[k + 1] - t[k]) * (-v[k]) / (v[k + 1] - v[k]))
if len(ups) < 3:
    print("fewer than three periods in the second half (v amplitude %.2e): no shedding yet"
          % (max(v[half:]) - min(v[half:])))
    sys.exit(0)
period = (ups[-1] - ups[0]) / (len(ups) - 1)
print("t = %.1f s, %d periods measured, amplitude of v %.3f m/s" % (
    t[-1], len(ups) - 1, (max(v[half:]) - min(v[half:])) / 2))
print("Strouhal number St = f D / U = %.3f   (Williamson 1996, unconfined: 0.164)"
      % (D / period / U))

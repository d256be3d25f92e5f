#!/usr/bin/env python3
"""Speed and thickness of the steady planar premixed flame of the solver's model equations.

    m dZ/dx = d/dx(rho D dZ/dx) + omega,   m = rho u (the eigenvalue),
    omega = A rho (1 - Z) T^beta exp(-Ta / T),   T = Tu + (Tb - Tu) Z,   rho = P / (R T).

With q = rho D dZ/dx the problem becomes dq/dZ = m - omega rho D / q on 0 < Z < 1, q = 0 at
both ends. It is integrated from the burnt end (where q ~ k (1 - Z)) down to Z = 0 by
fourth-order Runge-Kutta in Z, and m is bisected until q(0) = 0. Below Z = 1e-3 the source
is left out (at the unburnt temperature it is some 1e-8 of its peak): without a cut-off no
steady flame exists in an infinite domain.

Prints S_L = m / rho_u [m/s] and the thermal thickness (Tb - Tu) / max dT/dx [m].
Pure Python, no packages. Usage:
    flame_speed.py [P R Tu Tb A Ta beta D]   (defaults: the validation flame)
"""
import math
import sys

DEFAULTS = [101325.0, 287.0, 300.0, 1800.0, 2.0, 6000.0, 1.0, 1e-3]


def solve(P, R, Tu, Tb, A, Ta, beta, D, steps=20000):
    def rho(Z):
        return P / (R * (Tu + (Tb - Tu) * Z))

    def omega(Z):
        if Z < 1e-3:
            return 0.0
        T = Tu + (Tb - Tu) * Z
        return A * rho(Z) * (1.0 - Z) * T ** beta * math.exp(-Ta / T)

    def q_at_zero(m, keep=False):
        # start a small distance from the burnt end on the linear branch
        rb = rho(1.0)
        a = A * rb * Tb ** beta * math.exp(-Ta / Tb)
        k = (-m + math.sqrt(m * m + 4.0 * rb * D * a)) / 2.0
        eps = 1e-6
        Z, q = 1.0 - eps, k * eps
        h = -(1.0 - eps) / steps
        grad = 0.0

        def f(Z, q):
            return m - omega(Z) * rho(Z) * D / q

        for _ in range(steps):
            if q <= 0:
                return -1.0, grad
            k1 = f(Z, q)
            k2 = f(Z + h / 2, q + h / 2 * k1)
            k3 = f(Z + h / 2, q + h / 2 * k2)
            k4 = f(Z + h, q + h * k3)
            q += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4)
            Z += h
            grad = max(grad, q / (rho(Z) * D))
        return q, grad

    lo, hi = 0.0, 10.0 * rho(0.0)
    for _ in range(80):
        m = 0.5 * (lo + hi)
        q0, _ = q_at_zero(m)
        if q0 > 0:
            lo = m
        else:
            hi = m
    m = 0.5 * (lo + hi)
    _, grad = q_at_zero(m)
    return m / rho(0.0), 1.0 / grad


def main():
    args = [float(a) for a in sys.argv[1:]] or DEFAULTS
    if len(args) != 8:
        sys.exit(__doc__)
    s1, d1 = solve(*args, steps=10000)
    s2, d2 = solve(*args, steps=20000)
    print(f"S_L {s2:.8g} m/s  thickness {d2:.6g} m  (half the Z steps: S_L {s1:.8g})")


if __name__ == "__main__":
    main()

// Starting states the benchmarks share, on a 512 x 256 grid.
#pragma once

#include <cmath>
#include <cstddef>

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kbbench {

constexpr int kNx = 512, kNy = 256;

// Compressible flow of air on 1 m x 0.5 m with the given operator set; the step is small
// so that the smooth state stays smooth over many repetitions.
inline kb::Case euler_case(int opset) {
    kb::Case c;
    c.mode = 3;
    c.nx = kNx;
    c.ny = kNy;
    c.lx = 1.0;
    c.ly = 0.5;
    c.dx = c.lx / (kNx - 1);
    c.dy = c.ly / (kNy - 1);
    c.opset = opset;
    c.nstages = 2;
    c.scalar_on = 1;
    c.gamma = 1.4;
    c.R = 287.14;
    c.p0 = 1e5;
    c.rho_ref = 1.2;
    c.dt = 0.05 * c.dx / 400.0;
    return c;
}

// A uniform stream with a density ripple, a wavy cross flow and a scalar front, at p0.
// False when the fields cannot be had.
inline bool smooth_euler_state(const kb::Case& c, kb::Fields& f) {
    if (!kb::allocate_fields(f, c.nx, c.ny, 0, 0)) return false;
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * c.nx + i;
            const double x = i * c.dx, y = j * c.dy;
            const double rho = 1.2 + 0.1 * std::sin(6.0 * x) * std::cos(9.0 * y);
            const double u = 30.0, v = 5.0 * std::sin(4.0 * x);
            f.rho[k] = rho;
            f.rhou[k] = rho * u;
            f.rhov[k] = rho * v;
            f.p[k] = c.p0;
            f.rhox[k] = c.p0 / (c.gamma - 1.0) + 0.5 * rho * (u * u + v * v);
            f.rhoz[k] = rho * (x < 0.5 ? 1.0 : 0.0);
            f.T[k] = c.p0 / (c.R * rho);
        }
    return true;
}

}  // namespace kbbench

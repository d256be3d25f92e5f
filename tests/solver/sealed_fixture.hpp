// Small sealed-treatment runs without the driver: a case, its fields and the stage loop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>

#include "core/case.hpp"
#include "solver/boundary.hpp"
#include "core/fields.hpp"
#include "solver/lowspeed_step.hpp"
#include "solver/projection.hpp"

namespace kbtest {

struct Sim {
    kb::Case c;
    kb::Fields f;
    kb::Sealed s;

    std::size_t at(int i, int j) const { return static_cast<std::size_t>(j) * c.nx + i; }
    double u(int i, int j) const { return f.rhou[at(i, j)] / f.rho[at(i, j)]; }
    double v(int i, int j) const { return f.rhov[at(i, j)] / f.rho[at(i, j)]; }
};

// Mode 0, sealed, three stages, constant density 1; spacings from the cell counts and lengths
// as the checks derive them. dt: the convective limit over dtdiv and the viscous one.
inline void setup(Sim& m, int nx, int ny, double dx, double dy, double U, double visc) {
    kb::Case& c = m.c;
    c.mode = 0;
    c.line98 = 1;
    c.nx = nx;
    c.ny = ny;
    c.dx = dx;
    c.dy = dy;
    c.lx = dx * (nx - 1);
    c.ly = dy * (ny - 1);
    c.scheme = 1;
    c.nstages = 3;
    c.opset = 2;
    c.visc = visc;
    c.rho0 = c.rho1 = c.rho2 = 1.0;
    c.tol = 1e-9;
    c.itmax = 100;
    c.dtdiv = 2;
    const double h = std::min(dx, dy);
    c.dt = h / (U + 0.01) / c.dtdiv;
    if (visc > 0) c.dt = std::min(c.dt, 1.0 / (2.0 * visc * (1 / (dx * dx) + 1 / (dy * dy))) / c.dtdiv);
    ASSERT_TRUE(kb::allocate_fields(m.f, nx, ny, 0, 0));
}

// After the codes are painted and the velocities set: densities, pressure, history, the
// pressure-treatment state and the two start-up boundary calls of a fresh start.
inline void start(Sim& m) {
    kb::Fields& f = m.f;
    std::fill(f.rho.begin(), f.rho.end(), m.c.rho0);
    std::fill(f.p.begin(), f.p.end(), m.c.p0);
    f.obj_code = f.bc_code;
    f.rho_hist0 = f.rho_hist1 = f.rho_hist2 = f.rhs_rho = f.rho;
    ASSERT_TRUE(kb::sealed_allocate(m.s, m.c));
    kb::apply_boundary_conditions(m.c, f, 0);
    kb::apply_boundary_conditions(m.c, f, 0);
}

inline void run_steps(Sim& m, int steps) {
    for (int n = 0; n < steps; ++n) {
        const kb::PressureReport rep = kb::lowspeed_step(m.c, m.f, m.s);
        kb::apply_boundary_conditions(m.c, m.f, 1);
        ASSERT_TRUE(rep.converged) << "step " << n << " residual " << rep.worst;
    }
}

}  // namespace kbtest

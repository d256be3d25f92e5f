// Small sealed reacting runs (modes 1 and 2) without the driver: region values as the checks
// derive them, fields from a profile, and the stage loop of sealed_fixture.hpp.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>

#include "casefiles/checks.hpp"
#include "solver/sealed_fixture.hpp"

namespace kbtest {

// The premixed flame of the validation: air-like gas at one atmosphere, 300 K to 1800 K.
struct FlameGas {
    double P = 101325, R = 287, Tu = 300, Tb = 1800, A = 2, Ta = 6000, beta = 1, D = 1e-3;
    // speed and thermal thickness of the steady planar flame of these equations, from the
    // independent one-dimensional eigenvalue solve (scripts/flame_speed.py)
    double SL = 0.029560746, delta = 0.0220739;
    double rho_u() const { return P / (R * Tu); }
    double rho_b() const { return P / (R * Tb); }
};

// Mode 1 or 2, sealed, the case's scheme, region 1 = the unburnt (mode 1) or first stream.
inline void reacting_case(Sim& m, int mode, int nx, int ny, double dx, double dy, int scheme,
                          const FlameGas& g, double dtdiv) {
    kb::Case& c = m.c;
    c = kb::Case{};
    c.mode = mode;
    c.line98 = 1;
    c.nx = nx;
    c.ny = ny;
    c.dx = dx;
    c.dy = dy;
    c.lx = dx * (nx - 1);
    c.ly = dy * (ny - 1);
    c.scheme = scheme;
    kb::scheme_stages(scheme, &c.nstages, &c.opset);
    c.p0 = g.P;
    c.R = g.R;
    c.Tu = g.Tu;
    c.Tb = g.Tb;
    c.A = g.A;
    c.Ta = g.Ta;
    c.beta = g.beta;
    c.diff = g.D;
    c.visc = g.rho_b() * g.D;  // kinematic viscosity of the burnt gas = D
    c.temp0 = c.temp1 = c.temp2 = g.Tu;
    c.rho0 = c.rho1 = c.rho2 = c.rho3 = c.rhow = c.rhoobj = g.rho_u();
    c.drhofac = 1;
    c.tol = 1e-10;
    c.itmax = 200;
    c.dtdiv = dtdiv;
    c.scalar_on = 1;
    c.rhorelax = 1;
    ASSERT_TRUE(kb::allocate_fields(m.f, nx, ny, 0, 0));
}

inline void reacting_dt(Sim& m) {
    const kb::LowspeedLimits lim = kb::lowspeed_dt_limits(m.c);
    m.c.dt = std::min({lim.convective, lim.viscous, lim.diffusive, lim.reaction});
}

// Fields from Z(x, y) at the thermodynamic pressure, the momentum from (mu, mv) = rho (u, v).
inline void reacting_start(Sim& m, const std::function<double(double, double)>& Z,
                           const std::function<double(double, double, double)>& temp,
                           double mu, double mv) {
    kb::Fields& f = m.f;
    const kb::Case& c = m.c;
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            const std::size_t k = m.at(i, j);
            const double z = Z(i * c.dx, j * c.dy);
            f.T[k] = temp(z, i * c.dx, j * c.dy);
            f.rho[k] = c.p0 / (c.R * f.T[k]);
            f.rhoz[k] = f.rho[k] * z;
            f.rhox[k] = f.rho[k];
            f.rhou[k] = mu;
            f.rhov[k] = mv;
            f.p[k] = c.p0;
        }
    f.obj_code = f.bc_code;
    f.rho_hist0 = f.rho_hist1 = f.rho_hist2 = f.rhs_rho = f.rho;
    ASSERT_TRUE(kb::sealed_allocate(m.s, c));
    kb::apply_boundary_conditions(c, f, 0);
    kb::apply_boundary_conditions(c, f, 0);
}

// Steps until done, stopping at the first non-finite density; false then.
inline bool run_finite(Sim& m, int steps, int* failed_at = nullptr) {
    for (int n = 0; n < steps; ++n) {
        kb::lowspeed_step(m.c, m.f, m.s);
        kb::apply_boundary_conditions(m.c, m.f, 1);
        for (double r : m.f.rho)
            if (!std::isfinite(r) || !(r > 0)) {
                if (failed_at) *failed_at = n + 1;
                return false;
            }
    }
    return true;
}

// Grid-scale content of q along rows: the largest |(-1)^i| component left by a five-point
// filter, (q[i-2] - 4 q[i-1] + 6 q[i] - 4 q[i+1] + q[i+2]) / 16, over the interior, in
// units of the range of q (a two-cell mode of amplitude a gives a; a smooth profile
// resolved by N cells gives about (1/N)^4).
inline double grid_scale_x(const Sim& m, const kb::Field& q, const kb::Field* divide = nullptr) {
    const int nx = m.c.nx, ny = m.c.ny;
    auto v = [&](int i, int j) {
        const std::size_t k = m.at(i, j);
        return divide ? q[k] / (*divide)[k] : q[k];
    };
    double lo = 1e300, hi = -1e300, worst = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            lo = std::min(lo, v(i, j));
            hi = std::max(hi, v(i, j));
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 3; i < nx - 3; ++i) {
            const double d = v(i - 2, j) - 4 * v(i - 1, j) + 6 * v(i, j) - 4 * v(i + 1, j) +
                             v(i + 2, j);
            worst = std::max(worst, std::fabs(d) / 16);
        }
    return hi > lo ? worst / (hi - lo) : worst;
}

}  // namespace kbtest

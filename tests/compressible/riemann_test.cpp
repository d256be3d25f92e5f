#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "common/exact_riemann.hpp"
#include "solver/boundary.hpp"
#include "compressible/euler.hpp"

namespace {

using kb::exact::kGamma;
using kb::exact::State;
using kb::exact::TwoShockRiemann;

TEST(RiemannExact, SymmetricCollisionKnownValues) {
    // Equal streams: the contact stays put and the shocks leave at equal speeds; the shock
    // speed satisfies the mass jump condition rho (u - s) = rho* (0 - s).
    const TwoShockRiemann ex({1.0, 1.0, 1.0}, {1.0, -1.0, 1.0});
    ASSERT_TRUE(ex.two_shocks());
    EXPECT_NEAR(ex.u_star, 0.0, 1e-12);
    EXPECT_NEAR(ex.s_l, -ex.s_r, 1e-12);
    EXPECT_NEAR(1.0 * (-1.0 - ex.s_r), ex.rho_star_r * (0.0 - ex.s_r), 1e-10);
    // Momentum jump: rho (u - s) u + p = p* (u* = 0).
    EXPECT_NEAR(1.0 * (-1.0 - ex.s_r) * -1.0 + 1.0, ex.p_star, 1e-10);
}

struct Profile {
    double l1, shock_l_cells, shock_r_cells, overshoot, undershoot;
};

// Two streams colliding along x (bounded, edge copies) on a thin y-periodic strip.
Profile run_collision(int scheme, State left, State right, double line98) {
    const int nx = 400, ny = 5;
    kb::Case c;
    c.mode = 3;
    c.nx = nx;
    c.ny = ny;
    c.lx = 1.0;
    c.dx = c.lx / (nx - 1);
    c.ly = c.dx * (ny - 1);
    c.dy = c.dx;
    c.periodic = 2;
    c.scheme = scheme;
    c.opset = scheme == 4 ? 4 : 3;
    c.nstages = 2;
    c.gamma = kGamma;
    c.R = 287.14;
    c.p0 = left.p;
    c.line98 = line98;
    kb::Fields f;
    EXPECT_TRUE(kb::allocate_fields(f, nx, ny, 0, 0));
    const double x0 = (nx / 2 - 0.5) * c.dx;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const State& s = i < nx / 2 ? left : right;
            const std::size_t k = static_cast<std::size_t>(j) * nx + i;
            f.rho[k] = s.rho;
            f.rhou[k] = s.rho * s.u;
            f.rhov[k] = 0.0;
            f.p[k] = s.p;
            f.rhox[k] = s.p / (kGamma - 1.0) + 0.5 * s.rho * s.u * s.u;
            f.T[k] = s.p / (c.R * s.rho);
        }
    kb::apply_boundary_conditions(c, f, false);
    kb::apply_boundary_conditions(c, f, false);

    const TwoShockRiemann ex(left, right);
    EXPECT_TRUE(ex.two_shocks());
    // Until each shock has travelled about 40 cells; fixed step at CFL 0.3 on the fastest
    // signal of the exact solution.
    const double t_end = 40.0 * c.dx / std::max(ex.s_r - ex.u_star, ex.u_star - ex.s_l);
    const int steps = static_cast<int>(std::ceil(t_end / (0.3 * c.dx / ex.max_signal())));
    c.dt = t_end / steps;
    for (int s = 0; s < steps; ++s) {
        kb::compressible_step(c, f);
        kb::apply_boundary_conditions(c, f, true);
    }

    Profile pr{};
    const double* rho = f.rho.data() + 2 * nx;  // every row is the same
    double lo = std::min(left.rho, right.rho), hi = std::max(ex.rho_star_l, ex.rho_star_r);
    hi = std::max(hi, std::max(left.rho, right.rho));
    for (int i = 0; i < nx; ++i) {
        pr.l1 += std::abs(rho[i] - ex.rho((i * c.dx - x0) / t_end)) * c.dx;
        pr.overshoot = std::max(pr.overshoot, rho[i] - hi);
        pr.undershoot = std::max(pr.undershoot, lo - rho[i]);
    }
    // Shock positions: where the density crosses the mean of its two sides.
    auto crossing = [&](int from, int to, double level) {
        const int step = from < to ? 1 : -1;
        for (int i = from; i != to; i += step) {
            const double a = rho[i], b = rho[i + step];
            if ((a - level) * (b - level) <= 0 && a != b)
                return (i + step * (level - a) / (b - a)) * c.dx;
        }
        return -1.0;
    };
    const double xl = x0 + ex.s_l * t_end, xr = x0 + ex.s_r * t_end;
    pr.shock_l_cells =
        (crossing(0, nx / 2, 0.5 * (left.rho + ex.rho_star_l)) - xl) / c.dx;
    pr.shock_r_cells =
        (crossing(nx - 1, nx / 2, 0.5 * (right.rho + ex.rho_star_r)) - xr) / c.dx;
    return pr;
}

// Measured (L1 of density over the unit domain; shock offsets in cells; overshoot above the
// highest exact density): symmetric streams LF 0.0041, +-0.04, 4.7e-4 and SW 0.0044, +-0.08,
// 4.2e-4; unequal streams LF 0.0065, -0.13/+0.28, 2.6e-4 and SW 0.0061, -0.22/+0.14, 0.
// The sealed treatment (line 98 = 1) holds the same bounds: measured symmetric streams LF
// 0.0039, +-0.04, 7.0e-4 and SW 0.0042, +-0.07, 6.8e-4; unequal streams LF 0.0059, -0.11/+0.25,
// 3.5e-3 and SW 0.0056, -0.19/+0.12, 4.6e-3.
TEST(RiemannCollision, WenoMatchesExactTwoShockSolution) {
    const State left{1.0, 1.0, 1.0};
    for (double line98 : {0.0, 1.0})
        for (int scheme : {4, 5})
            for (const State& right : {State{1.0, -1.0, 1.0}, State{0.5, -0.5, 1.0}}) {
                SCOPED_TRACE("line 98 " + std::to_string(line98) + ", scheme " +
                             std::to_string(scheme) + ", right density " +
                             std::to_string(right.rho));
                const Profile pr = run_collision(scheme, left, right, line98);
                EXPECT_LT(pr.l1, 0.01);
                EXPECT_LT(std::abs(pr.shock_l_cells), 2.0);
                EXPECT_LT(std::abs(pr.shock_r_cells), 2.0);
                EXPECT_LT(pr.overshoot, 0.005);
                EXPECT_LT(pr.undershoot, 0.005);
            }
}

}  // namespace

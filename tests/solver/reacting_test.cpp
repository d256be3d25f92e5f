// The reacting modes under the sealed treatment: stage times of the density rate, scalar
// transport by the face fluxes, corners where walls meet an inflow edge, a closed box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "reacting_fixture.hpp"
#include "solver/integrate.hpp"
#include "solver/reacting.hpp"

namespace {

using kbtest::FlameGas;
using kbtest::Sim;

// The density rate is taken over each stage's own share of dt: the shares must be where
// rk_stage's clock puts the stage ends (dq/dt = 1 makes q the clock).
TEST(ReactingStages, IntervalsFollowTheStageClock) {
    for (int nstages : {1, 2, 3}) {
        double q = 0, S = 0, end = 0;
        const double R = 1, dt = 0.3;
        for (int k = 1; k <= nstages; ++k) {
            kb::rk_stage_cells(k, nstages, dt, &q, &S, &R, 0, 1);
            end += kb::stage_interval(nstages, k) * dt;
            EXPECT_NEAR(q, end, 1e-15) << nstages << " stages, stage " << k;
        }
        EXPECT_NEAR(end, dt, 1e-15);
    }
}

// Transport alone on a fixed face flux, forward Euler at a Courant number of 0.4: a sharp
// square stays within [0, 1] and keeps its mass, in a periodic box with a diagonal flow and
// in a walled box with diffusion only; a two-cell mode on a smooth field is damped.
TEST(ReactingScalar, BoundedConservativeAndFreeOfTwoCellModes) {
    struct Row {
        const char* what;
        bool walls;
        double u, v, D;
        double wave;     // amplitude of a smooth wave under a two-cell mode
        double damping;  // of the two-cell content over the run; 0: a sharp square instead
    };
    const Row rows[] = {
        {"periodic, diagonal flow", false, 1.0, 0.6, 1e-5, 0, 0},
        {"walled, diffusion only", true, 0.0, 0.0, 2e-3, 0, 0},
        {"periodic, two-cell mode", false, 1.0, 0.3, 0.0, 0, 1e-3},
        {"periodic, two-cell mode on a wave", false, 1.0, 0.3, 0.0, 0.3, 0.9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Sim m;
        const int n = 24;
        const double h = 0.01, rho = 1.17;
        kbtest::reacting_case(m, 2, n, n, h, h, 2, FlameGas{}, 2);
        kb::Case& c = m.c;
        c.periodic = row.walls ? 0 : 3;
        c.diff = row.D;
        kb::Fields& f = m.f;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const std::size_t k = m.at(i, j);
                const bool ring = i == 0 || j == 0 || i == n - 1 || j == n - 1;
                f.bc_code[k] = row.walls && ring ? kb::CELL_WALL : kb::CELL_FLUID;
                f.rho[k] = rho;
                double z = (i >= 6 && i < 14 && j >= 8 && j < 16) ? 1.0 : 0.0;
                if (row.damping > 0)
                    z = 0.5 + row.wave * std::sin(2 * std::numbers::pi * i / n) + 0.01 * ((i + j) % 2 ? 1 : -1);
                f.rhoz[k] = rho * z;
            }
        f.obj_code = f.bc_code;
        ASSERT_TRUE(kb::sealed_allocate(m.s, c));
        kb::sealed_refresh_kinds(c, f, m.s);
        for (std::size_t k = 0; k < f.size(); ++k) {
            const bool fluid = m.s.kind[k] == kb::SEALED_FLUID;
            m.s.fx[k] = fluid ? rho * row.u : 0.0;
            m.s.fy[k] = fluid ? rho * row.v : 0.0;
        }
        const double speed = std::max(std::fabs(row.u) + std::fabs(row.v), 1e-9);
        double dt = 0.4 * h / speed;
        if (row.D > 0) dt = std::min(dt, 0.4 * h * h / (4 * row.D));
        auto mass = [&] {
            double s = 0;
            for (double q : f.rhoz) s += q;
            return s;
        };
        const double m0 = mass(), gs0 = kbtest::grid_scale_x(m, f.rhoz);
        double lo = 1, hi = 0;
        for (int step = 0; step < 60; ++step) {
            kb::sealed_scalar_rhs(c, f, m.s, f.rhoz, f.rhs_rhoz, kb::ScalarKind::Passive);
            for (std::size_t k = 0; k < f.size(); ++k) f.rhoz[k] += dt * f.rhs_rhoz[k];
            for (std::size_t k = 0; k < f.size(); ++k) {
                if (m.s.kind[k] != kb::SEALED_FLUID) continue;
                lo = std::min(lo, f.rhoz[k] / rho);
                hi = std::max(hi, f.rhoz[k] / rho);
            }
        }
        EXPECT_NEAR(mass(), m0, 1e-13 * m0);
        if (row.damping > 0) {
            EXPECT_LT(kbtest::grid_scale_x(m, f.rhoz), row.damping * gs0);
        } else {
            EXPECT_GE(lo, -1e-14);
            EXPECT_LE(hi, 1 + 1e-14);
        }
    }
}

// A duct whose walls meet the inflow edge (the corner cells are wall), R = 287 at one
// atmosphere: with the equation of state at the thermodynamic pressure the corner no longer
// feeds the projection's pressure back into the density, at any dtdiv. Without heat
// release the density stays uniform; with a hot fuel slot (mode 2) or a hot inflow (mode 1)
// the run stays finite and the scalar within its bounds. (Mode 2 starts with fuel meeting
// air at a sharp edge at the inlet, where the temperature law heats a cell in one step: the
// density needs its relaxation there, as the example uses it.)
TEST(ReactingCorners, WallsMeetingAnInflowEdgeRunAtEveryDtdiv) {
    struct Row {
        const char* what;
        int mode;
        double Tb;
        int scheme;
        double rhorelax;
    };
    const Row rows[] = {
        {"mode 2, no heat release", 2, 300, 1, 1.0},
        {"mode 2, flame", 2, 2000, 1, 0.3},
        {"mode 2, flame, two stages", 2, 2000, 2, 0.1},
        {"mode 1, no reaction", 1, 300, 1, 1.0},
        {"mode 1, burning inflow", 1, 1800, 2, 1.0},
        {"mode 1, burning inflow, three stages", 1, 1800, 1, 1.0},
    };
    for (const Row& row : rows)
        for (int dtdiv = 1; dtdiv <= 6; ++dtdiv) {
            SCOPED_TRACE(::testing::Message() << row.what << ", dtdiv " << dtdiv);
            Sim m;
            const int nx = 40, ny = 14;
            const double h = 2e-3;
            FlameGas g;
            g.Tb = row.Tb;
            g.D = 2e-5;
            kbtest::reacting_case(m, row.mode, nx, ny, h, h, row.scheme, g, dtdiv);
            kb::Case& c = m.c;
            c.u1 = c.u2 = 1.0;
            c.visc = 2e-5;
            c.Zst = 0.3;
            c.rhorelax = row.rhorelax;
            c.scalar1 = 0;
            c.temp1 = c.temp2 = 300;
            if (row.mode == 2) c.scalar2 = 1;
            if (row.mode == 1) {
                // a flame some four cells thick burns the gas beside the hot stream
                c.A = row.Tb > 300 ? 20 : 0;
                c.diff = 1e-3;
                c.temp2 = row.Tb;
                c.scalar2 = 1;
                c.rho2 = c.p0 / (c.R * row.Tb);
            }
            kb::Fields& f = m.f;
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    const std::size_t k = m.at(i, j);
                    if (j == 0 || j == ny - 1)
                        f.bc_code[k] = kb::CELL_WALL;
                    else if (i == 0)
                        f.bc_code[k] = (j >= 5 && j < 9) ? kb::CELL_INFLOW2 : kb::CELL_INFLOW1;
                }
            kbtest::reacting_dt(m);
            kbtest::reacting_start(
                m, [](double, double) { return 0.0; },
                [&](double, double, double) { return 300.0; }, c.rho1 * c.u1, 0);
            int failed = 0;
            if (!kbtest::run_finite(m, 150, &failed)) {
                ADD_FAILURE() << "diverged at step " << failed;
                continue;
            }
            double lo = 1e300, hi = 0, zlo = 1, zhi = 0;
            for (std::size_t k = 0; k < f.size(); ++k) {
                if (m.s.kind[k] != kb::SEALED_FLUID) continue;
                lo = std::min(lo, f.rho[k]);
                hi = std::max(hi, f.rho[k]);
                zlo = std::min(zlo, f.rhoz[k] / f.rho[k]);
                zhi = std::max(zhi, f.rhoz[k] / f.rho[k]);
            }
            if (row.Tb == 300) {
                EXPECT_LE(hi - lo, 1e-12 * hi);
            }
            EXPECT_GE(zlo, 0);
            EXPECT_LE(zhi, 1);
        }
}

}  // namespace

namespace {

// A closed (walled) or periodic box that heats up: the thermodynamic pressure rises so that
// the fluid keeps its mass to rounding. The mixture fraction keeps its mass to rounding
// while the density is uniform; with heat release the equation of state resets a density
// that the transport carried a little differently, and rhoz with it, by parts in 1e3 over
// the run (0.12 % walled, 0.33 % periodic, 200 steps measured).
TEST(ReactingBox, KeepsTotalAndScalarMass) {
    struct Row {
        const char* what;
        int mode;
        bool walls;
        int scheme;
        double Tb;
        double scalar_tol;  // relative change of the rhoz sum allowed over the run
    };
    const Row rows[] = {
        {"mode 2, walled, no heat release", 2, true, 1, 300, 1e-12},
        {"mode 2, walled, mixing heats the gas", 2, true, 1, 2000, 3e-3},
        {"mode 2, periodic", 2, false, 2, 2000, 6e-3},
        {"mode 1, walled, a kernel burns", 1, true, 1, 1800, 0},
        {"mode 1, periodic", 1, false, 2, 1800, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Sim m;
        const int n = 32;
        const double h = 1e-3;
        FlameGas g;
        g.A = 20;  // a fast kernel some seven cells thick
        g.D = row.mode == 1 ? 1e-3 : 2e-5;
        kbtest::reacting_case(m, row.mode, n, n, h, h, row.scheme, g, 2);
        kb::Case& c = m.c;
        c.periodic = row.walls ? 0 : 3;
        c.visc = 2e-5;
        c.Zst = 0.3;
        c.scalar1 = 0;
        c.scalar2 = 1;
        c.temp1 = c.temp2 = 300;
        c.Tb = row.Tb;
        c.u1 = 0.2;  // nominal speed for the time step
        kb::Fields& f = m.f;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const bool ring = i == 0 || j == 0 || i == n - 1 || j == n - 1;
                f.bc_code[m.at(i, j)] = row.walls && ring ? kb::CELL_WALL : kb::CELL_FLUID;
            }
        kbtest::reacting_dt(m);
        const double cx = 0.45 * n * h, cy = 0.5 * n * h, r0 = 5 * h;
        auto blob = [&](double x, double y) {
            return std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r0 * r0));
        };
        kbtest::reacting_start(
            m, blob,
            [&](double z, double, double) {
                if (row.mode == 1) return c.Tu + (c.Tb - c.Tu) * z;
                return z <= c.Zst ? 300 + z * (c.Tb - 300) / c.Zst
                                  : c.Tb - (z - c.Zst) * (c.Tb - 300) / (1 - c.Zst);
            },
            0, 0);
        auto sums = [&](double& mass, double& scalar) {
            mass = scalar = 0;
            for (std::size_t k = 0; k < f.size(); ++k)
                if (m.s.kind[k] == kb::SEALED_FLUID) {
                    mass += f.rho[k];
                    scalar += f.rhoz[k];
                }
        };
        int failed = 0;
        ASSERT_TRUE(kbtest::run_finite(m, 1, &failed));
        double m0, z0;
        sums(m0, z0);
        ASSERT_TRUE(kbtest::run_finite(m, 200, &failed)) << "diverged at step " << failed;
        double m1, z1;
        sums(m1, z1);
        EXPECT_NEAR(m1, m0, 1e-12 * m0);
        if (row.mode == 2) {
            EXPECT_NEAR(z1, z0, row.scalar_tol * z0);
        } else {
            EXPECT_GT(z1, 1.05 * z0);  // the kernel burns
        }
        if (row.Tb > 300) {
            EXPECT_GT(m.s.thermo.p, 1.001 * c.p0);
        }
    }
}

}  // namespace

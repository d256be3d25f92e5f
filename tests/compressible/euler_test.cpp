/*
 * Tests the compressible right-hand sides and the full time step on small grids, for several
 * operator sets. Some tests set a state, evaluate the right-hand sides directly and compare them
 * with values known by hand. Others advance the state with compressible_step and check what must
 * survive: totals on periodic grids, the equation of state at the edges, and the drift of a pulse
 * or scalar. The last one requires the combined Steger-Warming sweep to reproduce the separate
 * equations bit for bit, for different grid shapes and thread counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <random>

#include "compressible/euler.hpp"
#include "compressible/weno.hpp"
#include "core/parallel.hpp"

namespace {

using kb::Case;
using kb::Field;
using kb::Fields;

// A case with its fields, set up in mode 3. The constructor only allocates and sets parameters; a
// test must still fill the cells through set or uniform, and set dt where the step size matters.
struct Gas {
    Case c;
    Fields f;
    Gas(int nx, int ny, int periodic, int opset) {
        c.mode = 3;
        c.nx = nx;
        c.ny = ny;
        c.lx = 1.0;
        c.ly = 0.5;
        // Spacing for points on both ends. Tests that need an exact period of nx cells replace dx
        // afterwards; with nx = 1 the division gives an infinite spacing.
        c.dx = c.lx / (nx - 1);
        c.dy = c.ly / (ny - 1);
        c.periodic = periodic;
        c.opset = opset;
        c.nstages = 2;
        c.gamma = 1.4;
        c.R = 287.14;
        // Far above the number of steps taken by the tests here, so the runs stay unfiltered.
        c.nfilter = 1000000;
        EXPECT_TRUE(kb::allocate_fields(f, nx, ny, 0, 0));
    }
    std::size_t at(int i, int j) const { return static_cast<std::size_t>(j) * c.nx + i; }
    // Writes the conserved variables together with p and T from one primitive state, so they agree
    // with each other. Setting a single field by hand would break that link. The scalar and the
    // cell codes are left alone.
    void set(std::size_t k, double rho, double u, double v, double p) {
        f.rho[k] = rho;
        f.rhou[k] = rho * u;
        f.rhov[k] = rho * v;
        f.p[k] = p;
        f.rhox[k] = p / (c.gamma - 1.0) + 0.5 * rho * (u * u + v * v);
        f.T[k] = p / c.R / rho;
    }
    void uniform(double rho, double u, double v, double p) {
        for (std::size_t k = 0; k < f.size(); ++k) set(k, rho, u, v, p);
    }
    // The wave speeds come first because operator set 4 reads them from the fields; they must be
    // refreshed whenever the state changes.
    void all_rhs() {
        if (c.opset == 4) kb::wave_speeds(c, f);
        kb::euler_mass_rhs(c, f);
        kb::euler_momentum_rhs(c, f);
        kb::euler_energy_rhs(c, f);
    }
    // A plain sum without cell areas, enough for conservation checks on a fully periodic grid,
    // where every cell counts the same.
    static double total(const Field& q) { return std::accumulate(q.begin(), q.end(), 0.0); }
};

TEST(EulerRhs, UniformStateGivesZeroForEveryOperatorSet) {
    struct Flow {
        double u, v;
        int periodic;
    };
    // Moving states only on fully periodic grids: a bounded edge keeps its own rules.
    const Flow flows[] = {{0, 0, 0}, {0, 0, 3}, {0, 0, 1}, {80, -45, 3}};
    for (int opset = 1; opset <= 4; ++opset)
        for (const Flow& fl : flows) {
            Gas g(12, 9, fl.periodic, opset);
            g.uniform(1.2, fl.u, fl.v, 1e5);
            g.all_rhs();
            for (std::size_t k = 0; k < g.f.size(); ++k) {
                // The tolerances grow with the terms that must cancel: for the moving flow the x
                // mass flux is 1.2 * 80 = 96, while the energy flux is 80 * (2.5e5 + 1e5) = 2.8e7.
                ASSERT_NEAR(g.f.rhs_rho[k], 0.0, 1e-9) << "opset " << opset;
                ASSERT_NEAR(g.f.rhs_rhou[k], 0.0, 1e-6) << "opset " << opset;
                ASSERT_NEAR(g.f.rhs_rhov[k], 0.0, 1e-6) << "opset " << opset;
                ASSERT_NEAR(g.f.rhs_rhox[k], 0.0, 1e-3) << "opset " << opset;
            }
            // Copied before the step, which updates these fields in place.
            const Field p = g.f.p, T = g.f.T, rhox = g.f.rhox;
            kb::compressible_step(g.c, g.f);
            for (std::size_t k = 0; k < g.f.size(); ++k) {
                ASSERT_NEAR(g.f.p[k], p[k], 1e-9 * p[k]);
                ASSERT_NEAR(g.f.T[k], T[k], 1e-9 * T[k]);
                ASSERT_NEAR(g.f.rhox[k], rhox[k], 1e-9 * rhox[k]);
            }
        }
}

TEST(EulerRhs, BodyForceActsOnDensityDifferenceOnly) {
    struct Row {
        double gx, gy, rho, rho_ref;
    };
    const Row rows[] = {
        {0.0, -9.8, 1.2, 1.2},  // balanced: nothing moves
        {0.0, -9.8, 1.5, 1.2},  // heavy fluid sinks
        {3.0, 0.0, 0.9, 1.2},   // light fluid pushed against gx
    };
    for (int opset = 1; opset <= 4; ++opset)
        for (const Row& r : rows) {
            Gas g(10, 8, 0, opset);
            g.c.gx = r.gx;
            g.c.gy = r.gy;
            g.c.rho_ref = r.rho_ref;
            g.uniform(r.rho, 0, 0, 1e5);
            g.all_rhs();
            for (std::size_t k = 0; k < g.f.size(); ++k) {
                ASSERT_NEAR(g.f.rhs_rho[k], 0.0, 1e-9);
                // For the heavy fluid the y component is -9.8 * (1.5 - 1.2) = -2.94; for the light
                // one the x component is 3 * (0.9 - 1.2) = -0.9.
                ASSERT_NEAR(g.f.rhs_rhou[k], r.gx * (r.rho - r.rho_ref), 1e-6);
                ASSERT_NEAR(g.f.rhs_rhov[k], r.gy * (r.rho - r.rho_ref), 1e-6);
                ASSERT_NEAR(g.f.rhs_rhox[k], 0.0, 1e-3);  // the force does no work
            }
        }
}

TEST(EulerPrimitives, PressureAndTemperatureFromEnergy) {
    Gas g(7, 5, 0, 1);
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> r(0.3, 3.0), vel(-300, 300), pr(1e3, 1e6);
    Field p0(g.f.size());
    for (std::size_t k = 0; k < g.f.size(); ++k) {
        g.set(k, r(gen), vel(gen), vel(gen), pr(gen));
        p0[k] = g.f.p[k];
        // Wipes the values that set stored, so the check cannot pass on leftovers; -1 lies outside
        // the range of valid results.
        g.f.p[k] = g.f.T[k] = -1.0;
    }
    kb::euler_primitives(g.c, g.f);
    for (std::size_t k = 0; k < g.f.size(); ++k) {
        // Pressure is what remains after kinetic energy is subtracted from the total. At p = 1e3
        // the internal part is 2500 while the kinetic part can reach 0.5 * 3 * (300² + 300²) =
        // 2.7e5, so some digits are lost and the tolerance is looser than rounding.
        EXPECT_NEAR(g.f.p[k], p0[k], 1e-9 * p0[k]);
        EXPECT_NEAR(g.f.T[k], p0[k] / (g.c.R * g.f.rho[k]), 1e-9 * g.f.T[k]);
    }
}

// A density pulse (contact) carried once around a periodic domain with no filtering: mass,
// momentum and energy are kept to rounding, the density stays within a few percent of its
// initial range (measured: SW 0.974 ... 2.014, LF 0.994 ... 2.010) and the pressure stays
// level (measured deviation 0.6 %).
TEST(EulerStep, WenoCarriesDensityPulseAroundPeriodicDomain) {
    for (int opset : {3, 4}) {
        const int nx = 64, ny = 4;
        Gas g(nx, ny, 3, opset);
        g.c.dx = g.c.lx / nx;  // one period is exactly nx cells
        const double u = 1.0, p = 1.0;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) g.set(g.at(i, j), (i >= 16 && i < 32) ? 2.0 : 1.0, u, 0, p);
        const Field rho0 = g.f.rho;
        // The lightest gas, density 1, has the highest sound speed, so this bounds the initial
        // signal speed: 1 + 1.183 = 2.183.
        const double umax = u + std::sqrt(1.4 * p / 1.0);
        // The step count is rounded first and dt derived from it, so the steps add up to exactly
        // one period: 64 * 2.183 / 0.3 gives 466 steps.
        const int steps = static_cast<int>(std::lround(g.c.lx / u / (0.3 * g.c.dx / umax)));
        g.c.dt = g.c.lx / u / steps;
        const double mass = Gas::total(g.f.rho), mom = Gas::total(g.f.rhou),
                     energy = Gas::total(g.f.rhox);
        // Starting from the initial extremes, these can only widen, so they record the worst
        // excursion over the whole run and not just the final state.
        double lo = 1.0, hi = 2.0;
        for (int s = 0; s < steps; ++s) {
            kb::compressible_step(g.c, g.f);
            const auto [mn, mx] = std::minmax_element(g.f.rho.begin(), g.f.rho.end());
            lo = std::min(lo, *mn);
            hi = std::max(hi, *mx);
        }
        // On a periodic grid what leaves one cell enters the next, so the sum over all cells
        // changes only by rounding.
        EXPECT_NEAR(Gas::total(g.f.rho), mass, 1e-12 * mass) << "opset " << opset;
        EXPECT_NEAR(Gas::total(g.f.rhou), mom, 1e-12 * mom) << "opset " << opset;
        EXPECT_NEAR(Gas::total(g.f.rhox), energy, 1e-12 * energy) << "opset " << opset;
        EXPECT_GT(lo, 0.96) << "opset " << opset;
        EXPECT_LT(hi, 2.03) << "opset " << opset;
        double l1 = 0;
        // After one full period the pulse should be back where it began, which makes the initial
        // density the exact solution.
        for (std::size_t k = 0; k < g.f.size(); ++k) l1 += std::abs(g.f.rho[k] - rho0[k]);
        l1 /= ny * nx;
        EXPECT_LT(l1, 0.1) << "opset " << opset;
        for (std::size_t k = 0; k < g.f.size(); ++k)
            ASSERT_NEAR(g.f.p[k], p, 0.02) << "opset " << opset;
    }
}

// The boundary call copies p and rho into the edge cells after the stage derived T; the step
// derives T there again so that T = p / (R rho) holds everywhere. A heated wall on the edge
// keeps the temperature the boundary imposes.
TEST(EulerStep, EdgeTemperatureFollowsBoundaryState) {
    for (int opset : {1, 3, 4}) {
        Gas g(20, 8, 0, opset);
        g.c.tempw = 500.0;
        g.c.rhow = 0.7;
        // The state varies along both axes, so copying a neighbour into an edge cell really
        // changes p and rho there and a stale T would be noticed.
        for (int j = 0; j < g.c.ny; ++j)
            for (int i = 0; i < g.c.nx; ++i)
                g.set(g.at(i, j), 1.0 + 0.05 * i + 0.02 * j, 10.0 - i, 3.0, 1e5 + 500.0 * j - 200.0 * i);
        g.f.bc_code[g.at(g.c.nx - 1, 4)] = kb::CELL_WALL;
        g.c.dt = 1e-5;
        kb::compressible_step(g.c, g.f);
        for (int j = 0; j < g.c.ny; ++j)
            for (int i = 0; i < g.c.nx; ++i) {
                const std::size_t k = g.at(i, j);
                // The wall cell must hold the imposed tempw of 500; elsewhere T must follow the p
                // and rho found in the same cell after the step.
                const double expect =
                    g.f.bc_code[k] == kb::CELL_WALL ? 500.0 : g.f.p[k] / g.c.R / g.f.rho[k];
                ASSERT_NEAR(g.f.T[k], expect, 1e-12 * expect)
                    << "opset " << opset << " cell " << i << "," << j;
            }
    }
}

// The passive scalar rides on the advanced flow: with scalar_on its total is kept and its
// centroid moves with the stream; without it rhoz is left alone.
TEST(EulerStep, PassiveScalarCarriedOnlyWhenOn) {
    for (int on : {0, 1}) {
        const int nx = 40, ny = 5;
        Gas g(nx, ny, 3, 4);
        g.c.dx = g.c.lx / nx;
        g.c.scalar_on = on;
        const double u = 20.0;
        g.uniform(1.2, u, 0.0, 1e5);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                // A bell centred on cell 15, about 4 cells wide. It is down to about 1e-6 of its
                // peak at cell 0, so hardly any of it sits at the wrap.
                const double x = (i - 15.0) / 4.0;
                g.f.rhoz[g.at(i, j)] = 1.2 * std::exp(-x * x);
            }
        const Field z0 = g.f.rhoz;
        // A plain weighted mean works on this periodic row only while the bell stays away from the
        // ends. One row is enough because all rows start alike.
        auto centroid = [&] {
            double m = 0, mx = 0;
            for (int i = 0; i < nx; ++i) {
                m += g.f.rhoz[g.at(i, 2)];
                mx += i * g.c.dx * g.f.rhoz[g.at(i, 2)];
            }
            return mx / m;
        };
        const double x0 = centroid();
        const int steps = 40;
        // The time step is limited by flow plus sound speed, about 362, so in 40 steps the scalar
        // moves only 40 * 0.2 * 20 / 362 = 0.44 cells.
        g.c.dt = 0.2 * g.c.dx / (u + std::sqrt(1.4e5 / 1.2));
        for (int s = 0; s < steps; ++s) kb::compressible_step(g.c, g.f);
        if (on == 0) {
            // Exact comparison: with the scalar off, not even a rounding change is accepted.
            EXPECT_EQ(g.f.rhoz, z0);
        } else {
            EXPECT_NEAR(Gas::total(g.f.rhoz), Gas::total(z0), 1e-12 * Gas::total(z0));
            EXPECT_NEAR(centroid() - x0, u * steps * g.c.dt, 0.02 * g.c.dx);
        }
    }
}

TEST(EulerRhs, StegerWarmingSweepSameBitsAsEquationByEquation) {
    // The one-sweep right-hand sides against the four equations' derivatives taken one at a
    // time, over short lines, every edge code and a grid large enough to be split among threads.
    const int sizes[][2] = {{1, 1}, {2, 5}, {3, 3}, {5, 2}, {6, 7}, {17, 13}, {160, 110}};
    for (auto [nx, ny] : sizes)
        for (int periodic : {0, 1, 2, 3})
            for (int threads : {1, 2, 3}) {
                // Only 160 x 110 = 17600 cells passes this limit, so the smaller grids run with
                // one thread only.
                if (threads > 1 && nx * ny < 16384) continue;
                SCOPED_TRACE(testing::Message() << nx << "x" << ny << " periodic " << periodic
                                                << " threads " << threads);
                kb::set_threads(threads);
                Gas a(nx, ny, periodic, 3);
                // Non-zero forces and a reference density bring the body force terms into the
                // comparison.
                a.c.gx = 0.7;
                a.c.gy = -9.8;
                a.c.rho_ref = 1.1;
                // The amplitudes keep density within 0.8 to 1.6 and pressure within 0.7e5 to
                // 1.3e5, so the state stays physical on every grid.
                for (int j = 0; j < ny; ++j)
                    for (int i = 0; i < nx; ++i)
                        a.set(a.at(i, j), 1.2 + 0.4 * std::sin(0.9 * i + 0.3 * j),
                              80.0 * std::cos(0.5 * i - 0.7 * j), 60.0 * std::sin(0.2 * i * j),
                              1e5 * (1.0 + 0.3 * std::cos(1.1 * i + 0.6 * j)));
                // Copied before any evaluation, so both paths start from identical fields.
                Gas b = a;
                a.all_rhs();
                kb::weno_sw_rhs(b.c, b.f);
                // Besides the four right-hand sides, prhs and work9 must also end up the same
                // after the sweep.
                const Field* pairs[][2] = {{&a.f.rhs_rho, &b.f.rhs_rho},
                                           {&a.f.rhs_rhou, &b.f.rhs_rhou},
                                           {&a.f.rhs_rhov, &b.f.rhs_rhov},
                                           {&a.f.rhs_rhox, &b.f.rhs_rhox},
                                           {&a.f.prhs, &b.f.prhs},
                                           {&a.f.work9, &b.f.work9}};
                for (int q = 0; q < 6; ++q) {
                    std::size_t differ = 0;
                    // A NaN counts as a difference even when both sides have one, since it never
                    // equals itself.
                    for (std::size_t k = 0; k < a.f.size(); ++k)
                        differ += (*pairs[q][0])[k] != (*pairs[q][1])[k];
                    EXPECT_EQ(differ, 0u) << "field " << q;
                }
            }
    // The thread count outlives the loop, so it is reset here and not left at 3 for later tests.
    kb::set_threads(0);
}

}  // namespace

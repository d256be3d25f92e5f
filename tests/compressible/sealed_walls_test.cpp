#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/exact_riemann.hpp"
#include "common/isentropic_vortex.hpp"
#include "common/sealed_compressible_case.hpp"
#include "compressible/sealed_euler.hpp"

namespace {

using namespace kb::testcase;

TEST(SealedWallPressure, MatchesTheReflectedRiemannProblem) {
    // A gas meeting a wall at speed un is half of two equal streams colliding at +-un.
    struct Row {
        double rho, p, un;
    };
    for (const Row& r : {Row{1.0, 1.0, 0.1}, Row{1.0, 1.0, 2.0}, Row{0.125, 0.1, 3.0},
                         Row{1.2, 1e5, 300.0}}) {
        const kb::exact::TwoShockRiemann ex({r.rho, r.un, r.p}, {r.rho, -r.un, r.p});
        EXPECT_NEAR(kb::wall_pressure(1.4, r.rho, r.p, r.un), ex.p_star, 1e-12 * ex.p_star)
            << "un " << r.un;
    }
    // At rest the wall takes the gas's pressure; pulled away faster than the escape speed
    // 2c/(gamma-1) it is left in vacuum.
    EXPECT_DOUBLE_EQ(kb::wall_pressure(1.4, 1.0, 2.0, 0.0), 2.0);
    const double c = std::sqrt(1.4 * 2.0);
    EXPECT_EQ(kb::wall_pressure(1.4, 1.0, 2.0, -5.01 * c), 0.0);
    EXPECT_GT(kb::wall_pressure(1.4, 1.0, 2.0, -4.99 * c), 0.0);
    EXPECT_LT(kb::wall_pressure(1.4, 1.0, 2.0, -0.5 * c), 2.0);
}

TEST(SealedWeno, FaceValuesDoNotDependOnUnits) {
    // Smooth, kinked and jumping stencils: scaled values give the scaled face value.
    const double stencils[][3] = {{1.0, 1.01, 1.03}, {1.0, 1.2, 1.0}, {0.0, 0.0, 1.0},
                                  {-3.0, 2.0, 7.5}};
    for (const auto& s : stencils)
        for (double scale : {1e-3, 1e5, 0.1}) {
            const double plus = kb::weno_face_plus_scaled(s[0], s[1], s[2], 1e-6);
            const double minus = kb::weno_face_minus_scaled(s[0], s[1], s[2], 1e-6);
            EXPECT_NEAR(kb::weno_face_plus_scaled(scale * s[0], scale * s[1], scale * s[2], 1e-6),
                        scale * plus, 1e-14 * scale * std::abs(plus) + 1e-300);
            EXPECT_NEAR(kb::weno_face_minus_scaled(scale * s[0], scale * s[1], scale * s[2], 1e-6),
                        scale * minus, 1e-14 * scale * std::abs(minus) + 1e-300);
        }
    // Beside a jump the face takes the smooth side's value.
    EXPECT_LT(std::abs(kb::weno_face_plus_scaled(0.0, 0.0, 1.0, 1e-6)), 1e-4);
    EXPECT_LT(std::abs(kb::weno_face_minus_scaled(0.0, 1.0, 1.0, 1e-6) - 1.0), 1e-4);
    // On a straight line both give the exact face value.
    EXPECT_NEAR(kb::weno_face_plus_scaled(1.0, 2.0, 3.0, 1e-6), 2.5, 1e-14);
    EXPECT_NEAR(kb::weno_face_minus_scaled(1.0, 2.0, 3.0, 1e-6), 1.5, 1e-14);
}

// A box whose outer ring is painted wall.
void paint_ring(kb::Fields& f) {
    for (int j = 0; j < f.ny; ++j)
        for (int i = 0; i < f.nx; ++i)
            if (i == 0 || j == 0 || i == f.nx - 1 || j == f.ny - 1)
                f.bc_code[at(f, i, j)] = kb::CELL_WALL;
}

double time_step(const kb::Case& c, double rho, double p, double speed) {
    return 0.3 * c.dx / (speed + std::sqrt(c.gamma * p / rho));
}

TEST(SealedWalls, OneCellWallKeepsTwoChambersApart) {
    // Left chamber: a high-pressure half whose shock strikes the 1-cell wall again and again.
    for (int opset : {3, 4})
        for (int nfilter : {0, 1}) {
            SCOPED_TRACE("opset " + std::to_string(opset) + " nfilter " +
                         std::to_string(nfilter));
            const int nx = 42, ny = 12, wall = 21;
            kb::Case c = sealed_case(nx, ny, 1.0 / 40, opset, 0);
            c.nfilter = nfilter;
            c.filter = 0.05;
            kb::Fields f;
            ASSERT_TRUE(kb::allocate_fields(f, nx, ny, 0, 0));
            paint_ring(f);
            for (int j = 0; j < ny; ++j) f.bc_code[at(f, wall, j)] = kb::CELL_WALL;
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i)
                    set_state(c, f, at(f, i, j), 1.0, 0.0, 0.0, i < wall / 2 ? 10.0 : 1.0);
            c.dt = time_step(c, 1.0, 10.0, 3.0);
            start(c, f);
            const Totals l0 = fluid_totals(f, 0, wall), r0 = fluid_totals(f, wall, nx);
            step(c, f, 1000);
            const Totals l1 = fluid_totals(f, 0, wall), r1 = fluid_totals(f, wall, nx);
            const double mass = l0.mass + r0.mass, energy = l0.energy + r0.energy;
            EXPECT_NEAR(l1.mass, l0.mass, 1e-12 * mass);
            EXPECT_NEAR(r1.mass, r0.mass, 1e-12 * mass);
            EXPECT_NEAR(l1.energy, l0.energy, 1e-12 * energy);
            EXPECT_NEAR(r1.energy, r0.energy, 1e-12 * energy);
            // the right chamber never hears of the left one
            EXPECT_NEAR(f.p[at(f, nx - 3, ny / 2)], 1.0, 1e-12);
        }
}

TEST(SealedWalls, BlastInAClosedBoxKeepsItsGasAndItsSymmetry) {
    // An off-grid-line object inside makes the walls more than the box: a 3x3 block above
    // the blast, mirrored in x.
    for (int opset : {3, 4}) {
        SCOPED_TRACE("opset " + std::to_string(opset));
        const int n = 41;
        kb::Case c = sealed_case(n, n, 1.0 / 40, opset, 0);
        c.nfilter = 5;
        c.filter = 0.1;
        kb::Fields f;
        ASSERT_TRUE(kb::allocate_fields(f, n, n, 0, 0));
        paint_ring(f);
        for (int j = 28; j <= 30; ++j)
            for (int i = 19; i <= 21; ++i) f.bc_code[at(f, i, j)] = kb::CELL_WALL;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int di = i - n / 2, dj = j - n / 2;
                set_state(c, f, at(f, i, j), 1.0, 0.0, 0.0, di * di + dj * dj <= 25 ? 10.0 : 1.0);
            }
        c.dt = time_step(c, 1.0, 10.0, 3.0);
        start(c, f);
        const Totals t0 = fluid_totals(f);
        step(c, f, 400);
        const Totals t1 = fluid_totals(f);
        EXPECT_NEAR(t1.mass, t0.mass, 1e-12 * t0.mass);
        EXPECT_NEAR(t1.energy, t0.energy, 1e-12 * t0.energy);
        EXPECT_NEAR(t1.xmom, 0.0, 1e-12 * t0.mass);
        bool mirrored = true;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const std::size_t k = at(f, i, j), m = at(f, n - 1 - i, j);
                if (solid(f, k)) continue;
                mirrored = mirrored && f.rho[k] == f.rho[m] && f.rhou[k] == -f.rhou[m] &&
                           f.rhov[k] == f.rhov[m] && f.rhox[k] == f.rhox[m];
            }
        EXPECT_TRUE(mirrored);
        for (std::size_t k = 0; k < f.rho.size(); ++k)
            if (!solid(f, k)) {
                ASSERT_TRUE(f.rho[k] > 0.0 && f.p[k] > 0.0) << k;
            }
    }
}

TEST(SealedWalls, MovingObjectPushesTheGasAndDoesWork) {
    // A block moving right through gas at rest in a closed box, for fewer steps than it takes
    // to move a cell: the gas keeps its mass and gains x momentum and the work of the
    // pushing face (the face behind pulls less than the front one pushes).
    const int n = 24;
    kb::Case c = sealed_case(n, n, 1.0 / 24, 4, 0);
    c.uobj = 0.2;
    kb::Fields f;
    ASSERT_TRUE(kb::allocate_fields(f, n, n, 0, 0));
    paint_ring(f);
    for (int j = 10; j <= 13; ++j)
        for (int i = 10; i <= 13; ++i) f.obj_code[at(f, i, j)] = kb::CELL_OBJECT;
    for (std::size_t k = 0; k < f.rho.size(); ++k) set_state(c, f, k, 1.0, 0.0, 0.0, 1.0);
    c.dt = time_step(c, 1.0, 1.0, 0.2);
    const int steps = static_cast<int>(c.dx / (c.uobj * c.dt)) - 1;
    start(c, f);
    const Totals t0 = fluid_totals(f);
    step(c, f, steps);
    ASSERT_EQ(f.obj_code[at(f, 10, 10)], kb::CELL_OBJECT);  // not moved yet
    const Totals t1 = fluid_totals(f);
    EXPECT_NEAR(t1.mass, t0.mass, 1e-12 * t0.mass);
    EXPECT_GT(t1.xmom, 0.0);
    EXPECT_NEAR(t1.ymom, 0.0, 1e-12);
    EXPECT_GT(t1.energy, t0.energy);
    // the gas beside the block moves with it, away from the block's faces on either side
    EXPECT_GT(f.rhou[at(f, 14, 11)], 0.0);
    EXPECT_GT(f.rhou[at(f, 9, 11)], 0.0);
}

TEST(SealedEdges, ShockLeavesThroughAnOpenEdge) {
    // A Mach-2 shock (p 1 -> 4.5, subsonic behind it) runs out through the open right edge,
    // fed by the post-shock state painted on the left edge: afterwards the pressure stays at
    // 4.5. Measured worst deviation over the next 0.55 time units: LF 2.3 %, SW 3.7 %.
    const double g = 1.4, s = 2.0 * std::sqrt(g), r2 = 2.4 * 4.0 / 3.6, u2 = s * (1.0 - 1.0 / r2);
    const double p2 = 4.5;
    for (int opset : {3, 4}) {
        SCOPED_TRACE("opset " + std::to_string(opset));
        const int nx = 200, ny = 5;
        kb::Case c = sealed_case(nx, ny, 1.0 / 200, opset, 2);
        c.rho1 = r2;
        c.u1 = u2;
        c.p0 = p2;
        kb::Fields f;
        ASSERT_TRUE(kb::allocate_fields(f, nx, ny, 0, 0));
        for (int j = 0; j < ny; ++j) {
            f.bc_code[at(f, 0, j)] = kb::CELL_INFLOW1;
            for (int i = 0; i < nx; ++i) {
                const bool behind = i < 160;
                set_state(c, f, at(f, i, j), behind ? r2 : 1.0, behind ? u2 : 0.0, 0.0,
                          behind ? p2 : 1.0);
            }
        }
        c.dt = 0.3 * c.dx / (u2 + 1.6);
        start(c, f);
        const double gone = 0.2 / s + 0.05;
        double worst = 0.0;
        for (int n = 0; n * c.dt < gone + 0.55; ++n) {
            step(c, f, 1);
            if (n * c.dt > gone)
                for (int i = 1; i < nx - 1; ++i)
                    worst = std::max(worst, std::abs(f.p[at(f, i, 2)] / p2 - 1.0));
        }
        EXPECT_LT(worst, 0.05);
    }
}

TEST(SealedWeno, VortexInOtherUnitsIsTheSameFlow) {
    // O(1) units against density and pressure scaled by 1e-3, and against SI-like air
    // (1.2 kg/m3, 1e5 Pa, so velocities and time change too): the density in units of the
    // far field agrees to rounding.
    for (int opset : {3, 4}) {
        SCOPED_TRACE("opset " + std::to_string(opset));
        const VortexRun base = run_vortex(32, opset, 0.2);
        for (const auto& [ru, pu] : {std::pair{1e-3, 1e-3}, std::pair{1.2, 1e5}}) {
            const VortexRun other = run_vortex(32, opset, 0.2, ru, pu);
            double worst = 0.0;
            for (std::size_t k = 0; k < base.f.rho.size(); ++k)
                worst = std::max(worst, std::abs(other.f.rho[k] / ru - base.f.rho[k]));
            EXPECT_LT(worst, 1e-10) << "density unit " << ru << ", pressure unit " << pu;
        }
    }
}

}  // namespace

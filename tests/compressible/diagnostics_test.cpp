/*
 * Compares the fields computed for display with the solver's own right-hand sides and with
 * formulas written out here. Gas supplies the flow state. The right-hand-side tests first compute
 * the expected field on a copy, then call euler_rhs() on the original, because both write into the
 * fields they are given. The derived quantities are checked cell by cell against the conserved
 * fields, and vorticity against a rotation whose answer is known.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "compressible/diagnostics.hpp"
#include "compressible/euler.hpp"
#include "compressible/sealed_euler.hpp"

namespace {

using kb::Case;
using kb::Equation;
using kb::Field;
using kb::Fields;

// A smooth non-uniform gas on a small grid, so every right-hand side is non-trivial.
struct Gas {
    // The spacings come out equal, 1/8 and 0.75/6, both 0.125. Density stays within 0.9 to 1.1 and
    // pressure within 1% of 1e5, so the square roots and divisions in the tests are well defined.
    Case c;
    Fields f;
    Gas(int mode, int opset) {
        c.mode = mode;
        c.nx = 9;
        c.ny = 7;
        c.lx = 1.0;
        c.ly = 0.75;
        c.dx = c.lx / (c.nx - 1);
        c.dy = c.ly / (c.ny - 1);
        c.opset = opset;
        c.gamma = 1.4;
        c.R = 287.14;
        c.p0 = 1e5;
        // EXPECT rather than ASSERT, since a constructor cannot use the fatal form, which returns
        // from the function.
        EXPECT_TRUE(kb::allocate_fields(f, c.nx, c.ny, 0, 0));
        for (int j = 0; j < c.ny; ++j)
            for (int i = 0; i < c.nx; ++i) {
                const std::size_t k = static_cast<std::size_t>(j) * c.nx + i;
                const double rho = 1.0 + 0.1 * std::sin(0.7 * i + 0.3 * j);
                const double u = 3.0 + std::cos(0.5 * j), v = -2.0 + 0.2 * i;
                const double p = 1e5 * (1.0 + 0.01 * std::cos(0.4 * i - 0.2 * j));
                f.rho[k] = rho;
                f.rhou[k] = rho * u;
                f.rhov[k] = rho * v;
                f.p[k] = p;
                f.rhox[k] = p / (c.gamma - 1.0) + 0.5 * rho * (u * u + v * v);
                // A different number in each cell, 100 to 162, so overwriting even one of them
                // shows up in the comparison.
                f.rhs_rho[k] = 100.0 + k;  // the low-speed density memory
            }
    }
};

// What a compressible stage computes for the equation, on a copy.
Field stage_rhs(const Gas& g, Equation eq) {
    Fields f = g.f;
    // Operator set 4 uses wave speeds that must be computed from the current state before any
    // right-hand side.
    if (g.c.opset == 4) kb::wave_speeds(g.c, f);
    switch (eq) {
        case Equation::Mass: kb::euler_mass_rhs(g.c, f); return f.rhs_rho;
        case Equation::MomentumX: kb::euler_momentum_rhs(g.c, f); return f.rhs_rhou;
        case Equation::MomentumY: kb::euler_momentum_rhs(g.c, f); return f.rhs_rhov;
        // Leaves the switch for the energy call below, so every path returns a field.
        case Equation::Energy: break;
    }
    kb::euler_energy_rhs(g.c, f);
    return f.rhs_rhox;
}

TEST(EulerRhsShown, MatchesTheStageAndKeepsTheLowSpeedDensityMemory) {
    for (int mode : {0, 1, 2, 3})
        for (int opset : {1, 2, 3, 4})
            for (Equation eq : {Equation::Mass, Equation::MomentumX, Equation::MomentumY,
                                Equation::Energy}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " opset " << opset
                                                << " equation " << static_cast<int>(eq));
                Gas g(mode, opset);
                // Saved before euler_rhs() runs, as that call works on g.f itself.
                const Field memory = g.f.rhs_rho;
                const Field want = stage_rhs(g, eq);
                const double* shown = kb::euler_rhs(g.c, g.f, eq);
                for (std::size_t k = 0; k < g.f.size(); ++k) {
                    // Exact equality, without a tolerance: the display has to go through the same
                    // arithmetic as the stage.
                    ASSERT_EQ(shown[k], want[k]) << k;
                }
                // In modes 0 to 2 rhs_rho carries memory the solver still needs, so the mass
                // result must be put elsewhere. In mode 3 the result is rhs_rho itself, which the
                // pointer comparison confirms.
                if (eq != Equation::Mass) continue;
                if (mode != 3) EXPECT_EQ(g.f.rhs_rho, memory);
                else EXPECT_EQ(shown, g.f.rhs_rho.data());
            }
}

TEST(EulerRhsShown, SealedCompressibleShowsTheClosedWallStep) {
    for (int opset : {1, 2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << "opset " << opset);
        Gas g(3, opset);
        g.c.line98 = 1.0;
        // Cell 31 of 63 is i = 4, j = 3, the middle of the grid, so the wall has fluid on all
        // sides.
        g.f.bc_code[g.f.size() / 2] = kb::CELL_WALL;
        Fields f = g.f;
        kb::sealed_euler_rhs(g.c, f);
        // The order must follow the Equation enumerators, which start at 1 with Mass; hence e + 1
        // below.
        const Field* want[] = {&f.rhs_rho, &f.rhs_rhou, &f.rhs_rhov, &f.rhs_rhox};
        for (int e = 0; e < 4; ++e) {
            // All four calls share one g.f, so showing one equation must not disturb the state the
            // next is computed from.
            const double* shown = kb::euler_rhs(g.c, g.f, static_cast<Equation>(e + 1));
            for (std::size_t k = 0; k < g.f.size(); ++k) ASSERT_EQ(shown[k], (*want[e])[k]) << k;
        }
    }
}

TEST(DerivedQuantities, SpeedMachAndPressureDeviationPerCell) {
    Gas g(3, 1);
    const double* speed = kb::flow_speed(g.f);
    for (std::size_t k = 0; k < g.f.size(); ++k) {
        const double u = g.f.rhou[k] / g.f.rho[k], v = g.f.rhov[k] / g.f.rho[k];
        EXPECT_DOUBLE_EQ(speed[k], std::hypot(u, v));
    }
    const double* mach = kb::mach_number(g.c, g.f);
    for (std::size_t k = 0; k < g.f.size(); ++k) {
        const double cs = std::sqrt(g.c.gamma * g.f.p[k] / g.f.rho[k]);
        // speed is read again after mach_number() has run, so the two results need separate
        // storage. The small tolerance allows for a different order of rounding.
        EXPECT_NEAR(mach[k], speed[k] / cs, 1e-14);
    }
    const double* dp = kb::pressure_deviation(g.c, g.f);
    for (std::size_t k = 0; k < g.f.size(); ++k) EXPECT_EQ(dp[k], g.f.p[k] - g.c.p0);
}

TEST(DerivedQuantities, VorticityOfSolidBodyRotationIsTwiceTheRate) {
    Gas g(0, 1);
    const double omega = 0.5;
    for (int j = 0; j < g.c.ny; ++j)
        for (int i = 0; i < g.c.nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * g.c.nx + i;
            g.f.rho[k] = 1.2;
            // u = -omega y and v = omega x, so dv/dx - du/dy = 0.5 + 0.5 = 1. The uniform density
            // cancels, and because the velocity is linear, differences reproduce it to rounding.
            g.f.rhou[k] = 1.2 * -omega * (j * g.c.dy);
            g.f.rhov[k] = 1.2 * omega * (i * g.c.dx);
        }
    const double* w = kb::vorticity(g.c, g.f);
    // Bounded edges have no derivative, and the smoothing carries that one cell inward.
    for (int j = 2; j < g.c.ny - 2; ++j)
        for (int i = 2; i < g.c.nx - 2; ++i)
            EXPECT_NEAR(w[static_cast<std::size_t>(j) * g.c.nx + i], 2 * omega, 1e-12) << i << "," << j;
}

}  // namespace

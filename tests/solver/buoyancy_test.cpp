// Buoyancy and wall temperatures of the low-speed modes on small grids with known answers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sealed_fixture.hpp"
#include "solver/buoyancy.hpp"

namespace {

using kbtest::Sim;

// A closed box of n x n fluid cells: the left edge a wall at tempw, the right edge a resting
// inflow held at scalar2, insulated objects above and below.
void heated_box(Sim& m, int n, double gy) {
    const int N = n + 2;
    const double h = 1.0 / n;
    kbtest::setup(m, N, N, h, h, 1.0, 0.71);
    kb::Case& c = m.c;
    c.diff = 1.0;
    c.scalar_on = 1;
    c.thermal_beta = 1.0;
    c.theta_ref = 0.25;
    c.tempw = 1.0;
    c.scalar2 = -0.5;
    c.rhow = c.rhoobj = 1.0;
    c.gy = gy;
    c.dt = std::min(c.dt, h * h / 8.0);
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            double code = kb::CELL_FLUID;
            if (j == 0 || j == N - 1) code = kb::CELL_OBJECT;
            else if (i == 0) code = kb::CELL_WALL;
            else if (i == N - 1) code = kb::CELL_INFLOW2;
            m.f.bc_code[m.at(i, j)] = code;
        }
    kbtest::start(m);
}

// Without gravity the temperature conducts to the straight line between the wall faces:
// Nu 1 on both walls, no heat through the insulated ones, and the fluid stays at rest.
TEST(Buoyancy, ConductionBetweenHeldWallsIsLinear) {
    Sim m;
    const int n = 12;
    heated_box(m, n, 0.0);
    kbtest::run_steps(m, static_cast<int>(1.5 / m.c.dt));
    const double h = 1.0 / n;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            const double x = (i - 0.5) * h;  // from the wall face
            const double exact = 1.0 - 1.5 * x;
            ASSERT_NEAR(m.f.rhoz[m.at(i, j)] / m.f.rho[m.at(i, j)], exact, 1e-6) << i << "," << j;
            ASSERT_EQ(m.u(i, j), 0.0);
        }
    const kb::WallHeat w = kb::wall_heat(m.c, m.f);
    ASSERT_TRUE(w.two_walls);
    EXPECT_NEAR(w.nu_hot, 1.0, 1e-6);
    EXPECT_NEAR(w.nu_cold, 1.0, 1e-6);
    EXPECT_NEAR(w.q_hot, 1.5, 1e-5);  // rho D dT/dx
    EXPECT_DOUBLE_EQ(w.length, 1.0);
    EXPECT_DOUBLE_EQ(w.theta_hot, 1.0);
    EXPECT_DOUBLE_EQ(w.theta_cold, -0.5);
}

// The heated side rises and the cooled side sinks: clockwise seen with x right, y up, the
// circulation of the differentially heated cavity.
TEST(Buoyancy, HotWallDrivesTheFluidUp) {
    Sim m;
    const int n = 16;
    heated_box(m, n, -1e3 * 0.71);
    kbtest::run_steps(m, static_cast<int>(0.05 / m.c.dt));
    EXPECT_GT(m.v(2, n / 2), 0.5);
    EXPECT_LT(m.v(n - 1, n / 2), -0.5);
    EXPECT_GT(m.u(n / 2, n - 1), 0.0);
    EXPECT_GT(kb::wall_heat(m.c, m.f).nu_hot, 1.0);
}

// A uniform temperature in a closed box, even away from the reference, only builds a
// hydrostatic pressure: the fluid stays at rest.
TEST(Buoyancy, UniformTemperatureStaysAtRest) {
    Sim m;
    const int n = 10, N = n + 2;
    kbtest::setup(m, N, N, 0.1, 0.1, 1.0, 0.1);
    m.c.diff = 0.1;
    m.c.scalar_on = 1;
    m.c.thermal_beta = 2.0;
    m.c.theta_ref = 0.0;
    m.c.tempw = 3.0;
    m.c.rhow = 1.0;
    m.c.gx = 1.0;
    m.c.gy = -9.81;
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i)
            if (i == 0 || j == 0 || i == N - 1 || j == N - 1) m.f.bc_code[m.at(i, j)] = kb::CELL_WALL;
    for (double& z : m.f.rhoz) z = 3.0;
    kbtest::start(m);
    kbtest::run_steps(m, 50);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            ASSERT_NEAR(m.u(i, j), 0.0, 1e-9);
            ASSERT_NEAR(m.v(i, j), 0.0, 1e-9);
        }
    // The pressure carries the weight: dp/dy = rho * (-beta (theta - ref)) * gy.
    const double dpdy = (m.f.p[m.at(5, 7)] - m.f.p[m.at(5, 3)]) / 0.4;
    EXPECT_NEAR(dpdy, -2.0 * 3.0 * -9.81, 1e-3 * 58.86);
}

// The force itself: the Boussinesq term in mode 0, (rho - reference) g in the reacting modes,
// nothing where gravity or the expansion is absent; walls keep their right-hand sides.
TEST(Buoyancy, BodyForceOnTheRightHandSides) {
    struct Row {
        int mode;
        double beta, gx, gy, rhoref;
        double fx, fy;  // expected addition in the fluid cell
    };
    // Fluid cell: rho 0.5, rhoz 1 (theta 2). rho0 = 1.2, painted densities 1.2 and 0.3.
    const Row rows[] = {
        {0, 0.1, 0.0, -10.0, 0, 0.0, 0.5 * -0.1 * (2.0 - 0.5) * -10.0},
        {0, 0.1, 0.0, 0.0, 0, 0.0, 0.0},
        {0, 0.0, 0.0, -10.0, 0, 0.0, 0.0},            // no expansion: passive scalar
        {1, 0.0, 2.0, -10.0, 0, (0.5 - 1.2) * 2.0, (0.5 - 1.2) * -10.0},  // ambient rho0
        {2, 0.0, 0.0, -10.0, 1, 0.0, (0.5 - 1.2) * -10.0},                 // largest
        {2, 0.0, 0.0, -10.0, 2, 0.0, (0.5 - 0.75) * -10.0},                // mean
        {1, 0.0, 0.0, 0.0, 0, 0.0, 0.0},
        {3, 0.1, 0.0, -10.0, 0, 0.0, 0.0},            // the compressible step has its own
    };
    for (const Row& r : rows) {
        kb::Case c;
        c.mode = r.mode;
        c.nx = c.ny = 2;
        c.thermal_beta = r.beta;
        c.theta_ref = 0.5;
        c.gx = r.gx;
        c.gy = r.gy;
        c.rhoref = r.rhoref;
        c.rho0 = 1.2;
        c.rho_ref = r.rhoref == 1 ? 1.2 : 0.75;
        kb::Fields f;
        ASSERT_TRUE(kb::allocate_fields(f, 2, 2, 0, 0));
        for (std::size_t k = 0; k < 4; ++k) {
            f.rho[k] = 0.5;
            f.rhoz[k] = 1.0;
            f.rhs_rhou[k] = 0.25;
            f.rhs_rhov[k] = -0.25;
        }
        f.bc_code[3] = kb::CELL_WALL;
        kb::add_buoyancy(c, f, nullptr);
        EXPECT_DOUBLE_EQ(f.rhs_rhou[0], 0.25 + r.fx) << r.mode << " " << r.rhoref;
        EXPECT_DOUBLE_EQ(f.rhs_rhov[0], -0.25 + r.fy) << r.mode << " " << r.rhoref;
        EXPECT_EQ(f.rhs_rhou[3], 0.25);
        EXPECT_EQ(f.rhs_rhov[3], -0.25);
    }
}

}  // namespace

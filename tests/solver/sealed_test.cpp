// The sealed treatment on small flows with known answers: a plane channel (under every
// scheme), a Taylor-Green vortex, a closed box, a block moving through a closed box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "sealed_fixture.hpp"

namespace {

using kbtest::Sim;

// Plane channel at Re 100 (mean velocity, height between the wall faces): walls on the top
// and bottom rows, uniform inflow on the left column, open on the right, 10 heights long.
struct Channel {
    Sim m;
    int cells = 0;  // fluid cells across
    double H = 1, U = 1, mu = 0;
};

void make_channel(Channel& ch, int cells, double length_in_H) {
    const double h = ch.H / cells;
    ch.cells = cells;
    ch.mu = ch.U * ch.H / 100.0;
    const int nx = static_cast<int>(std::lround(length_in_H * cells)) + 2, ny = cells + 2;
    kbtest::setup(ch.m, nx, ny, h, h, ch.U, ch.mu);
    ch.m.c.u1 = ch.U;
    kb::Fields& f = ch.m.f;
    for (int i = 0; i < nx; ++i) {
        f.bc_code[ch.m.at(i, 0)] = kb::CELL_WALL;
        f.bc_code[ch.m.at(i, ny - 1)] = kb::CELL_WALL;
    }
    for (int j = 1; j < ny - 1; ++j) f.bc_code[ch.m.at(0, j)] = kb::CELL_INFLOW1;
    for (int j = 1; j < ny - 1; ++j)
        for (int i = 1; i < nx; ++i) f.rhou[ch.m.at(i, j)] = ch.U;
    kbtest::start(ch.m);
}

// Mean pressure over the fluid rows of column i.
double column_pressure(const Channel& ch, int i) {
    const int ny = ch.m.c.ny;
    double s = 0;
    for (int j = 1; j < ny - 1; ++j) s += ch.m.f.p[ch.m.at(i, j)];
    return s / (ny - 2);
}

// Axial pressure gradient between a and b heights downstream, against 12 mu U / H^2.
double gradient_ratio(const Channel& ch, int a, int b) {
    const int ia = 1 + a * ch.cells, ib = 1 + b * ch.cells;
    const double grad =
        -(column_pressure(ch, ib) - column_pressure(ch, ia)) / ((ib - ia) * ch.m.c.dx);
    return grad / (12 * ch.mu * ch.U / (ch.H * ch.H));
}

TEST(SealedChannel, KeepsItsMassAndDevelopsPoiseuilleFlow) {
    Channel ch;
    make_channel(ch, 16, 10.0);
    Sim& m = ch.m;
    // about 35 flow-through heights: developed well past the entry length (~5 H at Re 100)
    const int steps = static_cast<int>(35.0 / m.c.dt);
    kbtest::run_steps(m, steps);
    const int nx = m.c.nx, ny = m.c.ny;
    const double inflow = ch.U * ch.H;

    // Volume flux through every column, from the cell velocities and from the faces.
    double worst_cells = 0, worst_faces = 0;
    for (int i = 1; i < nx - 1; ++i) {
        double q = 0, qf = 0;
        for (int j = 1; j < ny - 1; ++j) {
            q += m.u(i, j) * m.c.dy;
            qf += m.s.fx[m.at(i, j)] * m.c.dy;
        }
        worst_cells = std::max(worst_cells, std::fabs(q / inflow - 1));
        worst_faces = std::max(worst_faces, std::fabs(qf / inflow - 1));
    }
    EXPECT_LT(worst_faces, 1e-6);
    EXPECT_LT(worst_cells, 0.005);

    // Developed profile at 9 H: centreline (mean of the two middle cells, corrected to the
    // centre by the parabola's own curvature) and shape against 6 U y (H - y) / H^2.
    const int i9 = 1 + 9 * ch.cells;
    const double dy = m.c.dy;
    double shape = 0;
    for (int j = 1; j < ny - 1; ++j) {
        const double y = (j - 0.5) * dy;
        const double exact = 6 * ch.U * y * (ch.H - y) / (ch.H * ch.H);
        shape = std::max(shape, std::fabs(m.u(i9, j) - exact) / 1.5);
    }
    const int jm = ny / 2;  // cells jm - 1 and jm straddle the centreline
    const double mid = 0.5 * (m.u(i9, jm - 1) + m.u(i9, jm));
    const double centre = mid + 1.5 * ch.U * (dy * dy / 4) * 4 / (ch.H * ch.H);
    EXPECT_NEAR(centre / ch.U, 1.5, 0.015);
    EXPECT_LT(shape, 0.015);

    // Axial pressure gradient of the developed part.
    const double ratio = gradient_ratio(ch, 6, 9);
    EXPECT_NEAR(ratio, 1.0, 0.02);
    std::printf("channel 16 cells: column flux %.2e (cells) %.2e (faces), centre %.4f, shape %.4f, "
                "dp/dx ratio %.4f\n", worst_cells, worst_faces, centre, shape, ratio);
}

// The pressure is the physical one whichever scheme ran: every scheme's developed channel has
// the Poiseuille gradient, and their pressure fields agree. The one-stage scheme runs at a
// step its central convection is stable at without a filter (2 nu / U^2 over dtdiv).
TEST(SealedChannel, PressureIsTheSameWhicheverSchemeRan) {
    std::vector<double> first;
    double drop = 0;
    for (int scheme : {1, 0, 2, 3}) {
        SCOPED_TRACE(scheme);
        Channel ch;
        make_channel(ch, 8, 8.0);
        Sim& m = ch.m;
        m.c.scheme = scheme;
        ASSERT_TRUE(kb::scheme_stages(scheme, &m.c.nstages, &m.c.opset));
        if (m.c.nstages == 1) m.c.dt = std::min(m.c.dt, 2 * ch.mu / (ch.U * ch.U) / m.c.dtdiv);
        kbtest::run_steps(m, static_cast<int>(25.0 / m.c.dt));
        const int nx = m.c.nx, ny = m.c.ny;
        const double ratio = gradient_ratio(ch, 5, 7);
        EXPECT_NEAR(ratio, 1.0, 0.02);
        double worst = 0;
        if (first.empty()) {
            first = m.f.p;
            drop = column_pressure(ch, 1) - column_pressure(ch, nx - 2);
        } else {
            for (int j = 1; j < ny - 1; ++j)
                for (int i = 1; i < nx - 1; ++i)
                    worst = std::max(worst, std::fabs(m.f.p[m.at(i, j)] - first[m.at(i, j)]));
            EXPECT_LT(worst, 0.005 * drop);
        }
        std::printf("channel 8 cells, scheme %d: dp/dx ratio %.4f, p against scheme 1 %.2e of "
                    "the drop\n", scheme, ratio, worst / drop);
    }
}

// Taylor-Green vortex on a periodic square: kinetic energy decays as exp(-4 nu k^2 t).
TEST(SealedTaylorGreen, DecaysAtTheAnalyticRate) {
    Sim m;
    const int n = 32;
    const double L = 2 * std::numbers::pi, h = L / n, nu = 0.05;
    kbtest::setup(m, n, n, h, h, 1.0, nu);
    m.c.periodic = 3;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double x = (i + 0.5) * h, y = (j + 0.5) * h;
            m.f.rhou[m.at(i, j)] = std::sin(x) * std::cos(y);
            m.f.rhov[m.at(i, j)] = -std::cos(x) * std::sin(y);
        }
    kbtest::start(m);
    auto energy = [&] {
        double e = 0;
        for (std::size_t k = 0; k < m.f.size(); ++k)
            e += m.f.rhou[k] * m.f.rhou[k] + m.f.rhov[k] * m.f.rhov[k];
        return e;
    };
    const double e0 = energy();
    const int steps = static_cast<int>(2.0 / m.c.dt);
    kbtest::run_steps(m, steps);
    const double t = steps * m.c.dt;
    const double rate = -std::log(energy() / e0) / t;
    EXPECT_NEAR(rate / (4 * nu), 1.0, 0.01) << rate;
    std::printf("Taylor-Green 32^2: decay rate / analytic %.5f\n", rate / (4 * nu));
}

// A closed box stirred by a moving lid: no mass leaves or enters, and every fluid cell's face
// divergence is at the solver's tolerance after each projection.
TEST(SealedCavity, FacesStayDivergenceFreeAndNoCheckerboardGrows) {
    Sim m;
    const int n = 24;
    const double h = 1.0 / (n - 2);
    kbtest::setup(m, n, n, h, h, 1.0, 0.01);
    m.c.u1 = 1.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (i == 0 || j == 0 || i == n - 1) m.f.bc_code[m.at(i, j)] = kb::CELL_WALL;
    for (int i = 1; i < n - 1; ++i) m.f.bc_code[m.at(i, n - 1)] = kb::CELL_INFLOW1;
    kbtest::start(m);
    kbtest::run_steps(m, 400);
    EXPECT_LT(kb::sealed_divergence(m.c, m.f, m.s), 1e-7);
    // odd-even content of the pressure: the checkerboard projection against its size
    double chk = 0, mag = 0;
    for (int j = 2; j < n - 2; ++j)
        for (int i = 2; i < n - 2; ++i) {
            const double p = m.f.p[m.at(i, j)];
            const double avg = (m.f.p[m.at(i + 1, j)] + m.f.p[m.at(i - 1, j)] +
                                m.f.p[m.at(i, j + 1)] + m.f.p[m.at(i, j - 1)]) / 4;
            chk = std::max(chk, std::fabs(p - avg));
            mag = std::max(mag, std::fabs(p));
        }
    EXPECT_LT(chk, 0.2 * mag);
    // the lid's row carries no normal flux into the box
    for (int i = 1; i < n - 1; ++i) EXPECT_EQ(m.s.fy[m.at(i, n - 2)], 0.0);
}

// A block moving through a closed box: the block's faces carry its velocity and the walls
// carry none, so through any column that cuts the block the fluid flows back at exactly the
// rate the block sweeps out, and every fluid cell stays divergence-free as the block moves on
// cell by cell.
TEST(SealedMovingObject, FluidFlowsBackAtTheRateTheBlockSweepsOut) {
    Sim m;
    const int nx = 40, ny = 16, rows = 4;
    const double h = 1.0 / (ny - 2), U = 0.5;
    kbtest::setup(m, nx, ny, h, h, U, 0.01);
    m.c.uobj = U;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const bool edge = i == 0 || j == 0 || i == nx - 1 || j == ny - 1;
            const bool block = i >= 8 && i < 12 && j >= 6 && j < 6 + rows;
            m.f.bc_code[m.at(i, j)] = edge    ? kb::CELL_WALL
                                      : block ? kb::CELL_OBJECT
                                              : kb::CELL_FLUID;
        }
    kbtest::start(m);
    auto object = [&](int i, int j) { return m.f.obj_code[m.at(i, j)] == kb::CELL_OBJECT; };
    int first_column = 8, moves = 0;
    double worst_flux = 0, worst_div = 0;
    for (int n = 0; n < 30; ++n) {  // about half a cell a step
        int left = 0;  // the block's west column while this step runs
        while (left < nx && !object(left, 6)) ++left;
        ASSERT_LT(left, nx - 2);
        if (left != first_column) ++moves, first_column = left;
        std::vector<bool> fluid_row(ny);
        for (int j = 1; j < ny - 1; ++j) fluid_row[j] = !object(left, j);
        kbtest::run_steps(m, 1);  // its boundary call may move the block on
        double back = 0;  // fluid flux through the faces east of the block's west column
        for (int j = 1; j < ny - 1; ++j)
            if (fluid_row[j]) back += m.s.fx[m.at(left, j)] * h;
        worst_flux = std::max(worst_flux, std::fabs(back / (-U * rows * h) - 1));
        worst_div = std::max(worst_div, kb::sealed_divergence(m.c, m.f, m.s));
    }
    EXPECT_GE(moves, 10);
    EXPECT_LT(worst_flux, 1e-6);
    EXPECT_LT(worst_div, 1e-7);
    std::printf("moving block: %d moves, return flux within %.1e, divergence %.1e\n", moves,
                worst_flux, worst_div);
}

}  // namespace

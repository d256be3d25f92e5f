/*
 * These tests pin down the pressure step of a flow solver: building the source, relaxing it with
 * sweeps, then correcting the momentum. Each one builds a small Case, allocates Fields for it,
 * writes momentum, density or pressure by hand and checks the results against values worked out in
 * closed form or by a plain reference sweep. pressure_solve leaves its source in prhs, its iterate
 * in p and its residual in eps; project then reads p, so the test that uses both calls them in
 * that order with the same time step. Tests that set itmax to 0 do so to inspect the source with
 * no sweep run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kit.hpp"
#include "solver/operators.hpp"
#include "solver/pressure.hpp"
#include "solver/core_setup.hpp"

namespace {

using namespace kb;

// Grid points sit on both ends of each side, so the spacing divides by one less than the count: 7
// points over 0.6 give 0.1. A count of 1 would divide by zero. The periodic and drhofac members
// are left as Case initialises them, and tests that depend on other values set them afterwards.
Case make_case(int nx, int ny, double lx, double ly) {
    Case c;
    c.nx = nx;
    c.ny = ny;
    c.lx = lx;
    c.ly = ly;
    c.dx = lx / (nx - 1);
    c.dy = ly / (ny - 1);
    c.mode = 0;
    c.opset = 1;
    c.nstages = 1;
    c.prelax = 1.5;
    c.tol = 0;
    c.itmax = 100;
    c.filter = 0;
    c.wait = 0;
    c.p0 = 0;
    return c;
}

using kbtest::at;
using kbtest::max_divergence;

// The sweep written plainly, cell by cell in the documented order.
void reference_sweeps(std::vector<double>& p, const std::vector<double>& r, const Grid& g,
                      int periodic, double w, int nsweeps) {
    const int nx = g.nx, ny = g.ny;
    const double dx2 = g.dx * g.dx, dy2 = g.dy * g.dy;
    // This is the inverse of the diagonal 2/dx2 + 2/dy2 of the five-point Laplacian, so update can
    // multiply by it instead of dividing.
    const double c = dx2 * dy2 / (2.0 * (dx2 + dy2));
    auto P = [&](int i, int j) -> double& { return p[static_cast<std::size_t>(j) * nx + i]; };
    // The neighbour indices are passed in so that the same formula serves interior cells and
    // wrapped edges. It writes in place, so later cells read values already updated in this sweep;
    // changing the order of the loops below changes the result.
    auto update = [&](int i, int j, int iw, int ie, int js, int jn) {
        P(i, j) = (1.0 - w) * P(i, j) +
                  w * c *
                      ((P(iw, j) + P(ie, j)) / dx2 + (P(i, js) + P(i, jn)) / dy2 -
                       r[static_cast<std::size_t>(j) * nx + i]);
    };
    for (int s = 0; s < nsweeps; ++s) {
        for (int j = 1; j < ny - 1; ++j)
            for (int i = 1; i < nx - 1; ++i) update(i, j, i - 1, i + 1, j - 1, j + 1);
        // Codes 1, 3 and 7 wrap in x, while codes 2, 3 and 7 wrap in y. The edges are relaxed
        // after the interior, and no loop reaches the four corners.
        if (periodic != 0 && periodic != 2) {
            // Column 0 takes column nx - 1 as its west neighbour, so the period is nx cells and
            // the two edge columns are distinct points, not copies of each other.
            for (int j = 1; j < ny - 1; ++j) update(0, j, nx - 1, 1, j - 1, j + 1);
            for (int j = 1; j < ny - 1; ++j) update(nx - 1, j, nx - 2, 0, j - 1, j + 1);
        }
        if (periodic != 0 && periodic != 1) {
            for (int i = 1; i < nx - 1; ++i) update(i, 0, i - 1, i + 1, ny - 1, 1);
            for (int i = 1; i < nx - 1; ++i) update(i, ny - 1, i - 1, i + 1, ny - 2, 0);
        }
    }
}

// Gives 0 for an empty vector. A NaN entry does not show in the result, because std::max keeps its
// first argument when the comparison is false.
double max_abs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

TEST(SorSweeps, MatchPlainGaussSeidelForEveryPeriodicCode) {
    // Odd and even row lengths exercise the paired update and its single-cell tail.
    for (auto [nx, ny] : {std::pair{9, 7}, std::pair{12, 6}, std::pair{3, 3}}) {
        // 0 is bounded, 1 and 2 wrap one direction each, and 3 and 7 both take the path that wraps
        // both.
        for (int periodic : {0, 1, 2, 3, 7}) {
            SCOPED_TRACE(testing::Message() << nx << "x" << ny << " periodic " << periodic);
            const Grid g{nx, ny, 0.1, 0.07};
            const std::size_t n = static_cast<std::size_t>(nx) * ny;
            std::vector<double> p(n), r(n);
            for (std::size_t k = 0; k < n; ++k) {
                p[k] = std::sin(1.3 * k) + 0.2;  // nonzero everywhere, corners included
                r[k] = 50.0 * std::cos(0.7 * k * k);
            }
            std::vector<double> expect = p;
            reference_sweeps(expect, r, g, periodic, 1.7, 25);
            sor_sweeps(p.data(), r.data(), g, periodic, 1.7, 25);
            // The tolerance scales with the largest expected value, since rounding in 25
            // over-relaxed sweeps grows with the size of the solution.
            const double scale = max_abs(expect);
            for (std::size_t k = 0; k < n; ++k)
                EXPECT_NEAR(p[k], expect[k], 1e-13 * scale) << "cell " << k;
            // cells the sweep must not touch are bitwise unchanged
            const int i_last = nx - 1, j_last = ny - 1;
            // The starting formula is evaluated again rather than saved, so exact equality holds
            // only if the corners were never written.
            for (int k : {0, i_last, j_last * nx, j_last * nx + i_last})
                EXPECT_EQ(p[k], std::sin(1.3 * k) + 0.2);
        }
    }
}

TEST(PressureSolve, ZeroSourceGivesZeroPressureAndResidualAfterOneBlock) {
    Case c = make_case(10, 8, 1.0, 0.7);
    Fields f = kbtest::allocated(c);
    std::fill(f.p.begin(), f.p.end(), 4.0);  // a previous stage's pressure is discarded
    std::fill(f.pcorr.begin(), f.pcorr.end(), -3.0);
    pressure_solve(c, f, 0.01);
    EXPECT_EQ(max_abs(f.p), 0.0);
    EXPECT_EQ(max_abs(f.pcorr), 0.0);
    // A solve that runs no block reports 1, so an exact 0 also shows that at least one block was
    // run and measured.
    EXPECT_EQ(f.eps, 0.0);
}

// A source that ten-sweep blocks cannot settle, so the block count shows in the result.
void fill_divergent_momentum(const Case& c, Fields& f) {
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            f.rhou[at(c, i, j)] = std::sin(0.9 * i) * (1.0 + 0.1 * j);
            f.rhov[at(c, i, j)] = std::cos(0.4 * j + 0.3 * i);
        }
}

TEST(PressureSolve, RunsItmaxOverTenBlocksOfTenSweeps) {
    struct Row {
        int itmax, sweeps;
    };
    // Integer division gives the block count: itmax 25 yields 2 blocks and 20 sweeps, and the
    // remaining 5 are dropped. With itmax 5 no block runs at all.
    for (Row row : {Row{5, 0}, Row{10, 10}, Row{25, 20}, Row{39, 30}}) {
        SCOPED_TRACE(testing::Message() << "itmax " << row.itmax);
        Case c = make_case(24, 20, 1.0, 0.8);
        c.itmax = row.itmax;
        c.tol = 0;
        Fields f = kbtest::allocated(c);
        fill_divergent_momentum(c, f);
        const PressureReport rep = pressure_solve(c, f, 0.01);
        EXPECT_EQ(rep.sweeps, row.sweeps);
        EXPECT_EQ(rep.residual, f.eps);
        EXPECT_FALSE(rep.converged);  // tol 0 is out of reach
        EXPECT_EQ(rep.misses, 1);

        const std::size_t n = f.size();
        // The replay starts from zero because the solve does too, and it reuses the source left in
        // prhs. Stopping ten sweeps short gives the iterate from before the last block, which is
        // needed to recompute the residual.
        std::vector<double> before(n, 0.0), after(n, 0.0);
        if (row.sweeps > 0) {
            sor_sweeps(before.data(), f.prhs.data(), c.grid(), c.periodic, c.prelax,
                       row.sweeps - 10);
            after = before;
            sor_sweeps(after.data(), f.prhs.data(), c.grid(), c.periodic, c.prelax, 10);
        }
        // Exact equality works because running the sweeps in blocks performs the same operations
        // in the same order as one longer run.
        EXPECT_EQ(f.p, after);
        if (row.sweeps == 0) {
            // With no block to measure, the residual stays at 1, so a skipped solve cannot be
            // mistaken for a converged one.
            EXPECT_EQ(f.eps, 1.0);
            continue;
        }
        double r = 0;
        for (int j = 1; j < c.ny - 1; ++j)
            for (int i = 1; i < c.nx - 1; ++i)
                r = std::max(r, std::fabs(after[at(c, i, j)] - before[at(c, i, j)]));
        EXPECT_GT(r, 0.0);
        // The residual is the largest interior change over the last block divided by its ten
        // sweeps, a mean change per sweep.
        EXPECT_DOUBLE_EQ(f.eps, r / 10.0);
        // pcorr holds the last iterate on the interior only
        EXPECT_EQ(f.pcorr[at(c, 5, 5)], after[at(c, 5, 5)]);
        EXPECT_EQ(f.pcorr[at(c, 0, 5)], 0.0);
    }
}

TEST(PressureSolve, StopsAtTheFirstBlockWithinTenTimesTol) {
    Case c = make_case(24, 20, 1.0, 0.8);
    c.itmax = 1000;
    Fields f = kbtest::allocated(c);
    fill_divergent_momentum(c, f);
    c.tol = 1e-6;
    pressure_solve(c, f, 0.01);
    // Multiplying eps by 10 recovers the change over the whole block, which is the quantity
    // compared with ten times tol.
    EXPECT_LE(f.eps * 10.0, 10.0 * c.tol);
    EXPECT_GT(f.eps * 10.0, 0.0);
    // the ring of a bounded domain stays at zero throughout
    for (int i = 0; i < c.nx; ++i) {
        EXPECT_EQ(f.p[at(c, i, 0)], 0.0);
        EXPECT_EQ(f.p[at(c, i, c.ny - 1)], 0.0);
    }
    for (int j = 0; j < c.ny; ++j) {
        EXPECT_EQ(f.p[at(c, 0, j)], 0.0);
        EXPECT_EQ(f.p[at(c, c.nx - 1, j)], 0.0);
    }
}

TEST(PressureSolve, ADivergedIterateShowsAsNanResidual) {
    Case c = make_case(12, 10, 1.0, 0.8);
    Fields f = kbtest::allocated(c);
    fill_divergent_momentum(c, f);
    // One NaN in the momentum reaches the source and then the iterate. A plain running std::max
    // would drop it and report a finite number, so the residual has to let NaN through explicitly.
    f.rhou[at(c, 6, 5)] = NAN;
    pressure_solve(c, f, 0.01);
    EXPECT_TRUE(std::isnan(f.eps));
}

TEST(PressureSolveDeathTest, AHookThatPumpsEndsTheProgramWhenTheWindowCloses) {
    // In this style the child process runs the test again from its start, so the script is written
    // before the statement and found under the same path.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string script = testing::TempDir() + "kb_pressure_close.txt";
    std::ofstream(script) << "0 close\n";
    // The exit codes tell the outcomes apart: 1 is the expected exit from inside the hook, 2 means
    // the script did not load, and 0 means the solve returned normally.
    EXPECT_EXIT(
        {
            kit_use_headless(true);
            kit_init();
            std::string err;
            if (kit_load_input_script(script.c_str(), &err) != 0) std::exit(2);
            Case c = make_case(12, 10, 1.0, 0.8);
            Fields f = kbtest::allocated(c);
            pressure_solve(c, f, 0.01, {[](void*) { pump_or_exit(); }, nullptr});
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
    std::remove(script.c_str());
}

TEST(PressureSolve, HookRunsBeforeEveryBlockUntilConvergence) {
    struct Row {
        int itmax;
        double tol;
        int calls;
    };
    // A huge tolerance converges after the first block; itmax counts whole blocks of ten.
    const Row rows[] = {{0, 0.0, 0}, {9, 0.0, 0}, {10, 0.0, 1}, {39, 0.0, 3}, {50, 1e30, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "itmax " << r.itmax << " tol " << r.tol);
        Case c = make_case(12, 10, 1.0, 0.8);
        c.itmax = r.itmax;
        c.tol = r.tol;
        Fields f = kbtest::allocated(c);
        fill_divergent_momentum(c, f);
        int calls = 0;
        // The lambda captures nothing and reaches the counter through the context pointer, so
        // calls has to outlive the solve.
        pressure_solve(c, f, 0.01, {[](void* n) { ++*static_cast<int*>(n); }, &calls});
        EXPECT_EQ(calls, r.calls);
    }
}

TEST(PressureSolve, DensityChangeSourceAndHistoryShift) {
    const double dts = 0.1, drhofac = 0.5;
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Case c = make_case(7, 7, 0.6, 0.6);
        c.mode = mode;
        c.drhofac = drhofac;
        // A strength of 1 replaces each interior value by its nine-cell mean, which makes the
        // expected source easy to state.
        c.filter = 1.0;  // the source is box-smoothed at full strength
        c.itmax = 0;
        Fields f = kbtest::allocated(c);
        std::fill(f.rho_hist2.begin(), f.rho_hist2.end(), 1.0);
        std::fill(f.rho_hist1.begin(), f.rho_hist1.end(), 2.0);
        std::fill(f.rho_hist0.begin(), f.rho_hist0.end(), 3.0);
        std::fill(f.rho.begin(), f.rho.end(), 2.0);
        f.rho[at(c, 3, 3)] = 11.0;
        pressure_solve(c, f, dts);

        // The two older levels move in every mode, but the newest takes the current density only
        // when mode is not 0. The shift covers the ring as well, as the check at (0,0) shows.
        EXPECT_EQ(f.rho_hist2[at(c, 3, 3)], 2.0);
        EXPECT_EQ(f.rho_hist1[at(c, 3, 3)], 3.0);
        EXPECT_EQ(f.rho_hist0[at(c, 3, 3)], mode == 0 ? 3.0 : 11.0);
        EXPECT_EQ(f.rho_hist0[at(c, 0, 0)], mode == 0 ? 3.0 : 2.0);
        // a spike of drhofac*9/(2 dts^2) spread evenly over its 3x3 block
        const double spread = mode == 0 ? 0.0 : drhofac / (2.0 * dts * dts);
        for (int j = 2; j <= 4; ++j)
            for (int i = 2; i <= 4; ++i) EXPECT_NEAR(f.prhs[at(c, i, j)], spread, 1e-9);
        EXPECT_NEAR(f.prhs[at(c, 1, 1)], 0.0, 1e-12);
        EXPECT_EQ(f.eps, 1.0);
    }
}

TEST(PressureSolve, SourceUsesTheOperatorPairOfTheOpset) {
    // x^3: the second-order difference adds dx^2, the fourth-order one is exact.
    for (int opset : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "opset " << opset);
        Case c = make_case(11, 9, 1.0, 0.8);
        c.opset = opset;
        c.itmax = 0;
        Fields f = kbtest::allocated(c);
        for (int j = 0; j < c.ny; ++j)
            for (int i = 0; i < c.nx; ++i) f.rhou[at(c, i, j)] = std::pow(i * c.dx, 3);
        pressure_solve(c, f, 0.5);
        const double x = 5 * c.dx;
        const double extra = opset == 2 ? 0.0 : c.dx * c.dx;
        // At x = 0.5 with dx = 0.1, opsets 1 and 3 give (0.75 + 0.01) / 0.5 = 1.52, while opset 2
        // gives 1.50. The y momentum is zero and adds nothing.
        EXPECT_NEAR(f.prhs[at(c, 5, 4)], (3 * x * x + extra) / 0.5, 1e-12);
    }
}

TEST(SmoothBox, NineCellMeanBlendedInteriorOnly) {
    const Grid g{7, 7, 1, 1};
    std::vector<double> q(49, 0.0), work(49);
    q[24] = 9.0;  // centre (3,3)
    q[3] = 9.0;   // bottom edge (3,0): never smoothed itself
    smooth_box(q.data(), 0.5, g, work.data());
    // The mean must come from unsmoothed values. If the cells were overwritten in place, the
    // centre would also pick up the 0.5 already stored at (2,2) and its mean would exceed 1.
    EXPECT_DOUBLE_EQ(q[24], 0.5 * 9.0 + 0.5 * 1.0);
    EXPECT_DOUBLE_EQ(q[16], 0.5 * 1.0);  // (2,2) sees the centre
    EXPECT_DOUBLE_EQ(q[10], 0.5 * 1.0);  // (3,1) sees the edge spike
    EXPECT_DOUBLE_EQ(q[8], 0.0);         // (1,1) sees neither
    EXPECT_EQ(q[3], 9.0);
    EXPECT_EQ(q[0], 0.0);
}

TEST(Project, RingReferenceAndInflowEdgesInOrder) {
    Case c = make_case(8, 8, 0.7, 0.7);
    c.p0 = 1e5;
    Fields f = kbtest::allocated(c);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) f.p[at(c, i, j)] = i + 10.0 * j;
    f.p[at(c, 6, 0)] = -1.0;
    f.p[at(c, 5, 0)] = -7.0;
    f.bc_code[at(c, 5, 0)] = CELL_WALL;  // lower than the fluid ring, but not the reference
    for (int j = 0; j <= 2; ++j) f.bc_code[at(c, 0, j)] = CELL_INFLOW1;
    f.bc_code[at(c, 1, 0)] = CELL_INFLOW2;
    f.bc_code[at(c, 7, 3)] = CELL_INFLOW3;
    f.bc_code[at(c, 2, 7)] = CELL_INFLOW1;
    f.bc_code[at(c, 4, 4)] = CELL_INFLOW1;  // inside: no edge treatment
    project(c, f, 0.1);

    // pmin = -1 at (6,0). Left edge rows 0-2, then right (7,3), then bottom columns 0-1
    // (the corner column overwrites what the left edge set), then top (2,7).
    std::vector<double> expect(64);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) expect[at(c, i, j)] = i + 10.0 * j + 1.0;
    expect[at(c, 6, 0)] = 0.0;
    expect[at(c, 5, 0)] = -6.0;
    // An inflow edge cell sets itself and the next three cells inward to the mean of the fourth
    // and fifth cells from that edge. In row 0 these hold 4 and 5 after the shift, giving 4.5.
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 3; ++i) expect[at(c, i, j)] = 10.0 * j + 4.5;
    for (int i = 4; i <= 7; ++i) expect[at(c, i, 3)] = 34.5;
    // Column 0 holds 31 and 41 in rows 3 and 4, so the mean is 36. This replaces the 4.5 from the
    // left edge, and running the edges in another order would leave a different corner.
    for (int j = 0; j <= 3; ++j) expect[at(c, 0, j)] = 36.0;
    for (int j = 0; j <= 3; ++j) expect[at(c, 1, j)] = 37.0;
    for (int j = 4; j <= 7; ++j) expect[at(c, 2, j)] = 38.0;

    double fluid_ring_min = 1e300;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            if (i != 0 && j != 0 && i != 7 && j != 7) continue;  // ring only: smoothing skips it
            const std::size_t k = at(c, i, j);
            EXPECT_DOUBLE_EQ(f.pcorr[k], expect[k]) << "cell " << i << "," << j;
            EXPECT_EQ(f.p[k], f.pcorr[k] + c.p0);
            if (f.bc_code[k] == CELL_FLUID) fluid_ring_min = std::min(fluid_ring_min, f.pcorr[k]);
        }
    EXPECT_EQ(fluid_ring_min, 0.0);
}

TEST(Project, ClosedDomainLowersEveryPressureBy1e10) {
    Case c = make_case(6, 6, 0.5, 0.5);
    Fields f = kbtest::allocated(c);
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i)
            if (i == 0 || j == 0 || i == 5 || j == 5) f.bc_code[at(c, i, j)] = CELL_WALL;
    // An inflow cell does not count as fluid when the reference is sought, so this ring offers no
    // candidate and the starting value of 1e10 is what gets subtracted. The pressure is uniform,
    // so the edge treatment and the gradient change nothing.
    f.bc_code[at(c, 0, 3)] = CELL_INFLOW1;
    std::fill(f.p.begin(), f.p.end(), 3.0);
    std::fill(f.rhou.begin(), f.rhou.end(), 0.25);
    project(c, f, 0.1);
    for (std::size_t k = 0; k < f.size(); ++k) {
        EXPECT_EQ(f.pcorr[k], 3.0 - 1e10);
        EXPECT_EQ(f.rhou[k], 0.25);
        EXPECT_EQ(f.rhov[k], 0.0);
    }
}

TEST(Project, GridsTooNarrowForTheInflowStencilAreLeftAlone) {
    Case c = make_case(4, 4, 0.3, 0.3);
    Fields f = kbtest::allocated(c);
    // The inflow mean needs a fifth cell in from the edge, and a row of 4 has none. The only fluid
    // ring cell is (3,3) with pressure 15, so (0,0) becomes 0 - 15 = -15 with no averaging
    // applied.
    std::fill(f.bc_code.begin(), f.bc_code.end(), CELL_INFLOW1);
    f.bc_code[at(c, 3, 3)] = CELL_FLUID;
    for (std::size_t k = 0; k < f.size(); ++k) f.p[k] = static_cast<double>(k);
    project(c, f, 0.1);
    EXPECT_EQ(f.pcorr[at(c, 0, 0)], -15.0);
    EXPECT_EQ(f.pcorr[at(c, 3, 3)], 0.0);
}

TEST(Project, CorrectsWithTheSecondOrderGradientOfTheSmoothedPressure) {
    // p = x^3: box smoothing at 0.75 gives x^3 + 1.5 x dx^2; its second-order x difference is
    // 3x^2 + 2.5 dx^2 (the fourth-order one would drop the dx^2 from the difference).
    Case c = make_case(12, 8, 1.1, 0.7);
    // Opset 2 builds the source with the fourth-order difference, so this choice shows that the
    // correction keeps the second-order one regardless.
    c.opset = 2;
    Fields f = kbtest::allocated(c);
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) f.p[at(c, i, j)] = std::pow(i * c.dx, 3);
    const double dts = 0.5;
    project(c, f, dts);
    for (int j = 1; j < c.ny - 1; ++j)
        for (int i = 2; i < c.nx - 2; ++i) {
            if (j == 1 || j == c.ny - 2) continue;  // next to the unsmoothed ring
            const double x = i * c.dx;
            // For x = 0.5 and dx = 0.1 the gradient is 0.75 + 0.025 = 0.775, so the momentum,
            // starting from zero, becomes -0.3875.
            EXPECT_NEAR(f.rhou[at(c, i, j)], -dts * (3 * x * x + 2.5 * c.dx * c.dx), 1e-12);
            EXPECT_NEAR(f.rhov[at(c, i, j)], 0.0, 1e-12);
        }
}

TEST(Project, RemovesMostOfTheDivergence) {
    struct Row {
        int periodic, margin;
        double factor;  // largest allowed ratio after / before
    };
    // Away from the edges (and from the four corner cells, which a fully periodic iteration
    // never updates) the box smoothing of p and the wide-versus-compact stencils leave ~1 %.
    for (Row row : {Row{3, 3, 0.02}, Row{0, 3, 0.02}}) {
        SCOPED_TRACE(testing::Message() << "periodic " << row.periodic);
        Case c = make_case(48, 48, 1.0, 1.0);
        c.periodic = row.periodic;
        c.itmax = 4000;
        c.tol = 1e-12;
        c.prelax = 1.85;
        Fields f = kbtest::allocated(c);
        // The wave length is nx * dx, not the side length, because a wrapped row steps from column
        // nx - 1 to column 0 over one more spacing. Using the side length would put a kink at the
        // seam.
        const double L = c.nx * c.dx, k = 2.0 * M_PI / L;
        for (int j = 0; j < c.ny; ++j)
            for (int i = 0; i < c.nx; ++i) {
                const double x = i * c.dx, y = j * c.dx;
                // a divergent part plus a divergence-free swirl
                f.rhou[at(c, i, j)] = std::sin(k * x) * std::cos(k * y) + std::sin(2 * k * y);
                f.rhov[at(c, i, j)] = 0.5 * std::sin(k * y) + std::cos(2 * k * x);
            }
        const double before = max_divergence(c, f, row.margin);
        const double dts = 0.01;
        // The source is the divergence over dts and the correction multiplies the gradient by dts,
        // so both calls need the same value for the step to cancel.
        pressure_solve(c, f, dts);
        project(c, f, dts);
        const double after = max_divergence(c, f, row.margin);
        RecordProperty("ratio_periodic_" + std::to_string(row.periodic),
                       std::to_string(after / before));
        EXPECT_LT(after, row.factor * before);
    }
}

}  // namespace

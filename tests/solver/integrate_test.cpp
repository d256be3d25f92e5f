/*
 * Checks the numerical kernels that advance and smooth the fields: the Runge-Kutta stage update,
 * the plain and wall-aware filters, and the end-of-step routine that picks fields and filter by
 * mode. Small wrappers pass vectors to the pointer-based kernels, which change the field in place
 * and leave intermediate results in caller-owned arrays. Stage tests keep one store across calls,
 * since later stages need what stage 1 saved. Filter tests use hand-worked values first and then a
 * literal reference filter, compared bit for bit; the last test applies the same wrappers to a
 * snapshot to predict the end-of-step result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core_setup.hpp"
#include "solver/integrate.hpp"

namespace {

using kbtest::at;
using kbtest::field;
using Vec = std::vector<double>;

// ---- rk_stage ---------------------------------------------------------------------------

struct Store {
    // Field, stage store and right-hand side for one update. All three need the same length, as
    // only the size of q is passed on.
    Vec q, S, R;
};

// The store starts at -7, so a scheme that used it before stage 1 had filled it would give plainly
// wrong values.
Store store(double q0, double r) { return Store{Vec(3, q0), Vec(3, -7.0), Vec(3, r)}; }

void stage(Store& s, int st, int nstages, double dt) {
    kb::rk_stage(st, nstages, dt, s.q.data(), s.S.data(), s.R.data(), s.q.size());
}

// The gains are cumulative. For three stages q goes from 1 to 1.1667, 1.375 and 1.5; for two
// stages it goes to 1.25 and 1.5, and repeating stage 2 stays at 1.5.
TEST(RkStage, ConstantRightHandSideGainsPerStage) {
    const double dt = 0.25, r = 2.0, q0 = 1.0;  // dt * R = 0.5
    struct Case {
        int nstages;
        std::vector<int> stages;
        std::vector<double> gains;  // q - q0 after each call, in units of dt * R
    };
    const Case cases[] = {
        {1, {1, 1}, {1.0, 2.0}},                     // the low-speed loop's second call adds again
        {1, {3, 9}, {1.0, 2.0}},                     // one stage: every stage value updates
        {2, {1, 2}, {0.5, 1.0}},
        {2, {1, 2, 2}, {0.5, 1.0, 1.0}},             // stage 2 rebuilds q from the store
        {2, {0, 3}, {0.0, 0.0}},                     // outside 1..2: nothing
        {3, {1, 2, 3}, {1.0 / 3.0, 0.75, 1.0}},      // 1/3 + 5/12 + 1/4
        {3, {0, 4, -1}, {0.0, 0.0, 0.0}},
        {0, {1, 2}, {0.0, 0.0}},                     // no such scheme: nothing
        {4, {1, 2}, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("nstages " + std::to_string(c.nstages));
        // Each row gets a fresh store, but the calls within a row share it, because later stages
        // depend on earlier ones.
        Store s = store(q0, r);
        for (std::size_t k = 0; k < c.stages.size(); ++k) {
            stage(s, c.stages[k], c.nstages, dt);
            for (double q : s.q) EXPECT_NEAR(q, q0 + c.gains[k] * dt * r, 1e-15) << "call " << k;
        }
    }
}

TEST(RkStage, OutOfRangeStageTouchesNeitherFieldNorStore) {
    for (int nstages : {2, 3}) {
        Store s = store(1.0, 2.0);
        // A valid first stage fills the store with real data, so a later unwanted write to it can
        // be seen.
        stage(s, 1, nstages, 0.1);
        const Store before = s;
        stage(s, nstages + 1, nstages, 0.1);
        stage(s, 0, nstages, 0.1);
        EXPECT_EQ(s.q, before.q);
        EXPECT_EQ(s.S, before.S);
    }
}

// Stage 2 starts from the value saved by stage 1, not from the current q. The result is 1 + 0.25 *
// 2 = 1.5, and the 100 written in between leaves no trace.
TEST(RkStage, TwoStageSecondCallReplacesChangesMadeBetween) {
    Store s = store(1.0, 2.0);
    stage(s, 1, 2, 0.25);
    for (double& q : s.q) q = 100.0;  // e.g. a projection between the two stage-2 calls
    stage(s, 2, 2, 0.25);
    for (double q : s.q) EXPECT_DOUBLE_EQ(q, 1.5);
}

// For lambda = -10, z is -1 and the factors are 0, 1/2 and 1/3 for one, two and three stages. This
// checks the stage weights together, which a constant right-hand side cannot do.
TEST(RkStage, LinearDecayFollowsTheSchemesTaylorPolynomial) {
    // dq/dt = lambda q with R re-evaluated every stage: one step multiplies q by the
    // scheme's stability polynomial in z = lambda dt.
    const double dt = 0.1;
    const Vec lambdas = {-1.0, -3.0, 2.0, -10.0};
    for (int nstages : {1, 2, 3}) {
        SCOPED_TRACE(nstages);
        Vec q(lambdas.size(), 1.0), S(q.size(), 0.0), R(q.size());
        for (int st = 1; st <= nstages; ++st) {
            // R must be rebuilt from the current q before each stage; with an R kept from the
            // first stage the z * z terms would be missing.
            for (std::size_t k = 0; k < q.size(); ++k) R[k] = lambdas[k] * q[k];
            kb::rk_stage(st, nstages, dt, q.data(), S.data(), R.data(), q.size());
        }
        for (std::size_t k = 0; k < q.size(); ++k) {
            const double z = lambdas[k] * dt;
            double expect = 1.0 + z;
            if (nstages >= 2) expect += z * z / 2.0;
            if (nstages >= 3) expect += z * z * z / 6.0;
            EXPECT_NEAR(q[k], expect, 1e-14) << "lambda " << lambdas[k];
        }
    }
}

// ---- filters ----------------------------------------------------------------------------

struct Scratch {
    // Work arrays of the filters: after a call w1 holds the x pass and w2 the y pass with its
    // corner values, which some tests read. The -5 filling makes a cell the kernel failed to write
    // stand out.
    Vec w1, w2;
    explicit Scratch(std::size_t n) : w1(n, -5.0), w2(n, -5.0) {}
};

void plain(Vec& q, double sigma, const kb::Grid& g, int periodic, Scratch& s) {
    kb::filter_field(q.data(), sigma, g, periodic, s.w1.data(), s.w2.data());
}

void walls(Vec& q, double sigma, const kb::Grid& g, int periodic, const Vec& bc, Scratch& s) {
    kb::filter_field_walls(q.data(), sigma, g, periodic, bc.data(), s.w1.data(), s.w2.data());
}

// The x pass turns 16 into 4, 8, 4 and the y pass leaves 4 at the centre, 2 beside it and 1 on the
// diagonals, which still sum to 16. The spike sits far enough inside that no edge rule applies.
TEST(Filter, SpikeSpreadsAsOneTwoOneSquared) {
    const kb::Grid g{7, 6, 1.0, 1.0};
    Vec q(42, 0.0);
    q[at(7, 3, 2)] = 16.0;
    Scratch s(q.size());
    plain(q, 1.0, g, 0, s);
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 7; ++i) {
            const int di = std::abs(i - 3), dj = std::abs(j - 2);
            const double expect = di > 1 || dj > 1 ? 0.0 : 16.0 / ((1 << di) * (1 << dj)) / 4.0;
            EXPECT_DOUBLE_EQ(q[at(7, i, j)], expect) << i << "," << j;
        }
}

// With wrapping, the x pass halves the edge value 16 to 8 and the y pass to 4, while the opposite
// edge gets 4 and then 2. Without it the x pass skips the edge column, leaving 16 for the y pass
// to halve. Column 1 gets 2 either way.
TEST(Filter, EdgeColumnSmoothsAcrossTheWrapOnlyForItsPeriodicCodes) {
    // Filters wrap x only for codes 1 and 3 (and y only for 2 and 3), unlike the operators.
    const kb::Grid g{6, 5, 1.0, 1.0};
    for (int periodic : {0, 1, 2, 3, 4, -1}) {
        SCOPED_TRACE(periodic);
        const bool x_wraps = periodic == 1 || periodic == 3;
        Vec q(30, 0.0);
        q[at(6, 0, 2)] = 16.0;
        Scratch s(q.size());
        plain(q, 1.0, g, periodic, s);
        // A bounded edge column is smoothed along y only.
        EXPECT_DOUBLE_EQ(q[at(6, 0, 2)], x_wraps ? 4.0 : 8.0);
        EXPECT_DOUBLE_EQ(q[at(6, 5, 2)], x_wraps ? 2.0 : 0.0);
        EXPECT_DOUBLE_EQ(q[at(6, 1, 2)], 2.0);
    }
}

// The filter weights add up to 1, and so do 1 - sigma and sigma, even for a strength above 1. The
// walls sit inside, in a corner and on an edge, where blending equal values must change nothing.
TEST(Filter, ConstantFieldUnchangedForAnyStrengthAndCode) {
    const kb::Grid g{6, 5, 1.0, 1.0};
    Vec bc(30, 0.0);
    bc[at(6, 2, 2)] = kb::CELL_WALL;
    bc[at(6, 0, 0)] = kb::CELL_WALL;
    bc[at(6, 5, 3)] = kb::CELL_WALL;
    for (int periodic : {0, 1, 2, 3, 4})
        for (double sigma : {0.0, 0.3, 1.0, 1.7}) {
            Vec a(30, 2.5), b(30, 2.5);
            Scratch s(30);
            plain(a, sigma, g, periodic, s);
            walls(b, sigma, g, periodic, bc, s);
            for (std::size_t k = 0; k < 30; ++k) {
                EXPECT_DOUBLE_EQ(a[k], 2.5) << periodic << " " << sigma << " cell " << k;
                EXPECT_DOUBLE_EQ(b[k], 2.5) << periodic << " " << sigma << " cell " << k;
            }
        }
}

TEST(Filter, WallNeighbourPulledTowardsFluidCentre) {
    // Fluid 1, a wall column of 0 at i = 2: the x pass beside the wall.
    const kb::Grid g{6, 5, 1.0, 1.0};
    Vec bc = field(6, 5, [](int i, int) { return i == 2 ? kb::CELL_WALL : kb::CELL_FLUID; });
    Vec q = field(6, 5, [](int i, int) { return i == 2 ? 0.0 : 1.0; });
    Vec q2 = q;
    Scratch sw(30), sp(30);
    walls(q, 1.0, g, 0, bc, sw);
    plain(q2, 1.0, g, 0, sp);
    for (int j = 0; j < 5; ++j) {
        // The wall value 0 counts as 0.01 * 0 + 0.99 * 1 = 0.99, so the sum is 0.99 + 2 * 1 + 1.
        // The plain filter uses the 0 itself and drops to 0.75.
        EXPECT_DOUBLE_EQ(sw.w1[at(6, 3, j)], (3.0 + 0.99) / 4.0);
        EXPECT_DOUBLE_EQ(sw.w1[at(6, 1, j)], (3.0 + 0.99) / 4.0);
        EXPECT_DOUBLE_EQ(sp.w1[at(6, 3, j)], 3.0 / 4.0);
        EXPECT_DOUBLE_EQ(sw.w1[at(6, 2, j)], 0.5);  // a wall centre takes its neighbours as they are
    }
    // Uniform in y, so the interior rows end as the x pass.
    EXPECT_DOUBLE_EQ(q[at(6, 3, 2)], 3.99 / 4.0);
    EXPECT_DOUBLE_EQ(q2[at(6, 3, 2)], 0.75);
}

// Literal five-step filter on full copies, for comparison with the row-wise kernel.
void reference_filter(Vec& q, double sigma, const kb::Grid& g, int periodic, const Vec* bc,
                      Vec& w1, Vec& w2) {
    const int nx = g.nx, ny = g.ny;
    auto I = [nx](int i, int j) { return at(nx, i, j); };
    // A null bc means there are no walls, which turns the same code into the plain filter.
    auto is_wall = [&](std::size_t k) { return bc && (*bc)[k] == 10.0; };
    auto value = [&](const Vec& src, std::size_t c, std::size_t l, std::size_t r) {
        double vl = src[l], vr = src[r];
        // Only a centre that is not a wall replaces its wall neighbours, by 1 percent of their
        // value and 99 percent of its own.
        if (!is_wall(c)) {
            if (is_wall(l)) vl = 0.01 * vl + 0.99 * src[c];
            if (is_wall(r)) vr = 0.01 * vr + 0.99 * src[c];
        }
        return (vl + 2.0 * src[c] + vr) / 4.0;
    };
    // Starting from copies lets the edge cells skipped below keep their input value.
    w1 = q;
    w2 = q;
    const bool wx = periodic == 1 || periodic == 3, wy = periodic == 2 || periodic == 3;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            if ((i == 0 || i == nx - 1) && !wx) continue;
            // Adding nx - 1 instead of subtracting 1 keeps the index from going negative; only the
            // wrapped edge columns are affected by the remainder.
            w1[I(i, j)] = value(q, I(i, j), I((i + nx - 1) % nx, j), I((i + 1) % nx, j));
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            if ((j == 0 || j == ny - 1) && !wy) continue;
            // Reads w1, so the x pass must be complete before this one starts.
            w2[I(i, j)] = value(w1, I(i, j), I(i, (j + ny - 1) % ny), I(i, (j + 1) % ny));
        }
    // Corners are replaced whatever the periodic code, by the mean of their two neighbours in the
    // unfiltered q. The indices need at least two cells each way.
    w2[I(0, 0)] = (q[I(1, 0)] + q[I(0, 1)]) / 2.0;
    w2[I(nx - 1, 0)] = (q[I(nx - 2, 0)] + q[I(nx - 1, 1)]) / 2.0;
    w2[I(0, ny - 1)] = (q[I(1, ny - 1)] + q[I(0, ny - 2)]) / 2.0;
    w2[I(nx - 1, ny - 1)] = (q[I(nx - 2, ny - 1)] + q[I(nx - 1, ny - 2)]) / 2.0;
    // The blend comes last because the corner values above still read the original q.
    for (std::size_t k = 0; k < q.size(); ++k) q[k] = (1.0 - sigma) * q[k] + sigma * w2[k];
}

TEST(Filter, MatchesLiteralFiveStepFilterBitForBit) {
    // A fixed seed repeats the same data on every run with a given standard library.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> val(-2.0, 3.0);
    struct Size {
        int nx, ny;
    };
    // In the 2 x 2 grid every cell is a corner; the sizes with a 3 have a single interior row or
    // column.
    for (Size sz : {Size{7, 6}, Size{2, 2}, Size{3, 8}, Size{9, 3}}) {
        const kb::Grid g{sz.nx, sz.ny, 1.0, 1.0};
        const std::size_t n = static_cast<std::size_t>(sz.nx) * sz.ny;
        Vec q0(n), bc(n);
        for (std::size_t k = 0; k < n; ++k) {
            q0[k] = val(gen);
            // About a quarter of the cells are walls. The rest are split between fluid and object,
            // so treating objects as walls would be noticed.
            bc[k] = gen() % 4 == 0 ? kb::CELL_WALL : (gen() % 2 ? kb::CELL_FLUID : kb::CELL_OBJECT);
        }
        for (int periodic : {0, 1, 2, 3, 5})
            for (double sigma : {0.0, 0.4, 1.0})
                for (bool with_walls : {false, true}) {
                    SCOPED_TRACE(std::to_string(sz.nx) + "x" + std::to_string(sz.ny) + " periodic " +
                                 std::to_string(periodic) + " sigma " + std::to_string(sigma) +
                                 (with_walls ? " walls" : " plain"));
                    Vec q = q0, ref = q0, r1, r2;
                    Scratch s(n);
                    if (with_walls)
                        walls(q, sigma, g, periodic, bc, s);
                    else
                        plain(q, sigma, g, periodic, s);
                    reference_filter(ref, sigma, g, periodic, with_walls ? &bc : nullptr, r1, r2);
                    // Exact equality ties the kernel to the order of operations in the reference;
                    // regrouping a sum can change the last bit and fail here.
                    EXPECT_EQ(q, ref);
                    // The work arrays are compared too, so they must hold the complete x and y
                    // passes, not just a few rows.
                    EXPECT_EQ(s.w1, r1);
                    EXPECT_EQ(s.w2, r2);
                    // At zero strength the passes still run and fill the work arrays, but the
                    // field must come back unchanged.
                    if (sigma == 0.0) {
                        EXPECT_EQ(q, q0);
                    }
                }
    }
}

// The corner formula would reach index -1 with a single row or column. One cell differs from the
// others, so where there is more than one cell, smoothing would be visible.
TEST(Filter, GridsBelowTwoCellsAreLeftAlone) {
    for (auto [nx, ny] : {std::pair{1, 4}, std::pair{4, 1}, std::pair{1, 1}}) {
        Vec q(static_cast<std::size_t>(nx) * ny, 3.0), bc(q.size(), 10.0);
        q[0] = 1.0;
        const Vec before = q;
        Scratch s(q.size());
        plain(q, 1.0, kb::Grid{nx, ny, 1.0, 1.0}, 3, s);
        walls(q, 1.0, kb::Grid{nx, ny, 1.0, 1.0}, 3, bc, s);
        EXPECT_EQ(q, before);
    }
}

// ---- end-of-step filtering --------------------------------------------------------------

TEST(FilterStep, FiltersTheFieldsOfTheModeWithTheRightFilter) {
    // filtered lists the arrays that must change, as pointers to members of Fields; wall_aware
    // tells which filter must have been used on them.
    struct Row {
        int mode, scalar_on, filter_plain;
        std::vector<kb::Field kb::Fields::*> filtered;
        bool wall_aware;
    };
    using F = kb::Fields;
    // Mode 3 adds p and rhox, and rhoz only when scalar_on is set. It alone uses the wall-aware
    // filter, unless filter_plain is set. Mode 4 filters nothing.
    const Row rows[] = {
        {0, 0, 0, {&F::rho, &F::rhou, &F::rhov}, false},
        {1, 1, 0, {&F::rho, &F::rhou, &F::rhov, &F::rhoz, &F::rhox}, false},
        {2, 1, 1, {&F::rho, &F::rhou, &F::rhov, &F::rhoz, &F::rhox}, false},
        {3, 0, 0, {&F::rho, &F::rhou, &F::rhov, &F::p, &F::rhox}, true},
        {3, 1, 0, {&F::rho, &F::rhou, &F::rhov, &F::p, &F::rhox, &F::rhoz}, true},
        {3, 1, 1, {&F::rho, &F::rhou, &F::rhov, &F::p, &F::rhox, &F::rhoz}, false},
        {4, 1, 0, {}, false},
    };
    // T and omega are in no row's list, so they must always come back untouched.
    const std::vector<kb::Field F::*> all = {&F::rho, &F::rhou, &F::rhov, &F::p,
                                             &F::rhoz, &F::rhox, &F::T, &F::omega};
    for (const Row& row : rows) {
        SCOPED_TRACE("mode " + std::to_string(row.mode) + " scalar_on " +
                     std::to_string(row.scalar_on) + " plain " + std::to_string(row.filter_plain));
        kb::Case c = kbtest::small_case(6, 5);
        c.mode = row.mode;
        c.scalar_on = row.scalar_on;
        c.filter_plain = row.filter_plain;
        c.filter = 0.6;
        kb::Fields f = kbtest::allocated(c);
        // Without a wall cell both filters would give the same result and the choice between them
        // could not be tested.
        f.bc_code[at(6, 3, 2)] = kb::CELL_WALL;
        for (std::size_t m = 0; m < all.size(); ++m)
            f.*all[m] = field(6, 5, [m](int i, int j) { return double((i * 7 + j * 3 + m) % 5); });
        const kb::Fields before = f;
        kb::filter_step(c, f);
        for (std::size_t m = 0; m < all.size(); ++m) {
            SCOPED_TRACE("field " + std::to_string(m));
            kb::Field expect = before.*all[m];
            if (std::find(row.filtered.begin(), row.filtered.end(), all[m]) != row.filtered.end()) {
                Scratch s(expect.size());
                if (row.wall_aware)
                    walls(expect, 0.6, c.grid(), c.periodic, f.bc_code, s);
                else
                    plain(expect, 0.6, c.grid(), c.periodic, s);
                // Guards the test itself: if filtering left the pattern as it was, a field that
                // was skipped could not be told from one that was filtered.
                ASSERT_NE(expect, before.*all[m]);
            }
            EXPECT_EQ(f.*all[m], expect);
        }
    }
}

}  // namespace

/*
 * Checks how a run is prepared before its first time step: where moving objects stand at the start
 * step, which state the cells of fresh fields get, and how waves are laid over the velocity. The
 * tests build a small case, set code maps or momenta by hand, call a solver routine and compare
 * the arrays it changed in place. Expected values are worked out by hand or come from plain
 * reference code, step_objects for the motion and expect_passes for the waves. The scripted random
 * source keeps its queue and its log in globals, so a test must load one and clear the other
 * before the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core_setup.hpp"
#include "solver/init.hpp"

namespace {

using kbtest::at;
using kbtest::field;
using Vec = std::vector<double>;

// Random sources for the perturbation: none expected, and a scripted sequence.
int no_random(int) {
    // ADD_FAILURE marks the test as failed but does not stop it, so a value still has to be
    // returned.
    ADD_FAILURE() << "random source used";
    return 0;
}
// Draws still to be handed out, taken from the front; scripted_max logs the bound asked for in
// each draw.
std::vector<int> scripted;
std::vector<int> scripted_max;
int next_scripted(int max) {
    scripted_max.push_back(max);
    const int v = scripted.empty() ? 0 : scripted.front();
    // An exhausted script keeps returning 0 instead of failing, so a surplus draw shows up only as
    // an extra entry in scripted_max.
    if (!scripted.empty()) scripted.erase(scripted.begin());
    return v;
}

// ---- object placement at the start step -------------------------------------------------

// One step of object travel, written cell by cell as the time loop does it.
void step_objects(const kb::Case& c, Vec& obj, double& sx, double& sy) {
    const int nx = c.nx, ny = c.ny;
    auto move = [&](int di, int dj) {
        // Moving into an empty map keeps a cell from being moved twice in one sweep. It also drops
        // every code other than CELL_OBJECT, so the walls of the starting map vanish at the first
        // move.
        Vec next(obj.size(), 0.0);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                if (obj[at(nx, i, j)] != kb::CELL_OBJECT) continue;
                int ti = i + di, tj = j + dj;
                if (ti < 0 || ti >= nx || tj < 0 || tj >= ny) {
                    // Without wrapping, an object cell that leaves the grid is lost for good.
                    if (c.objwrap != 1) continue;
                    // The size is added first because % keeps the sign of a negative operand: with
                    // nx = 8, -1 becomes 7 and 8 becomes 0.
                    ti = (ti + nx) % nx;
                    tj = (tj + ny) % ny;
                }
                next[at(nx, ti, tj)] = kb::CELL_OBJECT;
            }
        obj = next;
    };
    // The remainders hold distance without sign; the direction comes from the sign of the velocity
    // when a move is made.
    sx += std::fabs(c.uobj) * c.dt;
    sy += std::fabs(c.vobj) * c.dt;
    // At most one column is crossed per step, however fast the object is. With uobj = -2.5, dt = 1
    // and dx = 0.9, the first step adds 2.5, takes off 0.9 and carries 1.6 into the next.
    if (sx >= c.dx) {
        sx -= c.dx;
        move(c.uobj > 0 ? 1 : -1, 0);
    }
    // The y move works on the map the x move has just replaced, so a step that is due in both
    // directions shifts the object diagonally.
    if (sy >= c.dy) {
        sy -= c.dy;
        move(0, c.vobj > 0 ? 1 : -1);
    }
}

// bc_code copy with walls and a three-cell object.
Vec object_map(int nx, int ny, std::initializer_list<std::pair<int, int>> cells) {
    // Walls fill column 0 and row 0. The listed cells are written afterwards, so an object may
    // replace a wall.
    Vec m = field(nx, ny, [](int i, int j) { return i == 0 || j == 0 ? kb::CELL_WALL : kb::CELL_FLUID; });
    for (auto [i, j] : cells) m[at(nx, i, j)] = kb::CELL_OBJECT;
    return m;
}

std::vector<std::pair<int, int>> object_cells(const kb::Fields& f) {
    std::vector<std::pair<int, int>> r;
    // Cells are listed row by row, by j and then i; expected lists must use the same order.
    for (int j = 0; j < f.ny; ++j)
        for (int i = 0; i < f.nx; ++i)
            if (f.obj_code[at(f.nx, i, j)] == kb::CELL_OBJECT) r.emplace_back(i, j);
    return r;
}

// With 1.0 added per step and dx = 2.5, the remainder runs 1, 2, 3 -> 0.5, 1.5, 2.5 -> 0. The last
// sum equals dx exactly, so this also pins that reaching dx counts as a move. These numbers are
// exact in binary, which allows the exact comparisons.
TEST(ShiftObjectsToStart, RestartAtStepFourMovesTwoColumns) {
    // uobj * dt = 0.4 dx: moves on the third and fifth of five additions.
    kb::Case c = kbtest::small_case(8, 5, 2.5, 2.5);
    c.uobj = 2.0;
    c.dt = 0.5;
    // Steps 0 to 4 are replayed, which makes five additions.
    c.nstart = 4;
    kb::Fields f = kbtest::allocated(c);
    f.obj_code = object_map(8, 5, {{2, 1}, {2, 2}, {3, 2}});
    kb::shift_objects_to_start(c, f);
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(object_cells(f), (P{{4, 1}, {4, 2}, {5, 2}}));
    EXPECT_EQ(f.objshift_x, 0.0);
    EXPECT_EQ(f.objshift_y, 0.0);
    // Once moved, the map holds only object cells.
    for (double v : f.obj_code) EXPECT_TRUE(v == 0.0 || v == kb::CELL_OBJECT);
}

// The distances 1.0 and 0.5 both stay below the spacing of 2.5. As no move is made, the map must
// keep its wall codes too, and the x remainder is positive although uobj is negative.
TEST(ShiftObjectsToStart, NoMoveKeepsTheMapAndAccumulates) {
    kb::Case c = kbtest::small_case(8, 5, 2.5, 2.5);
    c.uobj = -2.0;
    c.vobj = 1.0;
    c.dt = 0.5;
    kb::Fields f = kbtest::allocated(c);
    f.obj_code = object_map(8, 5, {{2, 1}});
    const Vec before = f.obj_code;
    kb::shift_objects_to_start(c, f);  // fresh start: one addition
    EXPECT_EQ(f.obj_code, before);
    EXPECT_EQ(f.objshift_x, 1.0);
    EXPECT_EQ(f.objshift_y, 0.5);

    c.uobj = c.vobj = 0.0;  // a still object never moves, however late the restart
    c.nstart = 1000;
    // Cleared because the first call left 1.0 and 0.5 behind, and the routine adds to what it
    // finds.
    f.objshift_x = f.objshift_y = 0.0;
    kb::shift_objects_to_start(c, f);
    EXPECT_EQ(f.obj_code, before);
    EXPECT_EQ(f.objshift_x, 0.0);
}

TEST(ShiftObjectsToStart, EdgeCellsWrapOrDrop) {
    struct Row {
        double uobj, vobj;
        int objwrap;
        std::pair<int, int> from;
        std::vector<std::pair<int, int>> to;
    };
    const Row rows[] = {
        {3.0, 0.0, 0, {7, 2}, {}},          // last column moving right: gone
        {3.0, 0.0, 1, {7, 2}, {{0, 2}}},    // ... or back in the first column
        {-3.0, 0.0, 1, {0, 3}, {{7, 3}}},
        {0.0, -3.0, 1, {4, 0}, {{4, 4}}},
        {0.0, 3.0, 0, {4, 4}, {}},
        {3.0, 3.0, 1, {7, 4}, {{0, 0}}},    // corner: both directions wrap
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.uobj) + " " + std::to_string(r.vobj) + " wrap " +
                     std::to_string(r.objwrap));
        kb::Case c = kbtest::small_case(8, 5, 1.0, 1.0);
        c.uobj = r.uobj;
        c.vobj = r.vobj;
        c.objwrap = r.objwrap;
        c.dt = 0.5;  // 1.5 cells per step: exactly one move in each moving direction
        kb::Fields f = kbtest::allocated(c);
        // The second object cell, (3, 2), is well inside the grid and must move in every row, even
        // where the edge cell is dropped.
        f.obj_code = object_map(8, 5, {r.from, {3, 2}});
        kb::shift_objects_to_start(c, f);
        std::vector<std::pair<int, int>> expect = r.to;
        const int di = r.uobj > 0 ? 1 : r.uobj < 0 ? -1 : 0, dj = r.vobj > 0 ? 1 : r.vobj < 0 ? -1 : 0;
        expect.emplace_back(3 + di, 2 + dj);
        // Puts the list in the row-by-row order of object_cells. In the corner row the result is
        // (0, 0) followed by (4, 3).
        std::sort(expect.begin(), expect.end(), [](auto a, auto b) {
            return std::pair(a.second, a.first) < std::pair(b.second, b.first);
        });
        EXPECT_EQ(object_cells(f), expect);
    }
}

// Remainders are compared exactly, so the routine has to round as the repeated additions and
// subtractions do. For 0.1 added 251 times, one multiplication could end on a different last bit.
TEST(ShiftObjectsToStart, SameMapAndRemaindersAsRepeatingTheStepMotion) {
    struct Row {
        double uobj, vobj, dt;
        int objwrap, nstart;
    };
    const Row rows[] = {
        {1.0, 0.3, 0.37, 0, 11},  {1.0, 0.3, 0.37, 1, 11},   {-2.5, 0.0, 1.0, 1, 9},
        {-2.5, 0.7, 1.0, 0, 9},   {0.4, -1.3, 1.0, 1, 40},   {3.0, 3.0, 1.0, 0, 30},
        {0.1, 0.1, 0.1, 1, 250},  {-7.0, 0.2, 1.0, 1, 17},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.uobj) + " " + std::to_string(r.vobj) + " nstart " +
                     std::to_string(r.nstart) + " wrap " + std::to_string(r.objwrap));
        kb::Case c = kbtest::small_case(9, 6, 0.9, 1.1);
        c.uobj = r.uobj;
        c.vobj = r.vobj;
        c.dt = r.dt;
        c.objwrap = r.objwrap;
        c.nstart = r.nstart;
        kb::Fields f = kbtest::allocated(c);
        // (8, 3) lies in the last column and (4, 5) in the last row, so edge handling starts with
        // the first moves to the right or up.
        f.obj_code = object_map(9, 6, {{1, 1}, {2, 1}, {8, 3}, {4, 5}, {4, 4}});
        // A remainder that is already there must be carried on, not reset.
        f.objshift_x = 0.3;
        Vec ref = f.obj_code;
        double sx = f.objshift_x, sy = f.objshift_y;
        // The bound is inclusive: a start at step n has n + 1 motions behind it, as in the single
        // addition of a fresh start.
        for (int s = 0; s <= r.nstart; ++s) step_objects(c, ref, sx, sy);
        kb::shift_objects_to_start(c, f);
        EXPECT_EQ(f.obj_code, ref);
        EXPECT_EQ(f.objshift_x, sx);
        EXPECT_EQ(f.objshift_y, sy);
    }
}

// ---- fresh-start fields -----------------------------------------------------------------

kb::Case region_case(int nx, int ny) {
    // Background and regions differ in density, velocity, temperature and scalar, so a cell
    // painted with the wrong state shows up.
    kb::Case c = kbtest::small_case(nx, ny, 0.1, 0.1);
    c.rho0 = 1.0, c.u0 = 0.5, c.v0 = -0.25, c.temp0 = 300, c.scalar0 = 0.1, c.p0 = 1000;
    c.rho1 = 2.0, c.u1 = 4.0, c.v1 = 1.0, c.temp1 = 600, c.scalar1 = 0.75;
    c.rho2 = 0.5, c.u2 = -2.0, c.v2 = 3.0, c.temp2 = 900, c.scalar2 = 0.25;
    c.rho3 = 1.5, c.u3 = 1.0, c.v3 = -1.0, c.temp3 = 450, c.scalar3 = 0.5;
    return c;
}

// Expected cell values in stored form: momenta and rhoz are products with the density. Region 1
// has rho = 2, u = 4 and scalar 0.75, giving rhou = 8 and rhoz = 1.5.
struct State {
    double rho, rhou, rhov, T, rhox, rhoz;
};

void expect_state(const kb::Case& c, const kb::Fields& f, int i, int j, const State& s) {
    SCOPED_TRACE("cell " + std::to_string(i) + "," + std::to_string(j));
    const std::size_t k = at(f.nx, i, j);
    EXPECT_DOUBLE_EQ(f.rho[k], s.rho);
    EXPECT_DOUBLE_EQ(f.rhou[k], s.rhou);
    EXPECT_DOUBLE_EQ(f.rhov[k], s.rhov);
    EXPECT_DOUBLE_EQ(f.T[k], s.T);
    EXPECT_DOUBLE_EQ(f.rhox[k], s.rhox);
    EXPECT_DOUBLE_EQ(f.rhoz[k], s.rhoz);
    // Pressure is the same p0 in every region, and the pressure correction and vorticity start at
    // zero.
    EXPECT_DOUBLE_EQ(f.p[k], c.p0);
    EXPECT_EQ(f.pcorr[k], 0.0);
    EXPECT_EQ(f.omega[k], 0.0);
}

// Blocks of codes; cells two away from a block edge keep the painted value through the
// strength-1 smoothing.
void paint(kb::Field& codes, int nx, int i0, int i1, int j0, int j1, double code) {
    // Both ends of the i and j ranges are included, and a later block overwrites an earlier one.
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) codes[at(nx, i, j)] = code;
}

// The two images carry different blocks, so each pass shows which one was read. With ic_loaded = 0
// only the region 1 block of bc_code counts; with 1 that block is ignored and ic_code supplies
// regions 2 and 3.
TEST(InitFields, PaintsRegionsFromTheConditionImageOrElseTheBoundaryImage) {
    for (int ic_loaded : {0, 1}) {
        SCOPED_TRACE("ic_loaded " + std::to_string(ic_loaded));
        kb::Case c = region_case(16, 12);
        c.mode = 1;
        kb::Fields f = kbtest::allocated(c);
        paint(f.bc_code, 16, 1, 5, 1, 5, kb::CELL_INFLOW1);
        paint(f.ic_code, 16, 8, 12, 1, 5, kb::CELL_INFLOW2);
        paint(f.ic_code, 16, 8, 12, 6, 10, kb::CELL_INFLOW3);
        paint(f.ic_code, 16, 1, 5, 6, 10, kb::CELL_WALL);  // not a region: background
        kb::init_fields(c, f, ic_loaded, no_random);

        // In State order the fifth value is rhox: it equals the density in the background and in
        // regions 1 and 2, but is 0 in region 3.
        const State bg{1.0, 0.5, -0.25, 300, 1.0, 0.1};
        const State r1{2.0, 8.0, 2.0, 600, 2.0, 1.5};
        const State r2{0.5, -1.0, 1.5, 900, 0.5, 0.125};
        const State r3{1.5, 1.5, -1.5, 450, 0.0, 0.75};
        expect_state(c, f, 3, 3, ic_loaded ? bg : r1);
        expect_state(c, f, 10, 3, ic_loaded ? r2 : bg);
        expect_state(c, f, 10, 8, ic_loaded ? r3 : bg);
        expect_state(c, f, 3, 8, bg);
        // The density memory is smoothed like the density itself.
        EXPECT_EQ(f.rhs_rho, f.rho);
    }
}

// A 1-2-1 pass over a step from b to a gives (b + 2b + a) / 4 on the b side and (b + 2a + a) / 4
// on the a side. For the density, 2 to 1, that is 1.75 at i = 5 and 1.25 at i = 6.
TEST(InitFields, StraightRegionBoundaryShowsQuarterAndThreeQuarterSteps) {
    kb::Case c = region_case(12, 8);
    kb::Fields f = kbtest::allocated(c);
    paint(f.bc_code, 12, 0, 5, 0, 7, kb::CELL_INFLOW1);  // region 1 left of i = 6
    kb::init_fields(c, f, 0, no_random);
    auto profile = [&](const kb::Field& q, double a, double b) {
        for (int j = 1; j < 7; ++j) {
            EXPECT_DOUBLE_EQ(q[at(12, 4, j)], b);
            EXPECT_DOUBLE_EQ(q[at(12, 5, j)], a + 3.0 * (b - a) / 4.0);
            EXPECT_DOUBLE_EQ(q[at(12, 6, j)], a + (b - a) / 4.0);
            EXPECT_DOUBLE_EQ(q[at(12, 7, j)], a);
        }
    };
    profile(f.rho, 1.0, 2.0);
    // Shows that the product is smoothed, not the velocity: at i = 5 rhou is 0.5 + 3 * 7.5 / 4 =
    // 6.125, while smoothed density times smoothed velocity would be 1.75 * 3.125 = 5.47.
    profile(f.rhou, 0.5, 8.0);
    profile(f.T, 300.0, 600.0);
    profile(f.rhoz, 0.1, 1.5);
}

// With rho3 = 0 the background density 1.0 must also enter the products, so rhou = 1.0 * 1.0 and
// rhoz = 1.0 * 0.5. Otherwise the region would start with no mass or momentum.
TEST(InitFields, RegionThreeWithoutItsOwnDensityTakesTheBackgroundDensity) {
    kb::Case c = region_case(12, 10);
    c.rho3 = 0.0;  // derived only in the premixed mode
    kb::Fields f = kbtest::allocated(c);
    paint(f.ic_code, 12, 2, 8, 2, 7, kb::CELL_INFLOW3);
    kb::init_fields(c, f, 1, no_random);
    expect_state(c, f, 5, 4, State{1.0, 1.0, -1.0, 450, 0.0, 0.5});
    for (double r : f.rho) EXPECT_GT(r, 0.0);
}

// In mode 3 rhox holds the total energy, p0 / (gamma - 1) plus the kinetic part: 250000 in the
// resting background and 250100 in region 1.
TEST(InitFields, CompressibleEnergyFromPressureAndMomentumSmoothedTwice) {
    kb::Case c = region_case(14, 8);
    c.mode = 3;
    c.gamma = 1.4;
    c.p0 = 1.0e5;
    c.u0 = c.v0 = 0.0;
    c.rho1 = 2.0, c.u1 = 6.0, c.v1 = 8.0;  // kinetic energy 0.5 * 2 * 100 = 100
    kb::Fields f = kbtest::allocated(c);
    paint(f.bc_code, 14, 0, 6, 0, 7, kb::CELL_INFLOW1);
    kb::init_fields(c, f, 0, no_random);
    const double a = 1.0e5 / 0.4, b = a + 100.0;
    // Two 1-2-1 passes across the step at i = 7: weights 1 4 6 4 1 / 16 (rows clear of the
    // bounded edges, whose unsmoothed values reach two rows in by the second pass).
    for (int j = 2; j < 6; ++j) {
        // The five-cell stencil of i = 4 ends at i = 6, still inside the region. At i = 5 only the
        // outermost weight, 1, falls outside, leaving 15/16; at i = 6 the weights 4 and 1 do,
        // leaving 11/16.
        EXPECT_DOUBLE_EQ(f.rhox[at(14, 4, j)], b);
        EXPECT_DOUBLE_EQ(f.rhox[at(14, 5, j)], a + 15.0 * (b - a) / 16.0);
        EXPECT_DOUBLE_EQ(f.rhox[at(14, 6, j)], a + 11.0 * (b - a) / 16.0);
        EXPECT_DOUBLE_EQ(f.rhox[at(14, 7, j)], a + 5.0 * (b - a) / 16.0);
        EXPECT_DOUBLE_EQ(f.rhox[at(14, 8, j)], a + 1.0 * (b - a) / 16.0);
        // From i = 9 on the stencil starts at i = 7 or later and no longer sees the region.
        EXPECT_DOUBLE_EQ(f.rhox[at(14, 9, j)], a);
    }
}

TEST(InitFields, PerturbsBeforeSmoothingWhenAsked) {
    kb::Case c = region_case(12, 10);
    c.ptype = 2;
    c.pamp = 0.1;
    c.pwave = 8.0;
    kb::Fields f = kbtest::allocated(c);
    kb::init_fields(c, f, 0, no_random);
    // The case itself is modified: the passes at 8, 4 and 2 leave the halved wave number 1 behind.
    EXPECT_EQ(c.pwave, 1.0);
    bool varied = false;
    // No region is painted, so rhou would be a uniform 1.0 * 0.5 without the waves.
    for (double v : f.rhou) varied = varied || std::fabs(v - 0.5) > 1e-6;
    EXPECT_TRUE(varied);
}

// ---- velocity perturbation --------------------------------------------------------------

kb::Case wave_case() {
    // dx and dy differ as well, so phases computed from physical distance instead of cell indices
    // would not match.
    kb::Case c = kbtest::small_case(9, 6, 0.2, 0.3);  // not square: both phases use nx - 1
    c.pamp = 0.2;
    return c;
}

kb::Fields wave_fields(const kb::Case& c) {
    kb::Fields f = kbtest::allocated(c);
    // The density varies in both directions, so a wave scaled with anything but the local density
    // is caught. The momenta start nonzero to show that waves are added to them, not written over
    // them.
    f.rho = field(c.nx, c.ny, [](int i, int j) { return 1.0 + 0.1 * i + 0.05 * j; });
    f.rhou = field(c.nx, c.ny, [](int i, int) { return 0.3 * i; });
    f.rhov = field(c.nx, c.ny, [](int, int j) { return -0.2 * j; });
    return f;
}

// Expected fields after passes at the listed wave numbers with amplitudes (ax, ay).
void expect_passes(const kb::Case& c, const kb::Fields& before, const kb::Fields& after,
                   const std::vector<double>& waves, double ax, double ay) {
    const double two_pi = 2.0 * std::numbers::pi;
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            const std::size_t k = at(c.nx, i, j);
            // The passes do not build on each other: each adds its own wave, scaled with the
            // unchanged density.
            double u = before.rhou[k], v = before.rhov[k];
            for (double w : waves) {
                const double tx = two_pi * i * w / (c.nx - 1), ty = two_pi * j * w / (c.nx - 1);
                u += before.rho[k] * ax * std::sin(tx) * std::cos(ty);
                // With equal amplitudes the minus sign makes the added velocity free of divergence
                // in index units: the x derivative of sin(tx) cos(ty) cancels the y derivative of
                // -cos(tx) sin(ty).
                v -= before.rho[k] * ay * std::cos(tx) * std::sin(ty);
            }
            EXPECT_NEAR(after.rhou[k], u, 1e-12) << i << "," << j;
            EXPECT_NEAR(after.rhov[k], v, 1e-12) << i << "," << j;
        }
}

// Type 2 makes a pass, halves the wave number and goes on while it is above 1. Starting from 3 it
// passes at 3 and 1.5 and stops at 0.75; starting from 1 it still makes one pass. Type 1 makes a
// single pass and leaves the number alone, and types outside 1 to 3 do nothing.
TEST(PerturbVelocity, PassesAndFinalWaveNumberPerType) {
    struct Row {
        int ptype;
        double pwave;
        std::vector<double> passes;
        double final_pwave;
    };
    const Row rows[] = {
        {1, 8.0, {8.0}, 8.0},
        {2, 8.0, {8.0, 4.0, 2.0}, 1.0},
        {2, 1.0, {1.0}, 0.5},
        {2, 3.0, {3.0, 1.5}, 0.75},
        {0, 8.0, {}, 8.0},
        {4, 8.0, {}, 8.0},
        {-1, 8.0, {}, 8.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("ptype " + std::to_string(r.ptype) + " pwave " + std::to_string(r.pwave));
        kb::Case c = wave_case();
        c.ptype = r.ptype;
        c.pwave = r.pwave;
        kb::Fields f = wave_fields(c);
        const kb::Fields before = f;
        kb::perturb_velocity(c, f, no_random);
        EXPECT_EQ(c.pwave, r.final_pwave);
        expect_passes(c, before, f, r.passes, c.pamp, c.pamp);
    }
}

// A draw r gives the amplitude (r - 50) / 100 * pamp, the first draw for x and the second for y.
// Draws 75 and 10 with pamp = 0.2 give 0.05 and -0.08.
TEST(PerturbVelocity, RandomAmplitudesAreHundredthsAroundZero) {
    struct Row {
        int r1, r2;
        double ax, ay;  // in units of pamp
    };
    const Row rows[] = {{0, 100, -0.5, 0.5}, {50, 50, 0.0, 0.0}, {75, 10, 0.25, -0.4},
                        {100, 0, 0.5, -0.5}};
    kb::Case c = wave_case();
    c.ptype = 3;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "draws " << r.r1 << ", " << r.r2);
        kb::Fields f = wave_fields(c);
        const kb::Fields before = f;
        // Reset for each row, because the call before halved it.
        c.pwave = 1.0;  // one pass
        scripted = {r.r1, r.r2};
        scripted_max.clear();
        kb::perturb_velocity(c, f, next_scripted);
        EXPECT_EQ(c.pwave, 0.5);
        // Comparing the whole log checks the number of draws as well as their bound.
        EXPECT_EQ(scripted_max, (std::vector<int>{100, 100}));
        // sin(theta_x) = 1 at i = 2 with cos(theta_y) = 1 at j = 0, and the other way round.
        const std::size_t ku = at(9, 2, 0), kv = at(9, 0, 2);
        // Dividing the change by the local density recovers the amplitude where the wave peaks;
        // the y component needs its sign turned back.
        const double ax = (f.rhou[ku] - before.rhou[ku]) / before.rho[ku];
        const double ay = -(f.rhov[kv] - before.rhov[kv]) / before.rho[kv];
        EXPECT_NEAR(ax, r.ax * c.pamp, 1e-12);
        EXPECT_NEAR(ay, r.ay * c.pamp, 1e-12);
        // The amplitudes measured at two cells must then explain the whole field.
        expect_passes(c, before, f, {1.0}, ax, ay);
    }
}

// Half of infinity is infinity, so a loop that only waits for the number to fall to 1 would never
// end; the main check is that the call returns. The momenta are not compared, since the sine of
// infinity is NaN.
TEST(PerturbVelocity, InfiniteWaveNumberEndsAfterOnePass) {
    kb::Case c = wave_case();
    c.ptype = 2;
    c.pwave = std::numeric_limits<double>::infinity();
    kb::Fields f = wave_fields(c);
    kb::perturb_velocity(c, f, no_random);
    EXPECT_TRUE(std::isinf(c.pwave));
}

}  // namespace

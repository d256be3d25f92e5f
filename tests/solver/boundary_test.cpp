/*
 * Checks apply_boundary_conditions on small grids by comparing cells with values worked out by
 * hand. A test builds a Box, marks cells in bc_code or obj_code, overwrites the values it depends
 * on, calls run and reads the fields back. Several expectations hang on the order within one run:
 * left and right edges come before bottom and top, walls are finished after the edges, and scalar
 * sources follow the object's density. Since run changes the fields in place, starting values must
 * be saved first.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "solver/boundary.hpp"
#include "core/fields.hpp"

namespace kb {
namespace {

// A small case whose fields hold distinct values in every cell, so that any wrong
// neighbour or wrong order shows in the result.
struct Box {
    Case c;
    Fields f;

    explicit Box(int mode, int nx = 8, int ny = 8) {
        c.mode = mode;
        c.nx = nx;
        c.ny = ny;
        // With dx = dt = 0.1 a velocity of 1 crosses exactly one cell per step, which the object
        // motion tests rely on.
        c.dx = c.dy = 0.1;
        c.dt = 0.1;
        c.p0 = 1000;
        c.gamma = 1.4;
        // EXPECT rather than ASSERT, because a failing ASSERT returns from the function, which
        // does not compile in a constructor.
        EXPECT_TRUE(allocate_fields(f, nx, ny, 0, 0));
        for (std::size_t k = 0; k < f.size(); ++k) {
            const double d = static_cast<double>(k);
            // Values are linear in the index, so a symmetric three-point average along a row or
            // column gives back the middle one. rhoz and rhox stay between 0 and rho, so clipping
            // leaves untouched cells alone. Tests below need both properties, so keep them when
            // changing these numbers.
            f.rho[k] = 2.0 + 0.001 * d;
            f.rhou[k] = 0.1 + 0.01 * d;
            f.rhov[k] = -0.2 + 0.02 * d;
            f.p[k] = 1000 + d;
            f.rhoz[k] = 0.5 + 0.003 * d;
            f.rhox[k] = 1.0 + 0.002 * d;
            f.T[k] = 300 + d;
        }
    }
    // x runs fastest: in the default 8 x 8 grid (7,4) is index 7 + 4 * 8 = 39. Row j = 0 is the
    // bottom edge.
    std::size_t k(int i, int j) const { return static_cast<std::size_t>(i + j * f.nx); }
    double& at(Field& q, int i, int j) { return q[k(i, j)]; }
    void code(int i, int j, double v) { f.bc_code[k(i, j)] = v; }
    // Values at the cells (i0, j0), (i0 + di, j0 + dj), ... along one line.
    void line(Field& q, int i0, int j0, int di, int dj, std::initializer_list<double> v) {
        for (double x : v) {
            at(q, i0, j0) = x;
            i0 += di;
            j0 += dj;
        }
    }
    std::vector<double> line_of(Field& q, int i0, int j0, int di, int dj, int n) {
        std::vector<double> out;
        for (int m = 0; m < n; ++m) out.push_back(at(q, i0 + m * di, j0 + m * dj));
        return out;
    }
    // The flag lets moving objects advance. Without it a run still imposes edge, wall and object
    // states.
    void run(bool once_per_step = false) { apply_boundary_conditions(c, f, once_per_step); }
};

void expect_line(const std::vector<double>& got, std::initializer_list<double> want) {
    // Keeps got[m] from running past the end. ASSERT leaves just this helper, so the calling test
    // carries on after a mismatch.
    ASSERT_EQ(got.size(), want.size());
    std::size_t m = 0;
    for (double w : want) {
        EXPECT_NEAR(got[m], w, 1e-12) << "at position " << m;
        ++m;
    }
}

// Along the normal of an inflow cell: E, N1 .. N4 = 5, 1, 7, 2, 10.
// Means n = 1, 2, 3 give N1 = 13/3, N2 = 40/9, N3 = 148/27;
// means n = 3, 2, 1 give N3 = 19/3, N2 = 43/9, N1 = 97/27.
constexpr std::initializer_list<double> kProfile = {5, 1, 7, 2, 10};

// In mode 0 the left edge in region 1 averages from N3 back to N1, while the other three cases go
// from N1 inwards. The edge cell then takes the new pressure of N1, except on the left in region
// 2, where it stays 5.
TEST(InflowMode0, LeftEdgeOrderAndPressureQuirks) {
    struct Row {
        const char* what;
        bool left;
        double code;
        double pE, n1, n2, n3;
    };
    const Row rows[] = {
        {"left, region 1: inside out", true, CELL_INFLOW1, 97.0 / 27, 97.0 / 27, 43.0 / 9,
         19.0 / 3},
        {"left, region 2: own pressure kept", true, CELL_INFLOW2, 5, 13.0 / 3, 40.0 / 9,
         148.0 / 27},
        {"right, region 2", false, CELL_INFLOW2, 13.0 / 3, 13.0 / 3, 40.0 / 9, 148.0 / 27},
        {"right, region 1", false, CELL_INFLOW1, 13.0 / 3, 13.0 / 3, 40.0 / 9, 148.0 / 27},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Box b(0);
        b.c.rho1 = 1.5, b.c.u1 = 2, b.c.v1 = -1;
        b.c.rho2 = 0.5, b.c.u2 = 4, b.c.v2 = 3;
        // di points into the grid, so one profile and one set of expected positions serve both
        // sides.
        const int i0 = r.left ? 0 : 7, di = r.left ? 1 : -1;
        b.code(i0, 4, r.code);
        b.line(b.f.p, i0, 4, di, 0, kProfile);
        b.line(b.f.rho, i0, 4, di, 0, kProfile);  // smoothed with the old density of E
        const double T_before = b.at(b.f.T, i0, 4);
        b.run();
        expect_line(b.line_of(b.f.p, i0, 4, di, 0, 5), {r.pE, r.n1, r.n2, r.n3, 10});
        expect_line(b.line_of(b.f.rho, i0 + di, 4, di, 0, 3), {r.n1, r.n2, r.n3});
        const double rk = r.code == CELL_INFLOW1 ? 1.5 : 0.5;
        EXPECT_EQ(b.at(b.f.rho, i0, 4), rk);
        // Momentum is imposed density times velocity: 1.5 * 2 = 3 in region 1, 0.5 * 4 = 2 in
        // region 2.
        EXPECT_EQ(b.at(b.f.rhou, i0, 4), r.code == CELL_INFLOW1 ? 3.0 : 2.0);
        EXPECT_EQ(b.at(b.f.rhov, i0, 4), r.code == CELL_INFLOW1 ? -1.5 : 1.5);
        EXPECT_EQ(b.at(b.f.rhoz, i0, 4), 0.0);
        EXPECT_EQ(b.at(b.f.T, i0, 4), T_before);
    }
}

// In modes 1 and 2 the state goes in before the smoothing, so density N1 becomes (2 + 1 + 7) / 3 =
// 10/3; the old edge value 9 would give 17/3. Pressure is not part of the imposed state, so its
// averages still start from 5.
TEST(InflowLowSpeed, ImposesStateThenSmoothsOutward) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Box b(mode);
        b.c.rho2 = 2.0, b.c.u2 = 0.5, b.c.v2 = -0.25, b.c.temp2 = 900, b.c.scalar2 = 0.25;
        b.code(4, 7, CELL_INFLOW2);  // top edge, normal points down
        b.line(b.f.p, 4, 7, 0, -1, kProfile);
        b.line(b.f.rho, 4, 7, 0, -1, {9, 1, 7, 2, 10});
        const double rhox_before = b.at(b.f.rhox, 4, 7);
        b.run();
        // Pressure: E untouched by the imposition, then p(E) = smoothed p(N1).
        expect_line(b.line_of(b.f.p, 4, 7, 0, -1, 4), {13.0 / 3, 13.0 / 3, 40.0 / 9, 148.0 / 27});
        // Density: N1 already sees the imposed 2.0 of E.
        expect_line(b.line_of(b.f.rho, 4, 7, 0, -1, 4),
                    {2.0, 10.0 / 3, (10.0 / 3 + 9) / 3, ((10.0 / 3 + 9) / 3 + 12) / 3});
        EXPECT_EQ(b.at(b.f.rhou, 4, 7), 1.0);
        EXPECT_EQ(b.at(b.f.rhov, 4, 7), -0.5);
        EXPECT_EQ(b.at(b.f.rhoz, 4, 7), 0.5);
        EXPECT_EQ(b.at(b.f.T, 4, 7), 900);
        // Mode 1 sets rhox to the imposed density here; mode 2 does not touch it.
        EXPECT_EQ(b.at(b.f.rhox, 4, 7), mode == 1 ? 2.0 : rhox_before);
    }
}

TEST(InflowLowSpeed, RegionThreeOnlyInPremixedMode) {
    Box b(1);
    b.c.rho3 = 0.8, b.c.u3 = 1, b.c.v3 = 2, b.c.temp3 = 1200, b.c.scalar3 = 0.75;
    b.code(7, 3, CELL_INFLOW3);
    b.run();
    EXPECT_EQ(b.at(b.f.rho, 7, 3), 0.8);
    EXPECT_EQ(b.at(b.f.rhou, 7, 3), 0.8);
    EXPECT_EQ(b.at(b.f.rhov, 7, 3), 1.6);
    EXPECT_EQ(b.at(b.f.rhoz, 7, 3), 0.8 * 0.75);
    EXPECT_EQ(b.at(b.f.T, 7, 3), 1200);
    // Region 3 is the one that brings in rhox = 0 in mode 1; regions 1 and 2 set it to their
    // density.
    EXPECT_EQ(b.at(b.f.rhox, 7, 3), 0.0);
    EXPECT_EQ(b.at(b.f.p, 7, 3), b.at(b.f.p, 6, 3));

    // Elsewhere the same cell is ordinary fluid: copied, or left alone when x is periodic.
    for (int mode : {0, 2, 3}) {
        for (int periodic : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " periodic " << periodic);
            Box o(mode);
            o.c.rho3 = 0.8, o.c.temp3 = 1200;
            o.c.periodic = periodic;
            o.code(7, 3, CELL_INFLOW3);
            const double rho_before = o.at(o.f.rho, 7, 3);
            const double rho_inner = o.at(o.f.rho, 6, 3);
            o.run();
            EXPECT_EQ(o.at(o.f.rho, 7, 3), periodic == 0 ? rho_inner : rho_before);
        }
    }
}

TEST(InflowMode3, ImposesEnergyAndSmoothsInsideOut) {
    Box b(3);
    b.c.rho1 = 1.2, b.c.u1 = 30, b.c.v1 = -40;
    // The whole left column gets one state, so the edge pressure filter and the second smoothing
    // at the corners average equal values. That leaves the smoothing along row 4 to be checked by
    // itself.
    for (int j = 0; j < 8; ++j) b.code(0, j, CELL_INFLOW1);
    b.line(b.f.rho, 0, 4, 1, 0, {9, 1, 7, 2, 10});
    b.line(b.f.p, 0, 4, 1, 0, kProfile);
    std::vector<double> T_before = b.line_of(b.f.T, 0, 0, 0, 1, 8);
    b.run();
    // In mode 3 rhox holds the energy p0 / (gamma - 1) + rho * (u^2 + v^2) / 2, here 2500 + 0.6 *
    // 2500 = 4000.
    const double energy = 1000 / 0.4 + 0.5 * 1.2 * (30.0 * 30 + 40.0 * 40);
    for (int j = 0; j < 8; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(b.at(b.f.p, 0, j), 1000);
        EXPECT_NEAR(b.at(b.f.rhox, 0, j), energy, 1e-9);
        EXPECT_EQ(b.at(b.f.rhoz, 0, j), 0.0);
        // the corners smooth the column again, which may move the last bit
        EXPECT_DOUBLE_EQ(b.at(b.f.rho, 0, j), 1.2);
        EXPECT_DOUBLE_EQ(b.at(b.f.rhou, 0, j), 1.2 * 30);
        EXPECT_EQ(b.at(b.f.T, 0, j), T_before[static_cast<std::size_t>(j)]);
    }
    // n = 3, 2, 1: N1 meets the new density of E but the old pressure 5.
    expect_line(b.line_of(b.f.rho, 1, 4, 1, 0, 3), {(1.2 + 1 + 43.0 / 9) / 3, 43.0 / 9, 19.0 / 3});
    expect_line(b.line_of(b.f.p, 1, 4, 1, 0, 3), {97.0 / 27, 43.0 / 9, 19.0 / 3});
}

TEST(InflowMode3, EdgePressureFilterUsesCopyAndSkipsFluidAndCorners) {
    Box b(3);
    b.c.periodic = 3;  // no edge copies: the filter alone acts
    for (int m = 0; m < 8; ++m) {
        b.code(0, m, CELL_WALL);
        b.code(m, 0, CELL_WALL);
        // Squares, because a linear profile would pass through the filter unchanged. Filtering in
        // place would show at m = 2: (1.5 + 8 + 9) / 4 = 4.625 instead of 4.5.
        b.at(b.f.p, 0, m) = m * m;
        b.at(b.f.p, m, 0) = m * m;
        // At m = 0 this puts 0 into the corner (7,0), which the bottom row line replaces with 49
        // at m = 7.
        b.at(b.f.p, 7, m) = m * m;
    }
    b.code(7, 3, CELL_WALL);
    b.code(7, 4, CELL_INFLOW3);  // plain fluid in mode 3, but not code 0
    b.run();
    // (2 m^2 + (m-1)^2 + (m+1)^2) / 4 = m^2 + 1/2 from the unfiltered values.
    for (int m = 1; m < 7; ++m) {
        SCOPED_TRACE(m);
        EXPECT_DOUBLE_EQ(b.at(b.f.p, 0, m), m * m + 0.5);
        EXPECT_DOUBLE_EQ(b.at(b.f.p, m, 0), m * m + 0.5);
    }
    EXPECT_EQ(b.at(b.f.p, 0, 0), 0.0);
    EXPECT_EQ(b.at(b.f.p, 0, 7), 49.0);
    EXPECT_EQ(b.at(b.f.p, 7, 0), 49.0);  // corner keeps its value although it is a wall
    // A cell is filtered according to its own code: rows 3 and 4 go from 9 to 9.5 and from 16 to
    // 16.5, while their uncoded neighbours supply values but stay as they were.
    expect_line(b.line_of(b.f.p, 7, 1, 0, 1, 6), {1, 4, 9.5, 16.5, 25, 36});

    // Columns are filtered before the bottom pass copies (0,1) into the corner.
    Box w(3);
    for (int j = 0; j < 8; ++j) {
        w.code(0, j, CELL_WALL);
        w.at(w.f.p, 1, j) = j * j;
    }
    w.run();
    // Column 0 first copies column 1 and starts 0, 1, 4, so the filter gives (0 + 2 + 4) / 4 =
    // 1.5. A bottom copy made before the filter would have put 1 into the corner.
    EXPECT_DOUBLE_EQ(w.at(w.f.p, 0, 1), 1.5);
    EXPECT_DOUBLE_EQ(w.at(w.f.p, 0, 0), 1.5);
}

// The 5/3 that the left pass leaves in the corner is the starting value of the bottom pass, so
// swapping the passes changes the result. Traced upwards, N1 is (5/3 + 11 + 41) / 3 = 161/9.
TEST(InflowMode1, CornerIsTreatedByBothPasses) {
    Box b(1);
    b.c.rho1 = 1.5, b.c.u1 = 1, b.c.v1 = 2, b.c.temp1 = 700, b.c.scalar1 = 0.5;
    b.code(0, 0, CELL_INFLOW1);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) b.at(b.f.p, i, j) = i * i + 10.0 * j * j;
    b.run();
    // Left pass: p(0,0) = (0 + 1 + 4)/3; the rest of column 0 copies column 1 (1 + 10 j^2).
    // Bottom pass smooths column 0 upwards from the corner, then copies row 1 into row 0.
    const double n1 = (5.0 / 3 + 11 + 41) / 3, n2 = (n1 + 41 + 91) / 3, n3 = (n2 + 91 + 161) / 3;
    expect_line(b.line_of(b.f.p, 0, 0, 0, 1, 4), {n1, n1, n2, n3});
    // The left pass had smoothed this cell to 5/3; the later copy of row 1 replaces it with 1 + 10
    // = 11.
    EXPECT_EQ(b.at(b.f.p, 1, 0), 11.0);
    EXPECT_EQ(b.at(b.f.rho, 0, 0), 1.5);
    EXPECT_EQ(b.at(b.f.rhov, 0, 0), 3.0);
    EXPECT_EQ(b.at(b.f.T, 0, 0), 700);
    EXPECT_EQ(b.at(b.f.rhox, 0, 0), 1.5);
}

TEST(EdgeCopy, DirectionsByPeriodicAndFieldsByMode) {
    struct P {
        int periodic;
        bool lr, bt;
    };
    // Periodic 1 turns off the left and right copies, 2 the bottom and top ones, and 3 both. The
    // out-of-range values 4 and -1 also copy nothing.
    const P table[] = {{0, true, true},   {1, false, true},  {2, true, false},
                       {3, false, false}, {4, false, false}, {-1, false, false}};
    for (int mode = 0; mode <= 3; ++mode) {
        for (const P& p : table) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " periodic " << p.periodic);
            Box b(mode);
            b.c.periodic = p.periodic;
            // In mode 3 the pressure filter acts on this wall too, but linear pressures hide it:
            // after the copy, (1030 + 2 * 1038 + 1046) / 4 = 1038, the copied value itself.
            b.code(7, 4, CELL_WALL);  // walls on an edge are copied like fluid
            Box before = b;
            b.run();
            const bool has_T = mode == 1 || mode == 2, has_x = mode == 1 || mode == 3;
            struct F {
                // A pointer to member lets one loop read the same field from both b and before.
                Field Fields::*q;
                bool listed;
            };
            const F fields[] = {{&Fields::p, true},     {&Fields::rho, true},
                                {&Fields::rhou, true},  {&Fields::rhov, true},
                                {&Fields::rhoz, true},  {&Fields::T, has_T},
                                {&Fields::rhox, has_x}};
            struct Cell {
                int i, j, ni, nj;
                bool dir;
            };
            // None of these is a corner, so a single edge pass decides the value; a corner would
            // be written by two.
            const Cell cells[] = {{0, 3, 1, 3, p.lr}, {7, 4, 6, 4, p.lr},
                                  {3, 0, 3, 1, p.bt}, {4, 7, 4, 6, p.bt}};
            for (const F& fl : fields) {
                for (const Cell& e : cells) {
                    // walls keep zero momentum whatever the edge did
                    if (e.i == 7 && e.j == 4 && (fl.q == &Fields::rhou || fl.q == &Fields::rhov))
                        continue;
                    const double want = fl.listed && e.dir ? (before.f.*fl.q)[before.k(e.ni, e.nj)]
                                                        : (before.f.*fl.q)[before.k(e.i, e.j)];
                    EXPECT_EQ((b.f.*fl.q)[b.k(e.i, e.j)], want)
                        << "cell " << e.i << "," << e.j;
                }
            }
        }
    }
}

// The periodic setting governs the copies, not the inflow: coded cells receive their state on a
// side edge and on the bottom edge even where the copy is off.
TEST(EdgeCopy, InflowImposedWhateverPeriodic) {
    for (int periodic : {1, 2, 3, 7}) {
        SCOPED_TRACE(periodic);
        Box b(2);
        b.c.periodic = periodic;
        b.c.rho1 = 1.25, b.c.temp1 = 500;
        b.code(0, 2, CELL_INFLOW1);
        b.code(5, 0, CELL_INFLOW1);
        b.run();
        EXPECT_EQ(b.at(b.f.rho, 0, 2), 1.25);
        EXPECT_EQ(b.at(b.f.T, 5, 0), 500);
    }
}

// Mode 7 gets no inflow state, edge copy or clipping, yet the wall's momentum is still zeroed.
// Comparing whole fields catches a write to a cell that no single check names.
TEST(UnknownMode, SkipsEdgesAndClippingButKeepsWalls) {
    Box b(7);
    b.code(0, 3, CELL_INFLOW1);
    b.code(4, 4, CELL_WALL);
    b.at(b.f.rhoz, 2, 2) = -1;
    Box before = b;
    b.run();
    EXPECT_EQ(b.f.p, before.f.p);
    EXPECT_EQ(b.f.rho, before.f.rho);
    EXPECT_EQ(b.at(b.f.rhoz, 2, 2), -1);
    EXPECT_EQ(b.at(b.f.rhou, 4, 4), 0.0);
}

TEST(Clipping, TransportedScalarsBoundedByDensityInReactingModes) {
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        Box b(mode);
        b.at(b.f.rho, 3, 3) = 1.5;
        b.at(b.f.rhoz, 3, 3) = -0.5;
        b.at(b.f.rhox, 3, 3) = 2.0;
        b.at(b.f.rhoz, 4, 3) = 9.0;
        b.at(b.f.rhox, 4, 3) = -3.0;
        const double rho43 = b.at(b.f.rho, 4, 3);
        b.run();
        // The allowed range is 0 to the cell's own density. rhox must stay unclipped in mode 3,
        // where it carries energy and can be far larger than the density.
        const bool z = mode == 1 || mode == 2, x = mode == 1;
        EXPECT_EQ(b.at(b.f.rhoz, 3, 3), z ? 0.0 : -0.5);
        EXPECT_EQ(b.at(b.f.rhox, 3, 3), x ? 1.5 : 2.0);
        EXPECT_EQ(b.at(b.f.rhoz, 4, 3), z ? rho43 : 9.0);
        EXPECT_EQ(b.at(b.f.rhox, 4, 3), x ? 0.0 : -3.0);
    }
}

// Object cells in a 2 x 2 block at the right edge, rows 2-3.
Box object_box(double uobj, double vobj, int wrap) {
    Box b(0);
    b.c.uobj = uobj;
    b.c.vobj = vobj;
    b.c.objwrap = wrap;
    for (int j = 2; j <= 3; ++j)
        for (int i = 6; i <= 7; ++i) b.at(b.f.obj_code, i, j) = CELL_OBJECT;
    // A step that moves the object rebuilds the map from object cells alone, so this wall entry
    // vanishes. Runs without motion keep it, which shows whether the map was rewritten.
    b.at(b.f.obj_code, 1, 1) = CELL_WALL;  // a copy of the image codes at set-up
    return b;
}

// Lists object cells as i + 10 * j, row by row, so 27 means column 7 of row 2. It also expects 0
// in the remaining cells, so call it after a move: the wall entry from object_box would fail it
// before.
std::vector<int> object_cells(Box& b) {
    std::vector<int> out;
    for (int j = 0; j < b.f.ny; ++j)
        for (int i = 0; i < b.f.nx; ++i)
            if (b.at(b.f.obj_code, i, j) == CELL_OBJECT) out.push_back(i + 10 * j);
            else EXPECT_EQ(b.at(b.f.obj_code, i, j), 0.0) << i << "," << j;
    return out;
}

TEST(ObjectMotion, RightEdgeWrapsOrDrops) {
    // Column 6 moves to 7 while column 7 leaves the grid, or re-enters at column 0 in the wrapping
    // case below. The pending shift ends as 0.1 - 0.1 = 0.
    Box drop = object_box(1.0, 0, 0);  // uobj * dt = dx
    drop.run(true);
    EXPECT_EQ(object_cells(drop), (std::vector<int>{27, 37}));
    EXPECT_EQ(drop.f.objshift_x, 0.0);

    Box wrap = object_box(1.0, 0, 1);
    wrap.run(true);
    EXPECT_EQ(object_cells(wrap), (std::vector<int>{20, 27, 30, 37}));
    // the moved cells carry the object velocity, the vacated one is left alone
    EXPECT_EQ(wrap.at(wrap.f.rhou, 0, 2), wrap.at(wrap.f.rho, 0, 2) * 1.0);
    EXPECT_EQ(wrap.at(wrap.f.rhov, 0, 2), 0.0);
}

TEST(ObjectMotion, DownwardsAndLeftwardsWithWrap) {
    Box b = object_box(-1.0, -1.0, 1);
    b.run(true);  // one column left, then one row down
    // Columns 6-7 become 5-6 and rows 2-3 become 1-2, so both directions advance within one step.
    EXPECT_EQ(object_cells(b), (std::vector<int>{15, 16, 25, 26}));
    b.run(true);
    b.run(true);  // rows 1-2 -> 0-1 -> wrap: rows 7 and 0
    EXPECT_EQ(object_cells(b), (std::vector<int>{3, 4, 73, 74}));
}

// The pending shift is a distance without sign: leftward motion adds 2.5 dx and the one-cell move
// takes off dx. That leaves 1.5 dx more per step, 4.5 dx after three, while the block has moved
// from columns 6-7 to 3-4.
TEST(ObjectMotion, FastObjectMovesOneCellPerStepAndBuildsBacklog) {
    Box b = object_box(-2.5, 0, 0);  // uobj * dt = 2.5 dx
    for (int s = 1; s <= 3; ++s) {
        b.run(true);
        EXPECT_NEAR(b.f.objshift_x, 1.5 * b.c.dx * s, 1e-12);
    }
    EXPECT_EQ(object_cells(b), (std::vector<int>{23, 24, 33, 34}));
}

// Calls without the flag impose the object's velocity but build up no shift, so extra calls within
// a time step cannot add travel. A zero velocity likewise leaves the map as it was, even with the
// flag set.
TEST(ObjectMotion, StageCallsAndRestingObjectsNeverMove) {
    Box b = object_box(5.0, 5.0, 1);
    for (int s = 0; s < 4; ++s) b.run(false);
    EXPECT_EQ(b.f.objshift_x, 0.0);
    EXPECT_EQ(b.at(b.f.obj_code, 1, 1), CELL_WALL);  // untouched map
    EXPECT_EQ(b.at(b.f.rhou, 6, 2), b.at(b.f.rho, 6, 2) * 5.0);

    Box rest = object_box(0, 0, 1);
    for (int s = 0; s < 3; ++s) rest.run(true);
    EXPECT_EQ(rest.at(rest.f.obj_code, 1, 1), CELL_WALL);
    EXPECT_EQ(rest.at(rest.f.obj_code, 7, 3), CELL_OBJECT);
    EXPECT_EQ(rest.at(rest.f.rhou, 7, 3), 0.0);
    EXPECT_EQ(rest.at(rest.f.rhov, 7, 3), 0.0);
}

// Mode 1 gives solids their own temperature, density and scalar, with walls at rest and objects
// moving at uobj and vobj. Momentum uses the new density: the object's rhov is 0.45 * 2 = 0.9.
TEST(Solids, WallAndObjectTemperatures) {
    Box b(1);
    b.c.tempw = 400, b.c.rhow = 0.9, b.c.scalarw = 0.2;
    b.c.tempobj = 800, b.c.rhoobj = 0.45, b.c.scalarobj = 0.6, b.c.vobj = 2;
    b.code(2, 2, CELL_WALL);
    b.at(b.f.obj_code, 5, 5) = CELL_OBJECT;
    b.run();
    EXPECT_EQ(b.at(b.f.T, 2, 2), 400);
    EXPECT_EQ(b.at(b.f.rho, 2, 2), 0.9);
    EXPECT_EQ(b.at(b.f.rhoz, 2, 2), 0.2 * 0.9);
    EXPECT_EQ(b.at(b.f.rhou, 2, 2), 0.0);
    EXPECT_EQ(b.at(b.f.T, 5, 5), 800);
    EXPECT_EQ(b.at(b.f.rho, 5, 5), 0.45);
    EXPECT_EQ(b.at(b.f.rhoz, 5, 5), 0.6 * 0.45);
    EXPECT_EQ(b.at(b.f.rhou, 5, 5), 0.0);
    EXPECT_EQ(b.at(b.f.rhov, 5, 5), 0.9);

    // Other modes take the density and temperature but leave the scalar alone;
    // without a temperature only the momentum is set.
    for (double tempw : {400.0, 0.0}) {
        SCOPED_TRACE(tempw);
        Box o(3);
        o.c.tempw = tempw, o.c.rhow = 0.9, o.c.scalarw = 0.2;
        o.code(2, 2, CELL_WALL);
        Box before = o;
        o.run();
        EXPECT_EQ(o.at(o.f.rho, 2, 2), tempw > 0 ? 0.9 : before.at(before.f.rho, 2, 2));
        EXPECT_EQ(o.at(o.f.T, 2, 2), tempw > 0 ? 400 : before.at(before.f.T, 2, 2));
        EXPECT_EQ(o.at(o.f.rhoz, 2, 2), before.at(before.f.rhoz, 2, 2));
        EXPECT_EQ(o.at(o.f.rhov, 2, 2), 0.0);
    }
}

// Walls over i, j = 2 .. 8 of an 11 x 11 grid: (5,5) is deep inside, (4,5) sees fluid
// at (1,5) through its second probe, (5,4) at (5,1) through its third.
Box walled(int mode) {
    Box b(mode, 11, 11);
    for (int j = 2; j <= 8; ++j)
        for (int i = 2; i <= 8; ++i) b.code(i, j, CELL_WALL);
    return b;
}

// The first probe that finds fluid decides: rhox becomes the wall cell's density if the fluid's
// rhox / rho is at least 0.5, otherwise 0. When the probes meet nothing but wall, it becomes half
// the density.
TEST(Solids, PremixedPaintingOfSecondScalar) {
    Box b = walled(1);
    b.at(b.f.rhox, 1, 5) = 0.5 * b.at(b.f.rho, 1, 5);  // at the threshold: counts as air
    b.at(b.f.rhox, 5, 1) = 0.49 * b.at(b.f.rho, 5, 1);
    const double rho55 = b.at(b.f.rho, 5, 5), rho45 = b.at(b.f.rho, 4, 5);
    b.run();
    EXPECT_EQ(b.at(b.f.rhox, 5, 5), 0.5 * rho55);
    EXPECT_EQ(b.at(b.f.rhox, 4, 5), rho45);
    EXPECT_EQ(b.at(b.f.rhox, 5, 4), 0.0);

    struct Row {
        double tempw;
        int xi_on;
        bool zeroed;
    };
    // rhoz is cleared when tempw is 0 with xi_on off, or negative with xi_on on. The other two
    // pairs leave it alone.
    for (const Row r : {Row{0, 0, true}, Row{0, 1, false}, Row{-1, 1, true}, Row{-1, 0, false}}) {
        SCOPED_TRACE(testing::Message() << r.tempw << " " << r.xi_on);
        Box w = walled(1);
        w.c.tempw = r.tempw;
        w.c.xi_on = r.xi_on;
        const double z = w.at(w.f.rhoz, 5, 5);
        w.run();
        EXPECT_EQ(w.at(w.f.rhoz, 5, 5), r.zeroed ? 0.0 : z);
    }

    // A heated deep wall: painted from the old density, then given the wall state.
    Box h = walled(1);
    h.c.tempw = 500, h.c.rhow = 0.7, h.c.scalarw = 0.4;
    // Must be read before run replaces the density: rhox keeps half of this old value, while rhoz
    // is 0.4 * 0.7 = 0.28 from the new one.
    const double old = h.at(h.f.rho, 5, 5);
    h.run();
    EXPECT_EQ(h.at(h.f.rhox, 5, 5), 0.5 * old);
    EXPECT_EQ(h.at(h.f.rhoz, 5, 5), 0.4 * 0.7);
}

TEST(Solids, NonPremixedPaintingOfMixtureFraction) {
    for (double factor : {1.0, 0.999}) {
        SCOPED_TRACE(factor);
        Box b(2, 9, 9);
        b.c.Zst = 0.3;
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 6; ++j) b.code(i, j, CELL_OBJECT);
        // (4,4): right probe (6,4) is fluid; (2,4): left probe (0,4) is fluid
        b.at(b.f.rhoz, 6, 4) = factor * b.c.Zst * b.at(b.f.rho, 6, 4);
        b.at(b.f.rhoz, 1, 4) = 0;  // copied onto the edge cell (0,4)
        b.run();
        EXPECT_EQ(b.at(b.f.rhoz, 4, 4), factor == 1.0 ? b.at(b.f.rho, 4, 4) : 0.0);
        // (2,4): the first probe (4,4) is object too, so the left one decides
        EXPECT_EQ(b.at(b.f.rhoz, 2, 4), 0.0);
    }
    Box deep = walled(2);
    deep.run();
    // With no fluid in reach the default is the full density, unlike the half used for rhox in
    // mode 1.
    EXPECT_EQ(deep.at(deep.f.rhoz, 5, 5), deep.at(deep.f.rho, 5, 5));
}

TEST(ScalarSources, SetInEveryMode) {
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        Box b(mode);
        b.c.scalarin = 0.75;
        b.code(3, 5, CELL_SCALAR_SOURCE);
        b.code(4, 5, CELL_SCALAR_SOURCE);
        b.at(b.f.obj_code, 4, 5) = CELL_OBJECT;
        b.c.tempobj = 600, b.c.rhoobj = 0.5;
        b.run();
        EXPECT_EQ(b.at(b.f.rhoz, 3, 5), 0.75 * b.at(b.f.rho, 3, 5));
        // The object's state must come first: 0.75 * 0.5 = 0.375, whereas the starting density
        // 2.044 would give 1.533.
        EXPECT_EQ(b.at(b.f.rhoz, 4, 5), 0.75 * 0.5);  // after the object's density
    }
}

// Inflow smoothing spans five cells, E to N4, which a 4 x 4 grid cannot hold. The edge is skipped
// and the coded cell keeps its density, but the wall still loses its momentum.
TEST(SmallGrid, TooSmallForEdgesStillGetsWalls) {
    Box b(1, 4, 4);
    b.code(0, 1, CELL_INFLOW1);
    b.code(2, 2, CELL_WALL);
    const double rho01 = b.at(b.f.rho, 0, 1);
    b.run(true);
    EXPECT_EQ(b.at(b.f.rho, 0, 1), rho01);
    EXPECT_EQ(b.at(b.f.rhou, 2, 2), 0.0);
}

}  // namespace
}  // namespace kb

/*
 * Checks the drawing layers laid over the field picture by reading single pixels back from a
 * headless surface. A test builds a small case whose values put the expected line, arrow or
 * particle on a pixel that can be worked out by hand, calls one drawing function, then compares
 * colours on and just outside that shape. The particle tests also check the positions and the
 * injection point that update_particles leaves behind, because the next pass starts from them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "view/display.hpp"
#include "view/overlays.hpp"
#include "view_fixture.hpp"

namespace kb {
namespace {

using test::pixels_not;
using test::rgb;
using test::ViewCase;

// Colour code 2 must give this red for outlines and arrows alike. The value is computed during
// static initialisation, so make_colour has to work before a surface is open.
const std::uint16_t kRed = rgb(255, 0, 0);

// Display-row array z(c, r) for draw_isoline.
template <class Fn>
void fill_display(ViewCase& v, Field& a, Fn z) {
    // Rows count from the top of the screen here, while the solver fields reached through
    // ViewCase::at count j from the bottom.
    for (int r = 0; r < v.c.ny; ++r)
        for (int c = 0; c < v.c.nx; ++c) a[static_cast<std::size_t>(r) * v.c.nx + c] = z(c, r);
}

TEST(Isoline, VerticalCrossingRunsThroughCellCentresAtEveryWidth) {
    // z = column: level 1.5 lies halfway between the centres of columns 1 and 2.
    struct Width {
        // reach is how many pixels the line extends to either side of its centre column, so
        // outlinew 5 with reach 2 is a band five pixels wide.
        int outlinew, reach;
    };
    for (const Width w : {Width{1, 0}, Width{4, 1}, Width{5, 2}, Width{7, 3}}) {
        ViewCase v(4, 4, 4);
        v.c.outlinew = w.outlinew;
        v.view.outline_colour = 2;
        fill_display(v, v.view.shown, [](int c, int) { return c; });
        clear_screen();
        draw_isoline(v.c, v.view, v.run, v.f.nx, v.f.ny, v.view.shown.data(), 1.5);
        SCOPED_TRACE("outlinew " + std::to_string(w.outlinew));
        // With 4-pixel cells the centres of columns 1 and 2 lie 6 and 10 pixels into the field, so
        // the level halfway between them falls at 8.
        const int x = v.x0() + 8;
        // The field covers screen rows 2 to 17. Wider lines are checked on a span shortened by
        // reach at both ends, so the shape of the line ends is left open.
        for (int y = 2 + w.reach; y < 2 + 16 - w.reach; ++y)
            for (int d = -w.reach; d <= w.reach; ++d) ASSERT_EQ(surface_pixel(x + d, y), kRed) << d << "," << y;
        EXPECT_NE(surface_pixel(x - w.reach - 1, 10), kRed);
        EXPECT_NE(surface_pixel(x + w.reach + 1, 10), kRed);
    }
}

TEST(Isoline, HorizontalCrossingUsesTheSideEdges) {
    ViewCase v(4, 4, 4);
    v.view.outline_colour = 9;  // unknown code: black
    fill_display(v, v.view.shown, [](int, int r) { return r; });
    // The surface is painted white first because the line is black, which could not be told from a
    // cleared screen.
    draw_box(0, 0, v.run.win_w, v.run.win_h, make_colour(255, 255, 255), 1);
    draw_isoline(v.c, v.view, v.run, v.f.nx, v.f.ny, v.view.shown.data(), 1.5);
    for (int x = v.x0(); x < v.x0() + 16; ++x) EXPECT_EQ(surface_pixel(x, 2 + 8), rgb(0, 0, 0)) << x;
    // The rows directly above and below the line must stay white, which pins it to one pixel of
    // thickness at screen row 10.
    EXPECT_EQ(pixels_not(v.x0(), 2, v.x0() + 16, 2 + 8, rgb(255, 255, 255)), 0);
    EXPECT_EQ(pixels_not(v.x0(), 2 + 9, v.x0() + 16, 2 + 16, rgb(255, 255, 255)), 0);
}

TEST(Isoline, DrawnForTheScalarOnlyInReactingModes) {
    for (int mode = 0; mode <= 3; ++mode) {
        ViewCase v(6, 4, 4);
        v.c.mode = mode;
        v.c.outline = 2;
        v.view.outline_colour = 2;
        v.c.cline = 1.5;
        v.c.Zst = 1.5;
        v.c.dispvar = 0;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 6; ++i) {
                // With a density of 2 the scalar is rhoz / rho = i, so level 1.5 crosses at x0 +
                // 8. Undivided rhoz would reach 1.5 three quarters of the way from column 0 to
                // column 1, at x0 + 5, and miss the tested pixel.
                v.f.rho[v.at(i, j)] = 2;
                v.f.rhoz[v.at(i, j)] = 2.0 * i;  // scalar = column
            }
        draw_display(v.c, v.f, v.view, v.run);
        const bool drawn = surface_pixel(v.x0() + 8, 8) == kRed;
        EXPECT_EQ(drawn, mode == 1 || mode == 2) << "mode " << mode;
    }
}

// An 8 x 8 grid at scale 2 with one uniform flow. Density stays 1 from the fixture, so the
// momentum values given here are also the velocities. A spacing of 4 cells gives two samples each
// way, and a full arrow is 4 * 2 = 8 pixels long, centred on its sample.
struct ArrowField {
    ViewCase v{8, 8, 2};
    ArrowField(double u, double vv) {
        v.c.vector = 2;
        v.view.vector_colour = 2;
        v.c.vecint = 4;
        v.c.vechead = 2;
        v.f.rhou.assign(v.f.size(), u);
        v.f.rhov.assign(v.f.size(), vv);
        clear_screen();
    }
    // Sample (column, display row) centre on screen.
    int px(int c) const { return v.x0() + 2 * c; }
    int py(int r) const { return 2 + 2 * r; }
};

TEST(Arrows, FastestSamplesGetFullLengthAndHeads) {
    ArrowField a(1.0, 0.0);  // samples at columns 2, 6 and display rows 2, 6
    // Display row 6 is row j = 8 - 1 - 6 = 1 counted from the bottom. The other samples keep speed
    // 1 and so still set the top speed.
    a.v.f.rhou[a.v.at(6, 8 - 1 - 6)] = 0.25;  // the sample at column 6, display row 6 is slow
    draw_arrows(a.v.c, a.v.f, a.v.view, a.v.run);
    const int x = a.px(2), y = a.py(2);
    for (int d = -4; d <= 4; ++d) EXPECT_EQ(surface_pixel(x + d, y), kRed) << d;
    EXPECT_NE(surface_pixel(x - 5, y), kRed);
    EXPECT_EQ(surface_pixel(x + 2, y + 2), kRed);  // barbs from the tip (x + 4, y)
    EXPECT_EQ(surface_pixel(x + 2, y - 2), kRed);
    // a quarter of the top speed: half the length of a full arrow
    const int xs = a.px(6), ys = a.py(6);
    // Length follows the square root of the speed ratio: sqrt(0.25) = 0.5, so this arrow reaches 2
    // pixels each way instead of 4.
    for (int d = -2; d <= 2; ++d) EXPECT_EQ(surface_pixel(xs + d, ys), kRed) << d;
    EXPECT_NE(surface_pixel(xs + 3, ys), kRed);
    // The head keeps its size on a short arrow: from the tip at xs + 2 the barb goes back 2 pixels
    // and out 2.
    EXPECT_EQ(surface_pixel(xs, ys + 2), kRed);
}

TEST(Arrows, UpwardFlowPointsUpTheScreen) {
    ArrowField a(0.0, 1.0);
    draw_arrows(a.v.c, a.v.f, a.v.view, a.v.run);
    const int x = a.px(2), y = a.py(2);
    for (int d = -4; d <= 4; ++d) EXPECT_EQ(surface_pixel(x, y + d), kRed) << d;
    EXPECT_EQ(surface_pixel(x + 2, y - 2), kRed);  // barbs from the tip (x, y - 4)
    EXPECT_EQ(surface_pixel(x - 2, y - 2), kRed);
    EXPECT_NE(surface_pixel(x + 2, y + 2), kRed);
}

TEST(Arrows, RestSparseAndBadSpacingDrawNoArrows) {
    ArrowField rest(0.0, 0.0);
    draw_arrows(rest.v.c, rest.v.f, rest.v.view, rest.v.run);
    // a zero-length arrow has no head: at most its one centre pixel
    EXPECT_LE(pixels_not(0, 0, rest.v.run.win_w, rest.v.run.win_h, rgb(0, 0, 0)), 4);

    // The first sample sits half a spacing in, so 16 already gives column 8 on a grid whose last
    // column is 7. A negative spacing must draw nothing either.
    for (int vecint : {16, 17, -3}) {  // >= 2 nx: the first column is off the grid
        ArrowField a(1.0, 1.0);
        a.v.c.vecint = vecint;
        draw_arrows(a.v.c, a.v.f, a.v.view, a.v.run);
        EXPECT_EQ(pixels_not(0, 0, a.v.run.win_w, a.v.run.win_h, rgb(0, 0, 0)), 0) << vecint;
    }
}

TEST(Overlays, AbsurdHeadAndParticleSizesStayInRange) {
    // Sizes read from a case file near INT_MAX: drawn clipped, no integer overflow.
    ArrowField a(1.0, 0.0);
    a.v.c.vechead = std::numeric_limits<int>::max();
    draw_arrows(a.v.c, a.v.f, a.v.view, a.v.run);
    EXPECT_EQ(surface_pixel(a.px(2), a.py(2)), kRed);

    ViewCase v(10, 10, 2, 5);
    v.c.particle = 7;
    v.c.psize = std::numeric_limits<int>::max();
    v.c.dx = v.c.dy = 0.125;
    v.f.part_x = {0.5, 0, 0, 0, 0};
    v.f.part_y = {0.5, 0, 0, 0, 0};
    update_particles(v.c, v.f, v.view, v.run);
    EXPECT_EQ(surface_pixel(v.run.win_w - 1, v.run.win_h - 1), rgb(0, 0, 0));
}

TEST(Particles, SeedingOnTheFirstStepWithoutDrawing) {
    // The spacing comes from the pixels per particle: sqrt(400 / 5) = 8.94, giving 9.
    ViewCase v(10, 10, 2, 5);  // 20 x 20 pixels, 5 particles: spacing 9
    v.c.particle = 0;
    v.run.step = v.c.nstart + 1;
    clear_screen();
    update_particles(v.c, v.f, v.view, v.run);
    // One pixel is 0.1 / 2 = 0.05 m, so the seeds lie at multiples of 0.45 m. A row holds three of
    // them although the third, at 27 pixels, is already past the 20-pixel field.
    const double want_x[] = {0.45, 0.9, 1.35, 0.45, 0.9}, want_y[] = {0.45, 0.45, 0.45, 0.9, 0.9};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(v.f.part_x[k], want_x[k], 1e-12) << k;
        EXPECT_NEAR(v.f.part_y[k], want_y[k], 1e-12) << k;
    }
    EXPECT_EQ(v.view.inject_x, 9);
    EXPECT_EQ(v.view.inject_y, 9);
    EXPECT_EQ(pixels_not(0, 0, v.run.win_w, v.run.win_h, rgb(0, 0, 0)), 0);

    // more particles than seeding points: the rest wait at the origin
    ViewCase many(4, 4, 1, 1000);
    many.run.step = many.c.nstart + 1;
    update_particles(many.c, many.f, many.view, many.run);
    // Here the spacing is one pixel of 0.1 m, and index 15 is the last of the sixteen seeds, at x
    // = 4 * 0.1.
    EXPECT_NEAR(many.f.part_x[15], 0.4, 1e-12);
    EXPECT_EQ(many.f.part_x[16], 0.0);
    EXPECT_EQ(many.f.part_y[999], 0.0);
}

TEST(Particles, LeftThroughTheRightReappearOnTheLeftColumn) {
    ViewCase v(10, 10, 2, 5);
    v.c.particle = 1;
    v.c.dt = 0.01;
    v.f.rhou.assign(v.f.size(), 10.0);  // 0.1 m per pass to the right
    v.view.inject_x = v.view.inject_y = 9;
    for (int k = 0; k < 5; ++k) v.f.part_y[k] = 0.25;
    v.f.part_x = {0.95, 0.15, 0.15, 0.15, 0.15};
    update_particles(v.c, v.f, v.view, v.run);
    EXPECT_NEAR(v.f.part_x[0], 1.05, 1e-12);  // now beyond the right edge
    update_particles(v.c, v.f, v.view, v.run);
    // The particle is put back at pixel 9, which is 0.45 m, and still moves 0.1 m in the same
    // pass.
    EXPECT_NEAR(v.f.part_x[0], 0.45 + 0.1, 1e-12);
    EXPECT_NEAR(v.f.part_y[0], 0.45, 1e-12);
    EXPECT_EQ(v.view.inject_y, 18);

    // the column restarts at its bottom point after passing the top
    v.c.dt = 0;
    // Three particles are outside at once and take successive points: pixel 18 (0.9 m), then 27 is
    // past the top so the column restarts at 9 (0.45 m), then 18 again. Zero dt keeps them exactly
    // there.
    v.f.part_x = {1.5, 1.5, 1.5, 0.15, 0.15};
    update_particles(v.c, v.f, v.view, v.run);
    EXPECT_NEAR(v.f.part_y[0], 0.9, 1e-12);
    EXPECT_NEAR(v.f.part_y[1], 0.45, 1e-12);
    EXPECT_NEAR(v.f.part_y[2], 0.9, 1e-12);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.f.part_x[k], 0.45, 1e-12);
}

TEST(Particles, BottomAndTopRowsTakeTurnsUnderRuleFour) {
    // After a wrap on the top side the next row depends on how the particle left.
    struct Case4 {
        const char* what;
        double x, y;
        bool wall;
        int inject_y;
    };
    // With 20 pixels of height and spacing 9, leaving through the top gives row 10, while the
    // other two cases give row 15.
    const Case4 cases[] = {
        {"left through the top", 0.5, 1.2, false, 20 - 9 - 1},
        {"landed in a wall", 0.5, 0.5, true, 20 - 9 / 2 - 1},
        {"left through the bottom", 0.5, -0.2, false, 20 - 9 / 2 - 1},
    };
    for (const Case4& k : cases) {
        SCOPED_TRACE(k.what);
        ViewCase v(10, 10, 2, 5);
        v.c.particle = 4;
        v.c.dt = 0;
        // The particle takes the stored point (18, 3) first. Only then does the point advance: 18
        // + 9 = 27 is past the right edge, so x restarts at 9 and the side flips from 1 to 0.
        v.view.inject_x = 18;
        v.view.inject_y = 3;
        v.view.inject_side = 1;
        if (k.wall) v.f.bc_code[v.at(5, 5)] = CELL_WALL;
        v.f.part_x = {k.x, 0.15, 0.15, 0.15, 0.15};
        v.f.part_y = {k.y, 0.15, 0.15, 0.15, 0.15};
        update_particles(v.c, v.f, v.view, v.run);
        EXPECT_NEAR(v.f.part_x[0], 18 * 0.05, 1e-12);
        EXPECT_NEAR(v.f.part_y[0], 3 * 0.05, 1e-12);
        EXPECT_EQ(v.view.inject_x, 9);
        EXPECT_EQ(v.view.inject_side, 0);
        EXPECT_EQ(v.view.inject_y, k.inject_y);
    }
}

TEST(Particles, DrawnAsBoxesWithAContrastCorner) {
    ViewCase v(10, 10, 2, 5);
    v.c.particle = 7;  // drawn, not moved
    v.c.psize = 3;
    // 0.5 / 0.125 is exactly 4 cells, or 8 pixels, so rounding cannot shift the box by one.
    v.c.dx = v.c.dy = 0.125;  // exact pixel positions
    v.f.part_x = {0.5, 0, 0, 0, 0};
    v.f.part_y = {0.5, 0, 0, 0, 0};
    // Blue differs from both box colours, so the edge of the box can be seen.
    draw_box(0, 0, v.run.win_w, v.run.win_h, make_colour(0, 0, 255), 1);
    update_particles(v.c, v.f, v.view, v.run);
    const int x = v.x0() + 8, y = 2 + 20 - 8;
    EXPECT_EQ(surface_pixel(x, y), rgb(255, 255, 255));
    EXPECT_EQ(surface_pixel(x + 1, y), rgb(0, 0, 0));
    EXPECT_EQ(surface_pixel(x + 2, y + 2), rgb(0, 0, 0));
    EXPECT_EQ(surface_pixel(x + 3, y), rgb(0, 0, 255));
    EXPECT_EQ(v.f.part_x[0], 0.5);

    // pcolor 1 swaps the two colours: the body turns white and the corner pixel black.
    v.c.pcolor = 1;
    update_particles(v.c, v.f, v.view, v.run);
    EXPECT_EQ(surface_pixel(x, y), rgb(0, 0, 0));
    EXPECT_EQ(surface_pixel(x + 1, y), rgb(255, 255, 255));
}

}  // namespace
}  // namespace kb

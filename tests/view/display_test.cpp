/*
 * Checks the flow picture by drawing small fields and reading back the result. Most tests fill a
 * ViewCase with controls (c) and fields (f), call draw_display, then compare what it leaves in the
 * view (range, labels, shown plane) and the pixels on the screen surface with values worked out by
 * hand. The first two tests call the colour functions directly, and the later pixel checks rely on
 * those same functions for their expected colours. The view keeps its state between draws, and
 * several tests draw repeatedly on one case to check what is carried over or replaced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "view/display.hpp"
#include "view_fixture.hpp"

namespace kb {
namespace {

using test::pixels_not;
using test::rgb;
using test::ViewCase;

// One expected colour: map number, level h, and the red, green and blue parts in 0..255.
struct MapCase {
    int cmap, h, r, g, b;
};

// Segment ends of every map, plus clamping below 0 and above K.
TEST(ColourMaps, SegmentBoundaries) {
    // The maps are chains of segments 255 levels long, so levels 255, 510 and 765 are joints. The
    // level just after a joint shows which channels move next: in map 0, level 255 is cyan
    // (0,255,255) and 256 is (1,255,254), red rising while blue falls.
    const MapCase cases[] = {
        {0, -7, 0, 0, 255},     {0, 0, 0, 0, 255},     {0, 255, 0, 255, 255},
        {0, 256, 1, 255, 254},  {0, 510, 255, 255, 0}, {0, 511, 255, 254, 0},
        {0, 765, 255, 0, 0},    {0, 9999, 255, 0, 0},
        {1, 0, 255, 0, 255},    {1, 255, 0, 0, 255},   {1, 256, 0, 1, 255},
        {1, 510, 0, 255, 255},  {1, 511, 1, 255, 254}, {1, 765, 255, 255, 0},
        {1, 766, 255, 254, 0},  {1, 1020, 255, 0, 0},  {1, 1100, 255, 0, 0},
        {2, 0, 0, 0, 255},      {2, 255, 255, 255, 255}, {2, 256, 255, 254, 254},
        {2, 510, 255, 0, 0},    {2, 600, 255, 0, 0},
        {3, 0, 0, 0, 0},        {3, 128, 128, 128, 128}, {3, 255, 255, 255, 255}, {3, 300, 255, 255, 255},
        {4, 0, 255, 255, 255},  {4, 255, 0, 0, 0},     {4, 300, 0, 0, 0},
        {5, 0, 0, 0, 0},        {5, 255, 255, 0, 0},   {5, 256, 255, 1, 0},
        {5, 510, 255, 255, 0},  {5, 511, 255, 255, 1}, {5, 765, 255, 255, 255},
        {6, 0, 0, 0, 0},        {6, 255, 0, 0, 255},   {6, 256, 0, 1, 255},
        {6, 510, 0, 255, 255},  {6, 511, 1, 255, 255}, {6, 765, 255, 255, 255},
        {7, 0, 0, 0, 0},        {7, 255, 0, 255, 0},   {7, 256, 1, 255, 0},
        {7, 510, 255, 255, 0},  {7, 511, 255, 255, 1}, {7, 765, 255, 255, 255},
        {8, 0, 0, 0, 255},      {-1, 765, 255, 0, 0},  // unknown maps fall back to map 0
    };
    for (const MapCase& m : cases) {
        EXPECT_EQ(map_colour(m.cmap, m.h), make_colour(m.r, m.g, m.b))
            << "map " << m.cmap << " level " << m.h;
    }
    // The top level is 255 times the number of segments: map 1 has four, so 1020, while map 2 has
    // two, so 510. The unknown map 9 reports 765, in step with its colours falling back to map 0.
    EXPECT_EQ(map_levels(0), 765);
    EXPECT_EQ(map_levels(1), 1020);
    EXPECT_EQ(map_levels(2), 510);
    EXPECT_EQ(map_levels(3), 255);
    EXPECT_EQ(map_levels(4), 255);
    EXPECT_EQ(map_levels(9), 765);
}

// The arguments are value, low end, high end and top level. Converting a NaN or an out-of-range
// double to int is undefined in C++, so the level must be settled before the conversion.
TEST(ColourMaps, LevelTruncatesClampsAndSurvivesNonNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(colour_level(2.999, 0, 765, 765), 2);   // truncated, not rounded
    EXPECT_EQ(colour_level(-0.5, 0, 10, 765), 0);
    EXPECT_EQ(colour_level(11, 0, 10, 765), 765);
    EXPECT_EQ(colour_level(5, 3, 3, 765), 0);         // empty range: level 0
    EXPECT_EQ(colour_level(inf, 0, 1, 765), 765);
    EXPECT_EQ(colour_level(-inf, 0, 1, 765), 0);
    EXPECT_EQ(colour_level(nan, 0, 1, 765), 0);
    EXPECT_EQ(colour_level(1, 0, nan, 765), 0);
    // The quotient 1e300 / 1e-300 overflows to infinity even though both inputs are finite, and
    // the result still has to be the top level.
    EXPECT_EQ(colour_level(1e300, 0, 1e-300, 765), 765);
}

// Every pixel of every cell of the picture, compared with the expected level per cell.
template <class Level>
void expect_cells(const ViewCase& v, Level level) {
    // Cells are addressed by grid indices, and cell_x and cell_y turn them into the cell's corner
    // on the screen. The count of differing pixels must be 0 over the whole scale x scale square,
    // so a single stray pixel fails that cell.
    for (int j = 0; j < v.c.ny; ++j)
        for (int i = 0; i < v.c.nx; ++i) {
            // The surface is read back as 16-bit pixels, so the colour is narrowed to the same
            // width before comparing.
            const auto want = static_cast<std::uint16_t>(map_colour(v.c.cmap, level(i, j)));
            EXPECT_EQ(pixels_not(v.cell_x(i), v.cell_y(j), v.cell_x(i) + v.c.scale,
                                 v.cell_y(j) + v.c.scale, want), 0)
                << "cell " << i << "," << j;
        }
}

// Formats a number with three decimals, an exponent and a trailing space, so 1.25 becomes
// "1.250e+00 ". The text is built here from the view's range and is not read from the screen.
std::string label(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3e ", v);
    return buf;
}

// With minimum equal to maximum there is no width to divide by, and each cell takes level 0. The
// four maps differ in their colour at level 0 or in their number of levels.
TEST(ColourField, UniformFieldIsLevelZeroAndAllLabelsShowItsValue) {
    for (int cmap : {0, 1, 2, 5}) {
        ViewCase v(6, 4, 3);
        v.c.dispvar = 1;
        v.c.cmap = cmap;
        v.f.rho.assign(v.f.size(), 1.25);
        draw_display(v.c, v.f, v.view, v.run);
        expect_cells(v, [](int, int) { return 0; });
        EXPECT_EQ(v.view.range_min, 1.25);
        EXPECT_EQ(v.view.range_max, 1.25);
        EXPECT_EQ(label(v.view.range_min), "1.250e+00 ");
        EXPECT_EQ(label((v.view.range_min + v.view.range_max) / 2), "1.250e+00 ");
        // The three labels are drawn at x = 4, 94 and 184 on the lower text row.
        const int row = v.c.scale * v.c.ny + 18;
        const auto bg = static_cast<std::uint16_t>(v.run.bg_colour);
        // The text itself is not decoded: more than 20 pixels unlike the background in each
        // label's box count as a label having been drawn.
        for (int x : {4, 94, 184}) EXPECT_GT(pixels_not(x, row, x + 60, row + 13, bg), 20) << x;
    }
}

TEST(ColourField, UniformLargeValueKeepsItsOwnRange) {
    // Pressure right-hand sides easily exceed 1e8; the range must still be the field's own.
    ViewCase v(4, 4, 2);
    // Quantity 11 displays prhs. A range search started from a fixed bound such as 1e8 would
    // report that bound as the minimum here instead of 5e9.
    v.c.dispvar = 11;
    v.f.prhs.assign(v.f.size(), 5e9);
    draw_display(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.range_min, 5e9);
    EXPECT_EQ(v.view.range_max, 5e9);
    expect_cells(v, [](int, int) { return 0; });
}

TEST(ColourField, GradientSaturatesTheOuterFivePercent) {
    // rho = i over 20 columns: range 0..19, lo = 0.95, hi = 18.05, K = 765.
    ViewCase v(20, 2, 2);
    v.c.dispvar = 1;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 20; ++i) v.f.rho[v.at(i, j)] = i;
    draw_display(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.range_min, 0);
    EXPECT_EQ(v.view.range_max, 19);
    // Levels are (i - 0.95) / 17.1 * 765, truncated and clamped. Column 1 gives 0.05 / 17.1 * 765
    // = 2.2, so 2; column 18 gives 762.8, so 762; columns 0 and 19 fall outside lo..hi and clamp
    // to 0 and 765.
    const int want[20] = {0,   2,   46,  91,  136, 181, 225, 270, 315, 360,
                          404, 449, 494, 539, 583, 628, 673, 718, 762, 765};
    expect_cells(v, [&](int i, int) { return want[i]; });
    // the shown plane keeps the displayed values in display-row order
    EXPECT_EQ(v.view.shown[3], 3);
    // The plane is stored row by row, 20 values to a row, so this is the last column of the second
    // display row.
    EXPECT_EQ(v.view.shown[20 + 19], 19);
}

// rho from -3 to +1: a blue-white-red map centres on zero under the sound treatment (white
// where the value is 0), keeps the field's own range otherwise, and a map without a neutral
// middle or a field of one sign is never centred.
TEST(ColourField, DivergingMapCentresOnZeroUnderTheSoundTreatment) {
    struct Row {
        int cmap;
        double line98, offset;  // offset shifts the field to one sign
        double want_min, want_max;
    };
    // Only the first row combines map 2, line98 equal to 1 and a field of both signs, and its
    // range widens to the larger magnitude, -3..3. Each other row changes one of these conditions
    // and keeps the field's own range; the offset of 4 moves the values to 1..5.
    for (const Row& r : {Row{2, 1, 0, -3, 3}, Row{2, 0, 0, -3, 1}, Row{2, 2, 0, -3, 1},
                         Row{0, 1, 0, -3, 1}, Row{2, 1, 4, 1, 5}}) {
        ViewCase v(5, 2, 2);
        v.c.dispvar = 1;
        v.c.cmap = r.cmap;
        v.c.line98 = r.line98;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 5; ++i) v.f.rho[v.at(i, j)] = i - 3.0 + r.offset;
        draw_display(v.c, v.f, v.view, v.run);
        EXPECT_EQ(v.view.range_min, r.want_min) << r.cmap << " " << r.line98;
        EXPECT_EQ(v.view.range_max, r.want_max) << r.cmap << " " << r.line98;
        // Holds for the centred row alone, whose offset is 0, which is why the level below can use
        // i - 3.0 directly.
        if (r.want_min == -r.want_max) {
            // The middle level of the map is white and the colour bar's middle label is 0.
            expect_cells(v, [&](int i, int) {
                // Five percent of the width 6 is 0.3, so the colours run from -2.7 to 2.7. Zero
                // lands at 2.7 / 5.4 * 510 = 255, the joint where map 2 is white.
                return colour_level(i - 3.0, -0.9 * r.want_max, 0.9 * r.want_max,
                                    map_levels(r.cmap));
            });
            EXPECT_EQ(map_colour(2, colour_level(0, -2.7, 2.7, 510)),
                      make_colour(255, 255, 255));
        }
    }
}

TEST(ColourField, DividedQuantitiesAreShownPerUnitMass) {
    ViewCase v(3, 2, 2);
    v.c.dispvar = 2;  // u = rhou / rho
    for (std::size_t k = 0; k < v.f.size(); ++k) {
        v.f.rho[k] = 2.0;
        // Momentum is twice the cell index and density is 2, so u equals k. Showing the momentum
        // undivided would give a maximum of 10 instead of 5.
        v.f.rhou[k] = 2.0 * static_cast<double>(k);
    }
    draw_display(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.quantity_label, "u (m/s)");
    EXPECT_EQ(v.view.range_min, 0);
    EXPECT_EQ(v.view.range_max, 5);
    // top display row is grid row 1: cells 3, 4, 5
    EXPECT_EQ(v.view.shown[0], 3);
    EXPECT_EQ(v.view.shown[3], 0);
}

TEST(ColourField, FixedRangeFollowsItsQuantityOnly) {
    ViewCase v(20, 2, 2);
    v.c.vmin = 0;
    v.c.vmax = 10;
    // The limits vmin..vmax apply only while the displayed quantity equals this number; other
    // quantities use their own range.
    v.view.fixed_range_var = 1;
    for (std::size_t k = 0; k < v.f.size(); ++k) {
        v.f.rho[k] = static_cast<double>(k % 20 + 1);
        v.f.rhou[k] = v.f.rho[k];  // quantity 2 shows rhou/rho = 1 everywhere ...
    }
    v.f.rhou[0] = 0;  // ... except one cell, so its own range is 0..1
    // A fixed range is used in full, without the five percent cut at each end: the value 1 gets
    // 765 / 10 = 76, where a cut range of 0.5..9.5 would give 42. Values of 10 and above saturate.
    auto fixed_level = [](int i, int) { return i + 1 >= 10 ? 765 : (i + 1) * 765 / 10; };

    v.c.dispvar = 1;
    draw_display(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.range_min, 0);
    EXPECT_EQ(v.view.range_max, 10);
    expect_cells(v, fixed_level);

    v.c.dispvar = 2;
    draw_display(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.range_min, 0);
    EXPECT_EQ(v.view.range_max, 1);
    // The field's own range 0..1 is cut to 0.05..0.95, so the lone 0 clamps to level 0 and the
    // ones clamp to 765.
    expect_cells(v, [](int i, int j) { return i == 0 && j == 0 ? 0 : 765; });

    // Going back to quantity 1 must bring the fixed limits back, so the draw of quantity 2 may not
    // overwrite them.
    v.c.dispvar = 1;
    draw_display(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.range_max, 10);
    expect_cells(v, fixed_level);
}

TEST(Display, DerivedQuantitiesAndLabels) {
    ViewCase v(4, 3, 2);
    v.c.p0 = 100;
    for (std::size_t k = 0; k < v.f.size(); ++k) {
        v.f.rho[k] = 2;
        v.f.rhou[k] = 6;   // u = 3
        v.f.rhov[k] = 8;   // v = 4
        v.f.p[k] = 560;
        v.f.rhox[k] = 10;
    }
    struct Row {
        int mode, dispvar;
        const char* label;
        double value;
    };
    // The mode changes the meaning of some numbers: quantity 7 is a rate in mode 0 but the Mach
    // number in mode 3. That value is sqrt((36 + 64) / (1.4 * 560 * 2)), about 0.25, from the
    // squared momentum over 1.4 times p times rho.
    const Row rows[] = {
        {0, 4, "spd (m/s)", 5},
        {0, 6, "temp (K)", 0},
        {0, 7, "rate (kg/m^3s)", 0},
        {3, 7, "Ma", std::sqrt(100.0 / (1.4 * 560 * 2))},
        {0, 9, "p-p0 (Pa)", 460},
        {0, 10, "xi_air", 5},
        {3, 10, "E/rho (J/kg)", 5},
        {0, 11, "prs2(kg/m^3s^2)", 0},
        {0, 8, "scalar", 0},
    };
    for (const Row& r : rows) {
        v.c.mode = r.mode;
        v.c.dispvar = r.dispvar;
        draw_display(v.c, v.f, v.view, v.run);
        EXPECT_EQ(v.view.quantity_label, r.label);
        // Index 5 is column 1 of display row 1 in a grid 4 wide, a cell away from the edges.
        EXPECT_NEAR(v.view.shown[5], r.value, 1e-12) << r.label;
    }
    // The value 560 - 100 was written by the row for quantity 9, and the rows drawn after it leave
    // pcorr untouched.
    EXPECT_EQ(v.f.pcorr[0], 460);  // p - p0 goes through pcorr
}

TEST(Display, VorticityOfSolidBodyRotation) {
    // u = -y, v = x: vorticity 2 everywhere inside, and smoothing a constant keeps it.
    ViewCase v(8, 8, 2);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            v.f.rhou[v.at(i, j)] = -(j * v.c.dy);
            v.f.rhov[v.at(i, j)] = i * v.c.dx;
        }
    v.c.dispvar = 5;
    draw_display(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.quantity_label, "vort (1/s)");
    // Only the inner 4 x 4 cells are compared, since differences and smoothing near the edge lack
    // a full set of neighbours.
    for (int r = 2; r < 6; ++r)
        for (int c = 2; c < 6; ++c) EXPECT_NEAR(v.view.shown[r * 8 + c], 2.0, 1e-9);
}

TEST(Display, TagsFollowModeAndScheme) {
    ViewCase v(4, 2, 2);
    const char* schemes[] = {"Lo", "Hi", "lw", "LW", "LF", "SW"};
    // Taking the mode as s % 4 lets six draws cover the four modes as well as the six schemes.
    for (int s = 0; s <= 5; ++s) {
        v.c.scheme = s;
        v.c.mode = s % 4;
        draw_display(v.c, v.f, v.view, v.run);
        EXPECT_EQ(v.view.scheme_label, schemes[s]);
        EXPECT_EQ(v.view.mode_tag, "[" + std::to_string(s % 4) + "]");
    }
    v.c.scheme = 9;
    v.c.mode = 7;
    draw_display(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.scheme_label, "SW");
    EXPECT_EQ(v.view.mode_tag, "[1]");
}

TEST(Display, QuantityZeroDrawsOnlyBackgroundAndKeepsLabels) {
    ViewCase v(4, 3, 3);
    v.c.dispvar = 1;
    v.f.rho.assign(v.f.size(), 3.0);
    draw_display(v.c, v.f, v.view, v.run);
    v.c.dispvar = 0;
    draw_display(v.c, v.f, v.view, v.run);
    const auto bg = static_cast<std::uint16_t>(v.run.bg_colour);
    // The rectangle is the whole picture, 4 x 3 cells at scale 3, so nothing of the density drawn
    // before may remain. The label and range below still belong to that earlier draw.
    EXPECT_EQ(pixels_not(v.x0(), 2, v.x0() + 12, 2 + 9, bg), 0);
    EXPECT_EQ(v.view.quantity_label, "rho (kg/m^3)");
    EXPECT_EQ(v.view.range_max, 3.0);
}

TEST(Display, DensityRightHandSideLeavesTheLowSpeedMemoryAlone) {
    // rhou = 2x: the recomputed mass right-hand side is -2 inside the grid.
    for (int mode : {2, 3}) {
        ViewCase v(8, 4, 2);
        v.c.mode = mode;
        v.c.dispvar = 12;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 8; ++i) {
                v.f.rhou[v.at(i, j)] = 2.0 * i * v.c.dx;
                // Each cell gets its own number, for example 7 + 3 + 20 = 30 at (3, 2), so a value
                // overwritten or moved to another cell would show.
                v.f.rhs_rho[v.at(i, j)] = 7.0 + i + 10 * j;  // the memory to keep
            }
        draw_display(v.c, v.f, v.view, v.run);
        EXPECT_EQ(v.view.quantity_label, "rb");
        for (int c = 1; c < 7; ++c) EXPECT_NEAR(v.view.shown[8 + c], -2.0, 1e-9) << c;
        for (int j = 0; j < 4; ++j)
            for (int i = 1; i < 7; ++i) {
                const double kept = 7.0 + i + 10 * j;
                // Both modes display the same recomputed -2, but mode 2 must find its seeded
                // values back in rhs_rho, while in mode 3 the recomputed values stay there.
                if (mode == 2) EXPECT_EQ(v.f.rhs_rho[v.at(i, j)], kept);
                else EXPECT_NEAR(v.f.rhs_rho[v.at(i, j)], -2.0, 1e-9);
            }
    }
}

TEST(Display, DivergedCellsNeitherPoisonTheRangeNorCrash) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ViewCase v(8, 4, 2);
    v.c.dispvar = 2;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 8; ++i) v.f.rhou[v.at(i, j)] = i;
    v.f.rhou[v.at(3, 1)] = nan;
    draw_display(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.range_min, 0);
    EXPECT_EQ(v.view.range_max, 7);
    // The NaN cell is left out of the range 0..7 and painted with level 0, while its neighbours
    // keep their normal colours.
    EXPECT_EQ(surface_pixel(v.cell_x(3), v.cell_y(1)), map_colour(0, 0));
    EXPECT_EQ(surface_pixel(v.cell_x(7), v.cell_y(1)), map_colour(0, 765));

    // every overlay over a field with infinities and NaNs
    v.f.rhou[v.at(5, 2)] = std::numeric_limits<double>::infinity();
    v.f.rhov[v.at(6, 2)] = nan;
    v.c.vector = 1;
    v.c.vecint = 1;
    v.c.particle = 1;
    v.c.showbc = 1;
    v.c.mode = 1;
    v.c.outline = 1;
    v.c.cline = 0.5;
    v.f.rhoz = v.f.rhou;
    // Nothing is compared in this loop; it passes if each draw returns with the overlays switched
    // on.
    for (int dispvar = 1; dispvar <= 11; ++dispvar) {
        v.c.dispvar = dispvar;
        draw_display(v.c, v.f, v.view, v.run);
    }
}

TEST(CellOverlay, WallsObjectsAndHatchingByScale) {
    const auto grey = rgb(128, 128, 128), olive = rgb(128, 128, 0), black = rgb(0, 0, 0);
    for (int s : {1, 2, 3, 4, 6}) {
        ViewCase v(4, 2, s);
        v.c.showbc = 1;
        v.c.dispvar = 0;
        v.f.bc_code[v.at(0, 0)] = CELL_WALL;
        v.f.obj_code[v.at(2, 1)] = CELL_OBJECT;  // display row 0, column 2: c + r even
        v.f.obj_code[v.at(3, 1)] = CELL_OBJECT;  // display row 0, column 3: odd
        draw_display(v.c, v.f, v.view, v.run);
        SCOPED_TRACE("scale " + std::to_string(s));
        EXPECT_EQ(pixels_not(v.cell_x(0), v.cell_y(0), v.cell_x(0) + s, v.cell_y(0) + s, grey), 0);
        const int xa = v.cell_x(2), ya = v.cell_y(1);
        if (s == 1) {
            EXPECT_EQ(surface_pixel(xa, ya), black);
            EXPECT_EQ(surface_pixel(v.cell_x(3), ya), olive);
            continue;
        }
        // The main diagonal of an object cell is black at each scale above 1. At scale 1 the cell
        // has no room for a diagonal, so the parity of column plus row picks black or olive.
        for (int k = 0; k < s; ++k) EXPECT_EQ(surface_pixel(xa + k, ya + k), black) << k;
        EXPECT_EQ(surface_pixel(xa + 1, ya), olive);
        // the second diagonal runs through (s-1, 1) only from scale 4 on
        if (s >= 4) {
            // The second diagonal holds the pixels whose offsets add up to s: at scale 4 these are
            // (3,1), (2,2) and (1,3). The pixel at (0, s/2) lies on neither diagonal and stays
            // olive.
            EXPECT_EQ(surface_pixel(xa + s - 1, ya + 1), black);
            EXPECT_EQ(surface_pixel(xa, ya + s / 2), olive);
        } else if (s == 3) {
            EXPECT_EQ(surface_pixel(xa + 2, ya + 1), olive);
        }
    }
}

TEST(CellOverlay, WallWinsOverObjectColourButObjectIsStillHatched) {
    ViewCase v(2, 1, 4);
    v.c.showbc = 1;
    v.f.bc_code[0] = CELL_WALL;
    v.f.obj_code[0] = CELL_OBJECT;
    draw_display(v.c, v.f, v.view, v.run);
    // Offset (1,0) is off both diagonals and shows the fill, grey for the wall; offset (1,1) is on
    // the main diagonal and shows the object's black hatching.
    EXPECT_EQ(surface_pixel(v.cell_x(0) + 1, v.cell_y(0)), rgb(128, 128, 128));
    EXPECT_EQ(surface_pixel(v.cell_x(0) + 1, v.cell_y(0) + 1), rgb(0, 0, 0));
}

// A background picture written through the kit itself: w x h, one optional magenta pixel.
int make_bg(int w, int h, bool magenta, const std::string& path) {
    // The screen is resized to the picture, so the caller must set its own mode again before
    // drawing. A failed save is recorded without stopping, because the fatal ASSERT macros cannot
    // be used in a function that returns a value.
    set_screen_mode(w, h, 16, 60);
    draw_box(0, 0, w, h, make_colour(0, 200, 0), 1);
    if (magenta) draw_pixel(1, 0, make_colour(255, 0, 255));
    EXPECT_EQ(save_screen_rect_bmp(0, 0, w, h, path.c_str()), 0);
    return load_image(path.c_str());
}

TEST(BackgroundOverlay, TransparencyDecidesTheColourBar) {
    for (bool magenta : {false, true}) {
        ViewCase v(8, 4, 4);
        const int image = make_bg(5, 3, magenta, test::temp_path("bg_overlay.bmp"));
        ASSERT_GE(image, 0);
        set_screen_mode(v.run.win_w, v.run.win_h, 16, 60);
        v.view.bg_image = image;
        v.view.bg_loaded = 1;
        v.view.bg_overlay = 1;
        v.c.dispvar = 1;
        draw_display(v.c, v.f, v.view, v.run);
        EXPECT_EQ(v.view.bg_has_transparent, magenta ? 1 : 0);
        EXPECT_EQ(surface_pixel(v.x0(), 2), rgb(0, 200, 0));
        EXPECT_EQ(surface_pixel(v.x0() + 4, 4), rgb(0, 200, 0));
        // the magenta pixel lets the field show through
        EXPECT_EQ(surface_pixel(v.x0() + 1, 2), magenta ? rgb(0, 0, 255) : rgb(0, 200, 0));
        // the picture is drawn at its own size
        EXPECT_EQ(surface_pixel(v.x0() + 5, 2), rgb(0, 0, 255));
        const int bar_y = v.c.scale * v.c.ny + 10;
        // The bar starts at x = 27 and climbs five levels per pixel in map 0, so ten pixels in the
        // level is 50. Under an opaque picture the bar is absent and the panel background shows
        // there.
        EXPECT_EQ(surface_pixel(27 + 10, bar_y),
                  magenta ? map_colour(0, 50) : static_cast<Colour>(v.run.bg_colour));
        free_image(image);
    }
}

TEST(BackgroundOverlay, WithoutPictureTheFieldStaysAndThePanelSaysSo) {
    ViewCase v(8, 4, 4);
    v.c.dispvar = 2;
    v.c.cmap = 5;
    // Cell (7, 3) holds the largest value, 31, and so takes the top colour of map 5, white. A
    // picture wrongly blanked to black would therefore be noticed.
    for (std::size_t k = 0; k < v.f.size(); ++k) v.f.rhou[k] = static_cast<double>(k);
    draw_display(v.c, v.f, v.view, v.run);
    const std::uint16_t field = surface_pixel(v.cell_x(7), v.cell_y(3));
    v.view.bg_overlay = 1;
    v.view.bg_loaded = 0;
    draw_display(v.c, v.f, v.view, v.run);
    EXPECT_EQ(surface_pixel(v.cell_x(7), v.cell_y(3)), field);
    EXPECT_NE(field, rgb(0, 0, 0));
    // the note takes the bar's place
    const int y = v.c.scale * v.c.ny;
    EXPECT_GT(pixels_not(27, y + 4, 90, y + 16, static_cast<std::uint16_t>(v.run.bg_colour)), 20);
    // The strip where the range labels normally stand must be empty while the note is shown.
    EXPECT_EQ(pixels_not(4, y + 18, 200, y + 30, static_cast<std::uint16_t>(v.run.bg_colour)), 0);
}

}  // namespace
}  // namespace kb

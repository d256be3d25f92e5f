/*
 * Checks the kit's drawing calls pixel by pixel on a surface that the expectations treat as 64 x
 * 48 and black when a test starts. A call changes the surface, lit() collects the coordinates that
 * are no longer black, and the result is compared with a set built separately, often by rect().
 * The surface keeps what was drawn, so tests clear it between shapes that are compared whole.
 * Boxes leave out their far corner, while lines include both ends.
 */
#include <climits>
#include <set>
#include <utility>

#include "kit_fixture.hpp"

namespace {

using kbtest::KitTest;
using Pixels = std::set<std::pair<int, int>>;

// Every pixel of the buffer that is not black.
Pixels lit() {
    Pixels out;
    for (int y = 0; y < kb::surface_height(); ++y)
        for (int x = 0; x < kb::surface_width(); ++x)
            if (kb::surface_pixel(x, y) != 0) out.insert({x, y});
    return out;
}

// Half-open like draw_box: rect(2, 3, 7, 4) is x = 2..6 of row 3, and equal corners give an empty
// set.
Pixels rect(int x1, int y1, int x2, int y2) {
    Pixels out;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) out.insert({x, y});
    return out;
}

// Must not be 0, or lit() could not tell a shape from an untouched surface.
const kb::Colour kWhite = 0xFFFF;

TEST(Colour, PacksRgb565ByTruncation) {
    struct Case {
        int r, g, b;
        kb::Colour want;
    };
    // Red and blue keep their top 5 bits and green its top 6: for 12, 12, 24 that is 12 >> 3 = 1,
    // 12 >> 2 = 3 and 24 >> 3 = 3.
    for (const Case c : {Case{0, 0, 0, 0x0000}, Case{255, 255, 255, 0xFFFF},
                         Case{255, 0, 0, 0xF800}, Case{0, 255, 0, 0x07E0}, Case{0, 0, 255, 0x001F},
                         Case{7, 3, 7, 0x0000}, Case{8, 4, 8, 0x0821},
                         Case{12, 12, 24, (1 << 11) | (3 << 5) | 3},
                         Case{300, -5, 256, 0xF81F}})  // out of range clamps
        EXPECT_EQ(kb::make_colour(c.r, c.g, c.b), c.want) << c.r << " " << c.g << " " << c.b;
}

TEST_F(KitTest, SurfaceFollowsScreenModeAndClearsToBlack) {
    // Gives the black check below something to find if a mode change kept old pixels.
    kb::draw_box(0, 0, 64, 48, kWhite, 1);
    kb::set_screen_mode(20, 10, 16, 60);
    EXPECT_EQ(kb::surface_width(), 20);
    EXPECT_EQ(kb::surface_height(), 10);
    EXPECT_TRUE(lit().empty());
    kb::draw_box(0, 0, 20, 10, kWhite, 1);
    kb::clear_screen();
    EXPECT_TRUE(lit().empty());
    EXPECT_EQ(kb::surface_pixel(-1, 0), 0);
    EXPECT_EQ(kb::surface_pixel(20, 0), 0);
    // Impossible sizes leave the surface as it was.
    for (const auto& [w, h] : {std::pair{0, 10}, {20, -1}, {100000, 100000}, {32768, 32768}})
        kb::set_screen_mode(w, h, 16, 60);
    EXPECT_EQ(kb::surface_width(), 20);
    EXPECT_EQ(kb::surface_height(), 10);
}

TEST_F(KitTest, BoxesCoverHalfOpenRanges) {
    kb::draw_box(3, 4, 4, 5, kWhite, 1);
    EXPECT_EQ(lit(), Pixels({{3, 4}}));
    kb::clear_screen();
    kb::draw_box(2, 3, 7, 6, kWhite, 1);
    EXPECT_EQ(lit(), rect(2, 3, 7, 6));
    kb::clear_screen();
    kb::draw_box(7, 6, 2, 3, kWhite, 1);  // corners in either order
    EXPECT_EQ(lit(), rect(2, 3, 7, 6));
    kb::clear_screen();
    kb::draw_box(5, 5, 5, 9, kWhite, 1);  // empty
    EXPECT_TRUE(lit().empty());
}

TEST_F(KitTest, OutlineBoxIsOnePixelInsideTheFilledArea) {
    kb::draw_box(2, 3, 7, 8, kWhite, 0);
    Pixels want = rect(2, 3, 7, 8);
    // Taking the 3 x 3 inside out of the 5 x 5 area leaves a frame of 16 pixels.
    for (const auto& p : rect(3, 4, 6, 7)) want.erase(p);
    EXPECT_EQ(lit(), want);
    kb::clear_screen();
    kb::draw_box(2, 3, 4, 4, kWhite, 0);  // one row: just the row
    EXPECT_EQ(lit(), rect(2, 3, 4, 4));
}

TEST_F(KitTest, DrawingIsClippedToTheBuffer) {
    kb::draw_box(-10, -10, 3, 2, kWhite, 1);
    EXPECT_EQ(lit(), rect(0, 0, 3, 2));
    kb::clear_screen();
    // The right and bottom edges lie outside the buffer, so only the top row and left column show.
    // Clipping must not pull the missing edges in to the border.
    kb::draw_box(60, 45, 1000, 1000, kWhite, 0);
    EXPECT_EQ(lit(), Pixels({{60, 45}, {61, 45}, {62, 45}, {63, 45}, {60, 46}, {60, 47}}));
    kb::clear_screen();
    // Wild coordinates: nothing out of bounds, nothing that takes for ever.
    kb::draw_box(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kWhite, 0);
    kb::draw_box(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kWhite, 1);
    kb::draw_line(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kWhite, 1);
    kb::draw_line(-2000000000, 5, 2000000000, 5, kWhite, 1);
    kb::draw_line(INT_MIN, 0, INT_MAX, 47, kWhite, 9);
    kb::draw_circle(30, 20, INT_MAX, kWhite, 1);
    kb::draw_circle(30, 20, 1000000, kWhite, 0);
    kb::draw_circle(INT_MAX, INT_MIN, 5, kWhite, 1);
    kb::draw_pixel(64, 0, kWhite);
    kb::draw_pixel(-1, 47, kWhite);
    kb::draw_line(0, 5, 63, 5, kWhite, 1);
    EXPECT_EQ(kb::surface_pixel(10, 5), kWhite);
}

TEST_F(KitTest, ThinLinesIncludeBothEnds) {
    kb::draw_line(2, 3, 6, 3, kWhite, 1);
    EXPECT_EQ(lit(), rect(2, 3, 7, 4));
    kb::clear_screen();
    kb::draw_line(5, 9, 5, 4, kWhite, 1);
    EXPECT_EQ(lit(), rect(5, 4, 6, 10));
    kb::clear_screen();
    kb::draw_line(1, 1, 4, 4, kWhite, 0);
    EXPECT_EQ(lit(), Pixels({{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    kb::clear_screen();
    kb::draw_line(8, 8, 8, 8, kWhite, 1);
    EXPECT_EQ(lit(), Pixels({{8, 8}}));
    kb::clear_screen();
    // A shallow line steps once per column and ends where it should.
    kb::draw_line(0, 0, 9, 3, kWhite, 1);
    const Pixels p = lit();
    EXPECT_EQ(p.size(), 10u);
    EXPECT_TRUE(p.count({0, 0}) && p.count({9, 3}));
}

TEST_F(KitTest, ThickLinesHaveThatManyRowsOrColumns) {
    struct Case {
        int thickness, first_row;
    };
    // The first row is 10 - thickness / 2 in integer division, so an even thickness puts its extra
    // row on the lower-numbered side: 4 covers rows 8 to 11, 5 covers 8 to 12.
    for (const Case c : {Case{2, 9}, Case{3, 9}, Case{4, 8}, Case{5, 8}}) {
        kb::clear_screen();
        kb::draw_line(5, 10, 20, 10, kWhite, c.thickness);
        EXPECT_EQ(lit(), rect(5, c.first_row, 21, c.first_row + c.thickness)) << c.thickness;
        kb::clear_screen();
        kb::draw_line(10, 20, 10, 5, kWhite, c.thickness);
        EXPECT_EQ(lit(), rect(c.first_row, 5, c.first_row + c.thickness, 21)) << c.thickness;
    }
    // A thick diagonal: symmetric about its axis; away from the ends each row holds the
    // pixels whose centres lie within 1.5 of the axis (|x - y| <= 2).
    kb::clear_screen();
    kb::draw_line(10, 10, 30, 30, kWhite, 3);
    const Pixels p = lit();
    for (const auto& [x, y] : p) EXPECT_TRUE(p.count({y, x})) << x << "," << y;
    // A pixel's distance from the axis is |x - y| / sqrt(2): a difference of 2 gives 1.41 and is
    // in, 3 gives 2.12 and is out. Rows 13 to 27 stay clear of the shape of the ends.
    for (int y = 13; y <= 27; ++y)
        for (int x = 0; x < 64; ++x) EXPECT_EQ(p.count({x, y}), std::abs(x - y) <= 2 ? 1u : 0u) << x << "," << y;
    EXPECT_TRUE(p.count({10, 10}) && p.count({30, 30}));
    EXPECT_FALSE(p.count({8, 8}) || p.count({32, 32}));
}

TEST_F(KitTest, CirclesAreTheDiscOfTheirRadius) {
    for (int r : {0, 1, 2, 5, 9}) {
        kb::clear_screen();
        kb::draw_circle(30, 20, r, kWhite, 1);
        Pixels want;
        // Squared distances keep this in exact integers, edge included: radius 0 is one pixel,
        // radius 1 a plus of five.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if ((x - 30) * (x - 30) + (y - 20) * (y - 20) <= r * r) want.insert({x, y});
        EXPECT_EQ(lit(), want) << "r " << r;
        // The outline is the rim of the same disc: its pixels with a neighbour outside.
        kb::clear_screen();
        kb::draw_circle(30, 20, r, kWhite, 0);
        Pixels rim;
        // Diagonal neighbours do not count. At radius 1 the centre has all four neighbours inside
        // and drops out, leaving four pixels.
        for (const auto& [x, y] : want)
            if (!want.count({x + 1, y}) || !want.count({x - 1, y}) || !want.count({x, y + 1}) ||
                !want.count({x, y - 1}))
                rim.insert({x, y});
        EXPECT_EQ(lit(), rim) << "r " << r;
    }
    kb::clear_screen();
    kb::draw_circle(30, 20, -1, kWhite, 1);
    EXPECT_TRUE(lit().empty());
    kb::draw_circle(0, 0, 3, kWhite, 1);  // clipped at the corner
    // The visible quarter has 4 + 3 + 3 + 1 pixels in rows 0 to 3.
    EXPECT_EQ(lit().size(), 11u);
}

TEST_F(KitTest, LaterDrawingOverwritesWithTheExactValue) {
    const kb::Colour c = kb::make_colour(12, 200, 77);
    kb::draw_box(0, 0, 64, 48, kWhite, 1);
    kb::draw_pixel(4, 4, c);
    kb::draw_line(0, 10, 5, 10, c, 1);
    EXPECT_EQ(kb::surface_pixel(4, 4), c);
    EXPECT_EQ(kb::surface_pixel(5, 10), c);
    EXPECT_EQ(kb::surface_pixel(6, 10), kWhite);
}

}  // namespace

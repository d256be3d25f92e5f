/*
 * Checks the read-outs that follow the mouse: the value label at the pointer, the profile curves
 * between two clicked points and the levels picked while paused. The tests put the mouse position
 * and click counters straight into the view state, fill the shown values, draw once and read
 * pixels back. Clicks and keys come from short input scripts. Loading one reopens the surface and
 * delivers the events of frame 0, so a script has to be loaded right before the call that should
 * react to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "view/probe.hpp"
#include "view_fixture.hpp"

namespace kb {
namespace {

using test::pixels_not;
using test::rgb;
using test::ViewCase;

const std::uint16_t kWhite = rgb(255, 255, 255), kBlack = rgb(0, 0, 0), kInk = rgb(50, 50, 50);

void load_script(const std::string& script) { test::play_script(script); }

TEST(Probe, LabelSitsBesideThePointAndFlipsNearEdges) {
    // The label is 150 x 20 pixels, placed 25 to the side of the point and 20 above or below it.
    // For (100, 80) it spans 125 to 275 and 40 to 60. At x = 400 the right side would end at 575,
    // past the 516-pixel surface, so it flips to 225 to 375. The x2 and y2 values are exclusive.
    struct Where {
        int mx, my;
        int box_x1, box_y1, box_x2, box_y2;  // label box, outline included
    };
    // 128 x 32 cells at scale 4: 512 pixels, field from x = 2 to 514, surface 516 x 160
    const Where cases[] = {
        {100, 80, 125, 40, 275, 60},   // right of and above the point
        {400, 80, 225, 40, 375, 60},   // near the right edge: to the left
        {100, 20, 125, 40, 275, 60},   // near the top: below the point
    };
    for (const Where& w : cases) {
        SCOPED_TRACE(std::to_string(w.mx) + "," + std::to_string(w.my));
        ViewCase v(128, 32, 4);
        v.run.paused = 1;
        v.view.mouse_x = w.mx;
        v.view.mouse_y = w.my;
        v.view.shown.assign(v.f.size(), 1.0);
        clear_screen();
        draw_probe(v.c, v.f, v.view, v.run);
        EXPECT_EQ(surface_pixel(w.box_x1, w.box_y1), kInk);
        EXPECT_EQ(surface_pixel(w.box_x2 - 1, w.box_y2 - 1), kInk);
        EXPECT_EQ(surface_pixel(w.box_x1 + 2, w.box_y1 + 2), kWhite);
        EXPECT_EQ(surface_pixel(w.box_x2 - 3, w.box_y1 + 2), kWhite);
        EXPECT_EQ(surface_pixel(w.mx, w.my), kBlack);
        EXPECT_EQ(surface_pixel(w.mx + 1, w.my + 1), kWhite);
        // The label's inside must hold some text, not just a white box.
        EXPECT_GT(pixels_not(w.box_x1 + 1, w.box_y1 + 1, w.box_x2 - 1, w.box_y2 - 1, kWhite), 30);
    }
}

TEST(Probe, NothingUnlessPaused) {
    ViewCase v(32, 16, 4);
    // The field spans x = 194 to 321 here, so the pointer is well inside it and the unset pause
    // flag is what keeps the screen empty.
    v.view.mouse_x = 250;
    v.view.mouse_y = 40;
    clear_screen();
    draw_probe(v.c, v.f, v.view, v.run);
    EXPECT_EQ(pixels_not(0, 0, v.run.win_w, v.run.win_h, kBlack), 0);
}

// 128 x 32 cells at scale 4: W = 516, H = 160, X0 = 2, R = 514, B = 130.
struct Profile : ViewCase {
    Profile() : ViewCase(128, 32, 4) {
        clear_screen();
        view.mouse_x = 514;
        view.mouse_y = 128;
    }
    // Fills one display row, counted from the top. Putting the extremes in the first two cells
    // sets the row's range whatever the rest holds, as long as that lies between them.
    void row(int r, double first, double second, double rest) {
        for (int c = 0; c < 128; ++c)
            view.shown[static_cast<std::size_t>(r) * 128 + c] = c == 0 ? first : c == 1 ? second : rest;
    }
};

TEST(Profiles, EqualRowLiesOnTheBottomLine) {
    Profile p;
    p.view.shown.assign(p.f.size(), 3.0);
    // Two clicks mean that both end points are set. They differ by 188 pixels across and 2 down,
    // so the profile runs along a row: (50 - 2) / 4 = row 12.
    p.view.profile_clicks = 2;
    p.view.profile_p1[0] = 12;  p.view.profile_p1[1] = 50;
    p.view.profile_p2[0] = 200; p.view.profile_p2[1] = 52;
    draw_profiles(p.c, p.f, p.view, p.run);
    // All values are equal, so the range is zero and there is nothing to scale by. The curve must
    // then lie on the bottom line at 2 * 160 / 3 = 106.
    for (int x : {42, 43, 120, 301}) {
        EXPECT_EQ(surface_pixel(x, 106), kBlack) << x;  // trunc(2H/3)
        EXPECT_EQ(surface_pixel(x, 107), kBlack) << x;
    }
    EXPECT_EQ(surface_pixel(301, 50), kBlack);  // the chosen row's guide line
    EXPECT_EQ(p.view.profile_clicks, 2);
}

TEST(Profiles, MiddleTickAtZeroOnlyForANearlySymmetricRange) {
    struct Range {
        double lo, hi;
        int tick_y;
    };
    // For -1 to 1.2 zero lies 1 / 2.2 of the way up: 106.67 - 66.67 * 0.4545 = 76.4, so 76. For -1
    // to 5 the tick stays at half height: 106.67 - 33.33 = 73.3, so 73.
    const Range ranges[] = {{-1, 1.2, 76}, {-1, 5, 73}};  // trunc(2H/3 - 5H/12 * 1/2.2); mid row
    for (const Range& r : ranges) {
        Profile p;
        p.view.shown.assign(p.f.size(), 0.0);
        p.row(12, r.lo, r.hi, 0.0);
        p.view.mouse_x = 300;  // keep the read-out marker off the tick ends
        p.view.profile_clicks = 2;
        p.view.profile_p1[0] = 12;  p.view.profile_p1[1] = 50;
        p.view.profile_p2[0] = 200; p.view.profile_p2[1] = 52;
        draw_profiles(p.c, p.f, p.view, p.run);
        SCOPED_TRACE(r.hi);
        EXPECT_EQ(surface_pixel(5, r.tick_y), kWhite);    // left end of the middle tick
        EXPECT_EQ(surface_pixel(511, r.tick_y), kWhite);  // right end, from R inwards
        const int other = r.tick_y == 76 ? 73 : 76;
        EXPECT_NE(surface_pixel(511, other), kWhite);
    }
}

TEST(Profiles, ColumnAtTheRightEdgeIsTheLastColumn) {
    Profile p;
    p.view.shown.assign(p.f.size(), 0.0);
    for (int r = 0; r < 32; ++r) p.view.shown[static_cast<std::size_t>(r) * 128 + 127] = r;
    p.view.profile_clicks = 2;
    // (514 - 2) / 4 is 128, one past the last column, so the index has to be held at 127.
    p.view.profile_p1[0] = 514; p.view.profile_p1[1] = 30;
    p.view.profile_p2[0] = 514; p.view.profile_p2[1] = 100;
    draw_profiles(p.c, p.f, p.view, p.run);
    // rows 0..30 span lo = 0 .. hi = 30: the curve reaches X(hi) = trunc(2W/3) = 344
    EXPECT_EQ(surface_pixel(344, 2 + 4 * 30), kBlack);
    // At the top row the black pixel is expected at 516 / 3 = 172.
    EXPECT_EQ(surface_pixel(172, 2), kBlack);
}

TEST(Profiles, ClicksAreCountedAndTheThirdClears) {
    Profile p;
    p.view.mouse_x = 10000;  // clamped to R
    p.view.mouse_y = -5;     // raised to 2
    // Press in frame 0, release in frame 1. Without the release the call would have nothing to end
    // its wait, and one held click could be counted again on the next draw.
    load_script("0 button 1\n1 button 0\n");
    draw_profiles(p.c, p.f, p.view, p.run);
    EXPECT_EQ(p.view.profile_clicks, 1);
    EXPECT_EQ(p.view.profile_p1[0], 514);
    EXPECT_EQ(p.view.profile_p1[1], 2);
    EXPECT_EQ(surface_pixel(514, 2), rgb(255, 0, 0));
    EXPECT_EQ(mouse_buttons(), 0);  // it waited for the release

    // With both points already set, the next click resets the count, and that same call draws no
    // profile.
    p.view.profile_clicks = 2;
    clear_screen();
    load_script("0 button 1\n1 button 0\n");
    draw_profiles(p.c, p.f, p.view, p.run);
    EXPECT_EQ(p.view.profile_clicks, 0);
    EXPECT_EQ(pixels_not(0, 0, p.run.win_w, p.run.win_h, kBlack), 0);
}

TEST(PausedOverlay, PickedLevelsAreAddedRemovedAndDrawn) {
    ViewCase v(16, 8, 4);
    v.run.paused = 1;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 16; ++c) v.view.shown[static_cast<std::size_t>(r) * 16 + c] = c + 0.25;
    // Pixel 21 of the field divided by the scale of 4 gives column 5, whose shown value 5.25
    // becomes the new level.
    v.view.mouse_x = v.x0() + 4 * 5 + 1;  // column 5
    v.view.mouse_y = 10;
    load_script("0 button 2\n1 button 0\n");
    draw_paused_overlay(v.c, v.f, v.view, v.run);
    ASSERT_EQ(v.view.user_level_count, 1);
    EXPECT_EQ(v.view.user_levels[0], 5.25);
    EXPECT_EQ(surface_pixel(v.x0() + 2, 4), rgb(247, 253, 165));

    // With 50 levels stored, another pick empties the list instead of adding to it.
    v.view.user_level_count = 50;
    load_script("0 button 2\n1 button 0\n");
    draw_paused_overlay(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.user_level_count, 0);

    // Space drops the last level and Delete drops them all.
    v.view.user_level_count = 3;
    load_script("0 key Space\n");
    draw_paused_overlay(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.user_level_count, 2);
    load_script("0 key Delete\n");
    draw_paused_overlay(v.c, v.f, v.view, v.run);
    EXPECT_EQ(v.view.user_level_count, 0);

    // a stored level between columns 1 and 2 is drawn as an iso-line of the shown values
    v.view.user_levels[0] = 1.75;
    v.view.user_level_count = 1;
    // Puts the last change far in the past, so the level counter has already timed out.
    v.view.level_change_ms = -100000;
    v.view.outline_colour = 3;
    load_script("");
    clear_screen();
    draw_paused_overlay(v.c, v.f, v.view, v.run);
    EXPECT_EQ(surface_pixel(v.x0() + 8, 12), rgb(0, 255, 0));
    EXPECT_NE(surface_pixel(v.x0() + 2, 4), rgb(247, 253, 165));  // no counter after a second

    v.run.paused = 0;
    clear_screen();
    draw_paused_overlay(v.c, v.f, v.view, v.run);
    EXPECT_EQ(pixels_not(0, 0, v.run.win_w, v.run.win_h, kBlack), 0);
}

}  // namespace
}  // namespace kb

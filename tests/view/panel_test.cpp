/*
 * Checks the strip below the field, with its colour bar, labels and texts, and the figures saved
 * from the window. The panel tests draw a whole frame with draw_display and then look for ink or
 * exact colours at fixed offsets from the bottom of the field. The file tests run in a scratch
 * directory, because figures go to a relative figs folder, and a frame has to be drawn before
 * save_figure has anything to store. The saved image is then loaded back and compared with the
 * colours drawn.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "view/display.hpp"
#include "view/panel.hpp"
#include "view_fixture.hpp"

namespace kb {
namespace {

using test::first_ink_column;
using test::pixels_not;
using test::rgb;
using test::ViewCase;

int bar_step(int cmap) { return cmap == 1 ? 6 : cmap == 2 ? 3 : (cmap == 3 || cmap == 4) ? 2 : 5; }

TEST(ColourBar, HundredEightyLinesOfTheMapForEveryMap) {
    for (int cmap = 0; cmap <= 7; ++cmap) {
        ViewCase v(8, 4, 4);
        v.c.cmap = cmap;
        v.c.dispvar = 1;
        draw_display(v.c, v.f, v.view, v.run);
        const int top = v.c.scale * v.c.ny;
        const auto bg = static_cast<std::uint16_t>(v.run.bg_colour);
        for (int k = 0; k < 180; ++k)
            for (int y : {top + 5, top + 10, top + 14})
                ASSERT_EQ(surface_pixel(27 + k, y), map_colour(cmap, bar_step(cmap) * k))
                    << "map " << cmap << " line " << k << " y " << y;
        // The columns just before and just after the 180 lines must be background, which fixes
        // both ends of the bar.
        EXPECT_EQ(surface_pixel(26, top + 10), bg);
        EXPECT_EQ(surface_pixel(27 + 180, top + 10), bg);
        EXPECT_EQ(pixels_not(27, top + 3, 27 + 180, top + 5, bg), 0);
        // the right end repeats the top colour
        EXPECT_EQ(surface_pixel(27 + 179, top + 10), map_colour(cmap, map_levels(cmap)));
    }
}

TEST(ColourBar, WideFieldShiftsBarAndLabels) {
    // The panel is laid out for a 512-pixel field. A wider one moves it right by half the excess,
    // so the bar that starts at 27 on a narrow field starts at 27 + 44 = 71.
    ViewCase v(150, 4, 4);  // 600 pixels: field_x0 = 0, shift (600 - 512) / 2 = 44
    ASSERT_EQ(v.run.field_x0, 0);
    ASSERT_EQ(v.run.win_w, 604);
    v.c.dispvar = 1;
    draw_display(v.c, v.f, v.view, v.run);
    const int top = v.c.scale * v.c.ny;
    const auto bg = static_cast<std::uint16_t>(v.run.bg_colour);
    EXPECT_EQ(surface_pixel(70, top + 10), bg);
    EXPECT_EQ(surface_pixel(71, top + 10), map_colour(0, 0));
    EXPECT_EQ(surface_pixel(71 + 100, top + 10), map_colour(0, 500));
    EXPECT_EQ(surface_pixel(71 + 179, top + 10), map_colour(0, 765));
    EXPECT_EQ(surface_pixel(71 + 180, top + 10), bg);
    const int lower = top + 18;
    EXPECT_EQ(pixels_not(0, lower, 48, lower + 13, bg), 0);
    // The three scale labels start 90 pixels apart, at the two ends and the middle of the bar's
    // 180 lines. The check above makes sure that nothing is written to the left of the first.
    for (int x : {48, 138, 228}) EXPECT_GT(pixels_not(x, lower, x + 12, lower + 13, bg), 0) << x;
}

// Each panel text starts at its column: ink right after x, none in the gap before it.
TEST(Panel, TextsAtTheirPlaces) {
    for (int nx : {8, 150}) {
        ViewCase v(nx, 4, 4);
        v.c.dispvar = 1;
        v.run.step = 123;
        v.run.sim_time = 1.5;
        v.run.pressure.residual = 2.5e-4;
        draw_display(v.c, v.f, v.view, v.run);
        // Left edge of the panel texts: 4 on a narrow field, 4 + 44 = 48 on the 600-pixel one.
        const int tx = nx == 8 ? 4 : 48;
        const int upper = v.c.scale * v.c.ny + 4, lower = upper + 14;
        const auto bg = static_cast<std::uint16_t>(v.run.bg_colour);
        SCOPED_TRACE("nx " + std::to_string(nx));
        auto ink = [&](int x, int row) { return pixels_not(x, row, x + 12, row + 13, bg); };
        EXPECT_GT(ink(tx + 220, upper), 0);   // quantity
        EXPECT_EQ(pixels_not(tx + 204, upper, tx + 220, upper + 13, bg), 0);
        EXPECT_GT(ink(tx + 395, upper), 0);   // residual
        EXPECT_GT(ink(tx + 470, upper), 0);   // mode tag
        EXPECT_GT(ink(tx + 490, upper), 0);   // scheme label
        EXPECT_GT(ink(tx + 276, lower), 0);   // simulated time
        EXPECT_GT(ink(tx + 395, lower), 0);   // title
        // step 123 is right-aligned in ten characters: seven blanks come first
        const int blanks = text_width("       ", 7);
        // Guards the test itself: with a font of almost no advance width, right and left alignment
        // would look the same.
        ASSERT_GT(blanks, 10);
        const int first = first_ink_column(tx + 288, upper, tx + 288 + blanks + 12, upper + 13, bg);
        // The small margin allows for the blank space that a glyph may have on its left side.
        EXPECT_GE(first, tx + 288 + blanks - 1);
        EXPECT_LE(first, tx + 288 + blanks + 3);
        // the title is lighter than the other texts
        bool title_colour = false, grey_colour = false;
        // One pixel of the pure colour is enough, since smoothed glyph edges blend into the
        // background.
        for (int y = lower; y < lower + 13; ++y)
            for (int x = tx + 395; x < tx + 460; ++x) title_colour |= surface_pixel(x, y) == rgb(200, 200, 200);
        for (int y = upper; y < upper + 13; ++y)
            for (int x = tx + 220; x < tx + 260; ++x) grey_colour |= surface_pixel(x, y) == rgb(180, 180, 180);
        EXPECT_TRUE(title_colour);
        EXPECT_TRUE(grey_colour);
    }
}

// The longest quantity label and a large step count: a gap of background between the
// label's ink and the counter's, at every length of the count.
TEST(Panel, LongLabelsDoNotRunIntoTheStepCount) {
    // These counts have one, six and ten digits. The last fills the ten-character counter, so no
    // leading blanks are left to separate it from the label.
    for (int step : {7, 123456, 1234567890}) {
        ViewCase v(8, 4, 4);
        v.c.dispvar = 11;  // prs2(kg/m^3s^2)
        v.run.step = step;
        draw_display(v.c, v.f, v.view, v.run);
        ASSERT_EQ(v.view.quantity_label, "prs2(kg/m^3s^2)");
        const int tx = 4, upper = v.c.scale * v.c.ny + 4;
        const auto bg = static_cast<std::uint16_t>(v.run.bg_colour);
        // The width is measured with the current font instead of being fixed, and 15 is the length
        // of the label asserted above.
        const int label_w = text_width(v.view.quantity_label.c_str(), 15);
        // The label's own ink ends by its advance width; the next three columns are clear.
        const int end = tx + 220 + label_w;
        EXPECT_EQ(pixels_not(end, upper, end + 3, upper + 13, bg), 0) << "step " << step;
        EXPECT_GT(pixels_not(end, upper, tx + 420, upper + 13, bg), 0) << "no counter";
    }
}

TEST(Panel, TimingLinesOverTheField) {
    ViewCase v(64, 32, 4);
    v.c.dispvar = 1;
    auto count = [&](std::uint16_t colour) {
        int n = 0;
        for (int y = 10; y < 40; ++y)
            for (int x = 20; x < 240; ++x) n += surface_pixel(x, y) == colour;
        return n;
    };
    draw_display(v.c, v.f, v.view, v.run);
    // Baseline: the region has no black pixel without the timing lines, so black found after
    // switching them on belongs to their text.
    EXPECT_EQ(count(rgb(0, 0, 0)), 0);
    v.view.show_timing = 1;
    draw_display(v.c, v.f, v.view, v.run);
    EXPECT_GT(count(rgb(0, 0, 0)), 50);
    EXPECT_GT(count(rgb(255, 255, 255)), 50);
}

TEST(Figures, Names) {
    RunState run;
    const DateTime when{2024, 3, 5, 7, 8, 9};
    run.step = 123;
    EXPECT_EQ(figure_path(run, when), "figs/figure-000000123.bmp");
    run.step = 0;
    EXPECT_EQ(figure_path(run, when), "figs/figure-000000000.bmp");
    // A snapshot request switches the name from the step, padded to nine digits, to the date and
    // time. Clearing it brings the step name back.
    run.snapshot_request = true;
    EXPECT_EQ(figure_path(run, when), "figs/snapshot-20240305070809.bmp");
    run.snapshot_request = false;
    EXPECT_EQ(figure_path(run, when), "figs/figure-000000000.bmp");
}

// Runs the body inside a fresh case directory with a figs folder.
class InCaseDir : public ::testing::Test {
protected:
    // The working directory belongs to the whole process, so the old one is remembered before the
    // change. The process id keeps programs running side by side apart, and the first removal
    // clears what an earlier run with the same id may have left.
    void SetUp() override {
        old_ = std::filesystem::current_path();
        dir_ = std::filesystem::path(::testing::TempDir()) / ("figs_case_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "figs");
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Step out of the directory before deleting it, so that the process is not left in a
        // removed one.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path old_, dir_;
};

std::uint32_t le32(const unsigned char* p) {
    // Reads the bytes lowest first, whatever the host order: 4, 2, 0, 0 gives 4 + 2 * 256 = 516.
    // The top byte is widened to unsigned first, because shifting a value of 128 or more by 24
    // would not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

TEST_F(InCaseDir, FigureIsTheWholeWindowAs24BitBmp) {
    ViewCase v(20, 10, 4);
    v.c.dispvar = 1;
    v.c.cmap = 5;
    // A uniform field has no range to spread over the map, and its pixels are expected at level 0.
    v.f.rho.assign(v.f.size(), 1.0);
    v.run.step = 42;
    draw_display(v.c, v.f, v.view, v.run);
    save_figure(v.run);

    std::ifstream in("figs/figure-000000042.bmp", std::ios::binary);
    ASSERT_TRUE(in.good());
    unsigned char head[54] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    EXPECT_EQ(head[0], 'B');
    EXPECT_EQ(head[1], 'M');
    EXPECT_EQ(le32(head + 18), static_cast<std::uint32_t>(v.run.win_w));
    // A BMP height may be negative, which marks rows stored from the top down. Either sign is
    // accepted and the size alone is compared.
    EXPECT_EQ(static_cast<std::int32_t>(le32(head + 22)) < 0 ? -static_cast<std::int32_t>(le32(head + 22))
                                                              : static_cast<std::int32_t>(le32(head + 22)),
              v.run.win_h);
    EXPECT_EQ(head[28], 24);

    const int image = load_image("figs/figure-000000042.bmp");
    ASSERT_GE(image, 0);
    int r = 0, g = 0, b = 0, a = 0;
    // One pixel inside the field and one in the window's corner: the second shows that the margin
    // is saved too, not just the field. make_colour turns the 24-bit values back into surface
    // colours for the comparison.
    read_image_pixel(image, v.x0() + 1, 3, &r, &g, &b, &a);
    EXPECT_EQ(make_colour(r, g, b), map_colour(5, 0));
    read_image_pixel(image, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ(make_colour(r, g, b), v.run.bg_colour);
    free_image(image);
}

TEST_F(InCaseDir, SnapshotsTakeTheDateNameAndNeverReplaceOneAnother) {
    ViewCase v(8, 4, 4);
    v.run.snapshot_request = true;
    draw_display(v.c, v.f, v.view, v.run);
    for (int k = 0; k < 3; ++k) save_figure(v.run);  // at least two within one second
    int snapshots = 0, suffixed = 0;
    for (const auto& e : std::filesystem::directory_iterator("figs")) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(snapshot-20\d{12}(-[23])?\.bmp)"))) << name;
        ++snapshots;
        // The search starts at 9, just past the hyphen of "snapshot-", so it finds only the one
        // before a suffix.
        suffixed += name.find('-', 9) != std::string::npos;
    }
    EXPECT_EQ(snapshots, 3);
    // Three saves in the same second give two suffixed names. If the clock ticks over between them
    // there may be just one.
    EXPECT_GE(suffixed, 1);
}

}  // namespace
}  // namespace kb

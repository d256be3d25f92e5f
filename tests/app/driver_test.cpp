/*
 * Checks what surrounds a run: the window worked out for a grid, the text of the timing log, the
 * step chosen by mode, and the issue screens. The step test sends one copy of the fields through
 * advance_step and another through the compressible step called directly, then asks for equal
 * values. The screen tests draw with the kit in headless mode and read back both stderr and the
 * surface's pixels. They share the kit's global state, so their fixture selects headless drawing
 * before each test and releases the kit after it.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/case_run.hpp"
#include "app/driver.hpp"
#include "compressible/euler.hpp"
#include "solver/boundary.hpp"
#include "solver/projection.hpp"
#include "app/issue_screens.hpp"
#include "platform/kit.hpp"

namespace kb {
namespace {

// The rows fit a field of nx * scale pixels centred in at least 512, in a window 4 wider than that
// and 32 taller than ny * scale. For 40 x 20 at scale 8 the field is 320 wide, so x0 = (512 - 320)
// / 2 = 96, w = 516 and h = 160 + 32 = 192. For 100 x 50 it is 800 wide, so x0 = 0 and w = 804.
TEST(CaseWindow, CentresNarrowFields) {
    struct Row { int nx, ny, scale, x0, w, h; };
    const Row rows[] = {
        {40, 20, 8, 96, 516, 192},
        {100, 50, 8, 0, 804, 432},
        {64, 32, 8, 0, 516, 288},   // exactly 512 pixels: no offset
        {63, 10, 8, 4, 516, 112},   // odd remainder: integer halving
        {16, 8, 8, 192, 516, 96},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.nx) + "x" + std::to_string(r.ny));
        const CaseWindow w = case_window(r.nx, r.ny, r.scale);
        EXPECT_EQ(w.field_x0, r.x0);
        EXPECT_EQ(w.win_w, r.w);
        EXPECT_EQ(w.win_h, r.h);
    }
}

// Goes through a temporary file, rewound because writing leaves the position at its end.
std::string timing_log(int nstart, int nend, const std::vector<int>& ms) {
    std::FILE* f = std::tmpfile();
    write_timing_log(f, nstart, nend, ms);
    std::rewind(f);
    std::string out;
    // ch is an int so that EOF stays distinct from a byte of value 255.
    for (int ch; (ch = std::fgetc(f)) != EOF;) out += static_cast<char>(ch);
    std::fclose(f);
    return out;
}

const char kHeader[] = "Time Step ,    Computational Time / Step [ms] \n";

TEST(TimingLog, OneLinePerStepWithZeroForStepsNotRun) {
    // Closed after step 2 of a restart at 1: step 3 never ran.
    EXPECT_EQ(timing_log(1, 3, {0, 12, 0}),
              std::string(kHeader) + "         2         12 \n         3          0 \n");
    EXPECT_EQ(timing_log(0, 2, {5, 1234567}),
              std::string(kHeader) + "         1          5 \n         2    1234567 \n");
}

TEST(TimingLog, NothingToRunLeavesTheHeaderAlone) {
    EXPECT_EQ(timing_log(5, 5, {0, 0, 0, 0, 0}), kHeader);
    EXPECT_EQ(timing_log(0, -1, {}), kHeader);
    // Steps below 1 have no slot: they read 0 rather than outside the array.
    EXPECT_EQ(timing_log(-2, 0, {}), std::string(kHeader) + "        -1          0 \n         0          0 \n");
}

// A mode number outside 0 to 2 is not refused and has always run the compressible step.
TEST(AdvanceStep, ModesOutsideTheLowSpeedOnesTakeTheCompressibleStep) {
    for (int mode : {3, 4, -1}) {
        Case c;
        c.mode = mode;
        c.nx = 12;
        c.ny = 8;
        c.lx = 1.1;
        c.ly = 0.7;
        c.dx = c.dy = 0.1;
        c.opset = 1;
        c.nstages = 2;
        c.gamma = 1.4;
        c.R = 287.14;
        c.p0 = 1e5;
        c.rho_ref = 1.2;
        c.dt = 1e-5;
        Fields a, b;
        ASSERT_TRUE(allocate_fields(a, c.nx, c.ny, 0, 0));
        // Pressure and velocity are uniform while density cycles through 1.20 to 1.24, so the flow
        // has a density pattern to carry along and the step has something to change.
        for (std::size_t k = 0; k < a.size(); ++k) {
            a.rho[k] = 1.2 + 0.01 * static_cast<double>(k % 5);
            a.rhou[k] = a.rho[k] * 10.0;
            a.rhov[k] = 0.0;
            a.p[k] = c.p0;
            // In this mode rhox carries the total energy, p / (gamma - 1) + rho u^2 / 2, with
            // gamma - 1 = 0.4 and u^2 = 100.
            a.rhox[k] = c.p0 / 0.4 + 0.5 * a.rho[k] * 100.0;
            a.T[k] = c.p0 / (c.R * a.rho[k]);
        }
        // Copied before either step, so that both paths start from the same values.
        b = a;
        const Field before = a.rho;
        Sealed unused;
        advance_step(c, a, unused, 1, {});
        compressible_step(c, b);
        // The fields from advance_step already have their boundary conditions applied, so the
        // direct path must apply them before an exact comparison can hold.
        apply_boundary_conditions(c, b, true);
        EXPECT_TRUE(a.rho != before) << "mode " << mode << ": no step was taken";
        EXPECT_TRUE(a.rho == b.rho && a.rhou == b.rhou && a.rhox == b.rhox) << "mode " << mode;
    }
}

// The screens draw even when headless; the kit's fonts are released at the end.
class IssueScreens : public ::testing::Test {
protected:
    void SetUp() override { kit_use_headless(true); }
    void TearDown() override { kit_end(); }
};

TEST_F(IssueScreens, HeadlessPrintsAndReturns) {
    RunState run;
    run.headless = true;
    Issues issues;
    // The empty second line prints nothing: in the expected text "third" comes straight after the
    // first line.
    issues.block("Cannot find grid file in the root directory (loadcont)\n", "", "third");
    issues.warn("Mixture diffusivity (diff) is set as zero.");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(show_issues(run, issues));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Simulation will not be started for following issue(s).\n"
              "  Cannot find grid file in the root directory (loadcont)\n"
              "  third\n"
              // The next screen shows only its own lines.
              "Simulation will start, but something seems wrong...\n"
              "  Mixture diffusivity (diff) is set as zero.\n");
    EXPECT_EQ(run.case_abort, 1);

    // A warning alone does not abandon anything.
    run.case_abort = 0;
    Issues warning;
    warning.warn("Mixture diffusivity (diff) is set as zero.");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(show_issues(run, warning));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.case_abort, 0);
}

// First surface row (from the top) holding a pixel of exactly this colour, or -1.
int first_row_with(Colour c) {
    for (int y = 0; y < surface_height(); ++y)
        for (int x = 0; x < surface_width(); ++x)
            if (surface_pixel(x, y) == c) return y;
    return -1;
}

TEST_F(IssueScreens, LayoutFollowsTheWindowHeight) {
    struct Row { int h, heading, message; };
    // Both rows fit a heading at h / 4 + 10 and a message 50 below it: 288 / 4 + 10 = 82 and 96 /
    // 4 + 10 = 34. The checks allow 8 pixel rows, as the first ink of a glyph can lie below the
    // top of its text.
    for (const Row& r : {Row{288, 82, 132}, Row{96, 34, 84}}) {
        SCOPED_TRACE(r.h);
        set_screen_mode(516, r.h, 16, 60);
        ASSERT_EQ(kit_init(), 0);
        RunState run;
        run.headless = true;
        run.win_h = r.h;
        run.bg_colour = make_colour(6, 6, 12);
        ::testing::internal::CaptureStderr();
        show_issue(run, Issue{true, "Cannot find bc.bmp in the root directory (loadbc).", {}, {}});
        ::testing::internal::GetCapturedStderr();
        const int heading = first_row_with(make_colour(200, 200, 200));
        const int message = first_row_with(make_colour(255, 0, 0));
        EXPECT_GE(heading, r.heading);
        EXPECT_LT(heading, r.heading + 8);
        EXPECT_GE(message, r.message);
        EXPECT_LT(message, r.message + 8);
        EXPECT_EQ(surface_pixel(0, 0), run.bg_colour);
        kit_end();
    }
}

// Lines too long for the window are wrapped onto the rows below, not cut at its edge.
TEST_F(IssueScreens, LongLinesWrapInsideTheWindow) {
    set_screen_mode(516, 288, 16, 60);
    ASSERT_EQ(kit_init(), 0);
    RunState run;
    run.headless = true;
    run.win_w = 516;
    run.win_h = 288;
    const std::string long_line =
        "Cannot read dump/ru-000000100.dat: the file holds 1234 values where the grid of "
        "this case needs 5678 (another grid's dump?)";
    ::testing::internal::CaptureStderr();
    show_issue(run, Issue{true, long_line, "second line", {}});
    // Wrapping belongs to the drawing alone: stderr must hold the long line unbroken.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(long_line), std::string::npos);
    const Colour red = make_colour(255, 0, 0);
    // last starts far enough above the surface for ink in row 0 to count as a new text row, as 0 >
    // -10 + 4.
    int right = -1, rows = 0, last = -10;
    for (int y = 0; y < surface_height(); ++y) {
        bool ink = false;
        for (int x = 0; x < surface_width(); ++x)
            if (surface_pixel(x, y) == red) {
                ink = true;
                right = std::max(right, x);
            }
        // Gaps of up to three blank pixel rows stay within one text row, so a dot above its stem
        // is not counted twice. With last = 20, ink at 24 continues the row and ink at 25 begins
        // another.
        if (ink && y > last + 4) ++rows;  // a new text row begins
        if (ink) last = y;
    }
    EXPECT_LT(right, 516 - 10);  // nothing runs to the edge
    EXPECT_GE(rows, 3);          // the long line took two rows, then the second line
    kit_end();
}

}  // namespace
}  // namespace kb

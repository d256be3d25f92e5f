/*
 * Draws text onto the kit's 16-bit surface and judges the result by reading the pixels back. The
 * ink() helper reduces the surface to a bounding box, a pixel count and a tally per colour, which
 * the tests hold against the requested font size, the reported text width or an earlier drawing.
 * Because it scans the whole surface, a test that draws again has to clear the screen first, or
 * old ink would join the new.
 */
#include <cstdlib>
#include <cstring>
#include <vector>
#include <map>
#include <string>

#include "kit_fixture.hpp"

namespace {

using kbtest::KitTest;

struct Ink {
    // The box starts inside out, so the first lit pixel sets all four bounds, which are inclusive.
    // On a blank surface it stays that way, with count 0.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    std::map<std::uint16_t, int> colours;
};

Ink ink() {
    Ink k;
    for (int y = 0; y < kb::surface_height(); ++y)
        for (int x = 0; x < kb::surface_width(); ++x) {
            const std::uint16_t p = kb::surface_pixel(x, y);
            // Zero is taken as background, so text drawn in colour 0 would not be counted.
            if (!p) continue;
            k.x0 = std::min(k.x0, x);
            k.y0 = std::min(k.y0, y);
            k.x1 = std::max(k.x1, x);
            k.y1 = std::max(k.y1, y);
            ++k.count;
            ++k.colours[p];
        }
    return k;
}

class TextTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        kb::set_screen_mode(400, 100, 16, 60);
    }
};

TEST_F(TextTest, TextFitsTheRequestedHeightBelowItsTopLeftCorner) {
    for (int size : {8, 11, 12, 15, 16, 20, 29, 40}) {
        kb::clear_screen();
        kb::set_font_size(size);
        // Capitals reach the top of the line, descenders its bottom.
        kb::draw_text(10, 20, "HgjyQ|", 0xFFFF, 0);
        const Ink k = ink();
        SCOPED_TRACE("size " + std::to_string(size));
        EXPECT_GE(k.y0, 20);
        EXPECT_LE(k.y1, 20 + size - 1);
        // This is also the check that notices missing text: an empty box passes both bounds above
        // but has a hugely negative height. For size 11 the ink must span at least 33 / 4 = 8
        // rows.
        EXPECT_GE(k.y1 - k.y0 + 1, size * 3 / 4);  // the ink uses most of the line
        EXPECT_GE(k.x0, 10);
        EXPECT_LE(k.x0, 10 + size / 8);  // the left bearing of H
    }
}

TEST_F(TextTest, WidthMatchesWhatIsDrawn) {
    for (int size : {12, 16, 24}) {
        kb::set_font_size(size);
        for (const char* text : {"Input a new/existing project name.", "MW", "step = 000123"}) {
            kb::clear_screen();
            kb::draw_text(5, 10, text, 0xFFFF, 0);
            const Ink k = ink();
            const int w = kb::text_width(text, static_cast<int>(std::strlen(text)));
            SCOPED_TRACE(std::string(text) + " size " + std::to_string(size));
            // Ink ends within a couple of pixels of the advance width.
            EXPECT_LE(k.x1, 5 + w);
            // Drawing starts at x 5, so a width of 100 lets the last ink column fall from 102 to
            // 105.
            EXPECT_GE(k.x1, 5 + w - 3);
        }
    }
    kb::set_font_size(12);
    EXPECT_EQ(kb::text_width("abcdef", 3), kb::text_width("abc", 3));
    EXPECT_EQ(kb::text_width("abc", 0), 0);
    EXPECT_EQ(kb::text_width("ab", 50), kb::text_width("ab", 2));  // stops at the terminator
    EXPECT_LT(kb::text_width("abc", 3), kb::text_width("abcabc", 6));
}

TEST_F(TextTest, PlainTextBlendsItsColourAndTheEdgeStylesAddTheEdge) {
    const kb::Colour fg = kb::make_colour(220, 220, 220);
    const kb::Colour edge = kb::make_colour(0, 0, 255);
    kb::set_font_size(16);
    kb::draw_text(10, 10, "Kestrel 4.0", fg, edge);
    const Ink plain = ink();
    // Every pixel lies between the black background and the grey text: no edge colour.
    for (const auto& [c, n] : plain.colours) {
        // Unpacks 5 bits of red, 6 of green and 5 of blue. Grey 220 cut to those depths is 27, 55,
        // 27, so 2r - g is -1; any blend with the blue edge would lift b above r.
        const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        EXPECT_LE(std::abs(2 * r - g), 2) << c;  // 5- and 6-bit rounding
        EXPECT_EQ(r, b) << c;
    }
    // The map holds one entry per colour, so this asks whether the colour occurs, not how many
    // pixels have it.
    EXPECT_EQ(plain.colours.count(fg), 1u);  // stems reach the full colour

    for (int style : {1, 3}) {
        SCOPED_TRACE(style);
        kb::clear_screen();
        kb::set_font_style(style);
        kb::draw_text(10, 10, "Kestrel 4.0", fg, edge);
        const Ink edged = ink();
        EXPECT_GT(edged.colours.count(edge), 0u);
        // The font size is still 16 and the text sits at the same place, so the two boxes can be
        // compared directly.
        EXPECT_EQ(edged.x0, plain.x0 - 1);  // one pixel around the glyphs
        EXPECT_EQ(edged.y1, plain.y1 + 1);
    }
}

TEST_F(TextTest, ThickerFontsHaveMoreInk) {
    kb::set_font_size(16);
    int last = 0;
    for (int thickness : {1, 6}) {
        kb::clear_screen();
        kb::set_font_thickness(thickness);
        kb::draw_text(10, 10, "Project name:", 0xFFFF, 0);
        const int count = ink().count;
        // With last at 0 the first pass only asks for some ink; the second needs over a tenth
        // more, such as 221 pixels after 200. The thinner weight must therefore come first.
        EXPECT_GT(count, last * 11 / 10) << thickness;
        last = count;
    }
}

TEST_F(TextTest, FormattedTextIsTheFormattedString) {
    kb::draw_text(10, 10, "t = 0.250 s, step 42", 0xFFFF, 0);
    std::vector<std::uint16_t> want;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x) want.push_back(kb::surface_pixel(x, y));
    kb::clear_screen();
    kb::draw_text_format(10, 10, 0xFFFF, "t = %.3f s, step %d", 0.25, 42);
    std::vector<std::uint16_t> got;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x) got.push_back(kb::surface_pixel(x, y));
    EXPECT_EQ(got, want);
    // Results longer than the limit are cut, not overrun.
    const std::string big(5000, 'W');
    kb::draw_text_format(0, 50, 0xFFFF, "%s%s", big.c_str(), big.c_str());
    // Nothing is checked after these calls: the test passes if they return, whether the text is
    // off the surface, empty or null.
    kb::draw_text(-100000, 50, "off the buffer", 0xFFFF, 0xFFFF);
    kb::draw_text(0, 0, "", 0xFFFF, 0);
    kb::draw_text(0, 0, nullptr, 0xFFFF, 0);
}

TEST_F(TextTest, UnknownFaceFallsBackToTheDefault) {
    kb::set_font_name("NoSuchFace");
    const int w = kb::text_width("Hello", 5);
    kb::set_font_name(nullptr);
    EXPECT_EQ(w, kb::text_width("Hello", 5));
    // Two zero widths would also be equal, so this makes sure a font was really measured.
    EXPECT_GT(w, 0);
}

TEST_F(TextTest, MissingFontFilesMeanNoTextAndNoCrash) {
    // The kit is stopped before the variable changes, so that the next start runs with the new
    // font directory.
    kb::kit_end();
    setenv("KESTRELBAY_FONT_DIR", path("nofonts").c_str(), 1);
    ASSERT_EQ(kb::kit_init(), 0);
    kb::draw_text(10, 10, "Hello", 0xFFFF, 0);
    kb::draw_text_format(10, 30, 0xFFFF, "%d", 12);
    EXPECT_EQ(ink().count, 0);
    EXPECT_EQ(kb::text_width("Hello", 5), 0);
    kb::kit_end();
    // The variable belongs to the whole process, so it is removed and the kit restarted to show
    // that text comes back.
    unsetenv("KESTRELBAY_FONT_DIR");
    ASSERT_EQ(kb::kit_init(), 0);
    EXPECT_GT(kb::text_width("Hello", 5), 0);
}

// The underscore sits lowest of all marks; at some resolutions it fell a row below the line
// and was cut off ("WENO LFR" for "WENO_LFR" in the issue screens' 13-pixel bold).
TEST_F(TextTest, UnderscoresAreDrawnAtEverySizeAndWeight) {
    for (int thickness : {4, 6})
        for (int size = 8; size <= 24; ++size) {
            SCOPED_TRACE("size " + std::to_string(size) + " thickness " + std::to_string(thickness));
            kb::set_font_size(size);
            kb::set_font_thickness(thickness);
            kb::clear_screen();
            kb::draw_text(10, 20, "_", 0xFFFF, 0);
            const Ink k = ink();
            EXPECT_GE(k.y0, 20);
            EXPECT_LE(k.y1, 20 + size - 1);
            // Fails on a blank surface too, where the two row checks above would pass. At size 8
            // the stroke must cover at least 3 columns, at size 24 at least 7.
            EXPECT_GE(k.x1, k.x0 + size / 4);  // a stroke, not a stray pixel
        }
}

}  // namespace

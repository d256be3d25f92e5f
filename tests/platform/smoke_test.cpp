/*
 * Runs short end-to-end checks of the headless kit: a box goes through a BMP file and back, text
 * leaves lit pixels, and a script feeds keys and typed text through the message pump. The script
 * test depends on its exact sequence of pumps, presents and key reads.
 */
#include <cstring>

#include "kit_fixture.hpp"

namespace {

using kbtest::KitTest;

TEST_F(KitTest, DrawSaveAndReloadABox) {
    // The far corner is excluded: the box covers x 2 to 5 and y 3 to 4, so (6,4) and (5,5) stay
    // black.
    kb::draw_box(2, 3, 6, 5, kb::make_colour(255, 255, 255), 1);
    EXPECT_EQ(kb::surface_pixel(2, 3), 0xFFFF);
    EXPECT_EQ(kb::surface_pixel(5, 4), 0xFFFF);
    EXPECT_EQ(kb::surface_pixel(6, 4), 0);
    EXPECT_EQ(kb::surface_pixel(5, 5), 0);
    ASSERT_EQ(kb::save_screen_rect_bmp(0, 0, 8, 8, path("a.bmp").c_str()), 0);
    const int img = kb::load_image(path("a.bmp").c_str());
    ASSERT_GE(img, 0);
    int w = 0, h = 0, r = 0, g = 0, b = 0, a = 0;
    ASSERT_EQ(kb::get_image_size(img, &w, &h), 0);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    kb::read_image_pixel(img, 2, 3, &r, &g, &b, &a);
    EXPECT_EQ(r + g + b, 765);
    kb::read_image_pixel(img, 2, 5, &r, &g, &b, &a);
    EXPECT_EQ(r + g + b, 0);
    kb::free_image(img);
}

TEST_F(KitTest, TextDrawsSomething) {
    kb::draw_text(1, 1, "Hello", kb::make_colour(255, 255, 255), 0);
    int lit = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) lit += kb::surface_pixel(x, y) != 0;
    EXPECT_GT(lit, 20);
    EXPECT_GT(kb::text_width("Hello", 5), 20);
}

TEST_F(KitTest, ScriptDrivesKeysAndTextEntry) {
    // The leading number follows presented frames: the typing and Enter arrive at the first pump,
    // Q after two calls of present_frame.
    script("0 type ab c\n0 key Enter\n2 key Q 2\n");
    const int entry = kb::make_text_entry(30, 0, 1, 0, 0);
    kb::activate_text_entry(entry);
    EXPECT_EQ(kb::pump_messages(), 0);
    EXPECT_EQ(kb::text_entry_state(entry), 1);
    char text[31];
    kb::get_text_entry_string(text, entry);
    EXPECT_STREQ(text, "ab c");
    kb::delete_text_entry(entry);
    kb::present_frame();
    kb::pump_messages();
    // Enter came and went before anything looked: the first sample still sees it, once.
    EXPECT_EQ(kb::key_down(kb::KEY_RETURN), 1);
    EXPECT_EQ(kb::key_down(kb::KEY_Q), 0);
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_RETURN), 0);
    kb::present_frame();
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_Q), 1);
}

}  // namespace

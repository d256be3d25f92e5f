// The window backend on SDL's dummy video driver: events pushed into SDL's queue reach the
// kit exactly as a real window's would.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "kit_fixture.hpp"

namespace {

class WindowBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        kb::kit_use_headless(false);
        kb::set_screen_mode(120, 80, 16, 60);
        ASSERT_EQ(kb::kit_init(), 0) << kb::kit_error();
        ASSERT_FALSE(kb::kit_headless());
    }
    void TearDown() override {
        kb::kit_end();
        kb::kit_use_headless(true);
    }
    static void push_key(SDL_Scancode sc, bool down) {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.scancode = sc;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&ev);
    }
    static void push_text(const char* text) {
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        std::strncpy(ev.text.text, text, sizeof ev.text.text - 1);
        SDL_PushEvent(&ev);
    }
};

TEST_F(WindowBackendTest, KeysTextAndCloseArriveThroughThePump) {
    push_key(SDL_SCANCODE_PAGEUP, true);
    EXPECT_EQ(kb::pump_messages(), 0);
    EXPECT_EQ(kb::key_down(kb::KEY_PGUP), 1);
    push_key(SDL_SCANCODE_PAGEUP, false);
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_PGUP), 0);

    const int entry = kb::make_text_entry(30, 0, 1, 0, 0);
    kb::activate_text_entry(entry);
    push_text("ca\xC3\xA9se1");  // the accented letter is not single-byte
    push_key(SDL_SCANCODE_BACKSPACE, true);
    push_key(SDL_SCANCODE_RETURN, true);
    kb::pump_messages();
    char text[31];
    kb::get_text_entry_string(text, entry);
    EXPECT_STREQ(text, "case");
    EXPECT_EQ(kb::text_entry_state(entry), 1);
    kb::delete_text_entry(entry);

    // Drawing and presenting through the streaming texture, also after a resize.
    kb::draw_box(0, 0, 10, 10, kb::make_colour(255, 255, 255), 1);
    kb::present_frame();
    kb::set_screen_mode(200, 100, 16, 60);
    EXPECT_EQ(kb::surface_width(), 200);
    kb::present_frame();
    EXPECT_EQ(kb::window_minimised(), 0);
    kb::set_window_title("Kestrelbay ver 4.0 - case: t");
    kb::set_window_icon(104);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(kb::pump_messages(), -1);
    kb::wait_ms(5);
    EXPECT_EQ(kb::pump_messages(), -1);  // closed for good
}

TEST_F(WindowBackendTest, QuickTapsAndClicksAreSeenByOneSample) {
    // Pressed and released between two samples, as xdotool, a fast finger or a touchpad does.
    push_key(SDL_SCANCODE_RETURN, true);
    push_key(SDL_SCANCODE_RETURN, false);
    for (int button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT}) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event ev{};
            ev.type = type;
            ev.button.button = static_cast<Uint8>(button);
            ev.button.timestamp = SDL_GetTicks();
            SDL_PushEvent(&ev);
        }
    }
    kb::pump_messages();
    kb::pump_messages();  // waits pump several times before the program samples the key
    SDL_Delay(200);       // however late the program looks
    EXPECT_EQ(kb::key_down(kb::KEY_RETURN), 1);
    EXPECT_EQ(kb::key_down(kb::KEY_RETURN), 1);  // every read of the sample agrees
    EXPECT_EQ(kb::mouse_buttons(), 3);
    EXPECT_EQ(kb::mouse_pressed(3), 3);  // taken: a click is reported until something takes it
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_RETURN), 0);  // the next sample sees it released
    EXPECT_EQ(kb::mouse_buttons(), 0);
    EXPECT_EQ(kb::any_input(7), 0);
}

TEST_F(WindowBackendTest, WaitsSleepInTheWindowBackend) {
    const long long t0 = kb::now_ms();
    kb::wait_ms(30);
    EXPECT_GE(kb::now_ms() - t0, 30);
    EXPECT_EQ(kb::kit_init(), 0);  // a second start changes nothing
}

TEST(KitStart, NoDisplayIsAnErrorWithText) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    kb::kit_use_headless(false);
    EXPECT_EQ(kb::kit_init(), -1);
    EXPECT_NE(std::strlen(kb::kit_error()), 0u);
    kb::kit_use_headless(true);
    EXPECT_EQ(kb::kit_init(), 0);  // headless needs no display
    kb::kit_end();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

}  // namespace

/*
 * Checks how keys, mouse, text entry and cell edits reach a program through the kit. Input comes
 * in by two routes: a script whose events are tied to frame numbers, or timed events handed
 * straight to kb::detail. Either way pump_messages takes the sample that the readers then look at,
 * and present_frame ends the pass and moves on to the next frame, so the usual order is pump,
 * read, present. Some reads use up what they report, so their order matters too. The kit's state
 * is global: a test that needs several fresh starts calls kit_end and kit_init between them.
 */
#include <SDL.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kit_fixture.hpp"
#include "platform/kit_internal.hpp"

namespace {

using kbtest::KitTest;

// Spot checks on the key table, then a sweep over the whole scancode range for duplicates. The
// plain numbers are DirectInput codes written out. A key without a code, such as F24, gives 0 just
// as an unknown scancode does.
TEST(KeyMap, SdlScancodesMapToDirectInputCodes) {
    struct Case {
        SDL_Scancode sdl;
        int code;
    };
    for (const Case c : {Case{SDL_SCANCODE_ESCAPE, kb::KEY_ESCAPE}, Case{SDL_SCANCODE_1, kb::KEY_1},
                         Case{SDL_SCANCODE_9, kb::KEY_9}, Case{SDL_SCANCODE_0, kb::KEY_0},
                         Case{SDL_SCANCODE_Q, kb::KEY_Q}, Case{SDL_SCANCODE_W, kb::KEY_W},
                         Case{SDL_SCANCODE_R, kb::KEY_R}, Case{SDL_SCANCODE_T, kb::KEY_T},
                         Case{SDL_SCANCODE_P, kb::KEY_P}, Case{SDL_SCANCODE_G, kb::KEY_G},
                         Case{SDL_SCANCODE_K, kb::KEY_K}, Case{SDL_SCANCODE_B, kb::KEY_B},
                         Case{SDL_SCANCODE_RETURN, kb::KEY_RETURN},
                         Case{SDL_SCANCODE_LCTRL, kb::KEY_LCONTROL},
                         Case{SDL_SCANCODE_RCTRL, kb::KEY_RCONTROL},
                         Case{SDL_SCANCODE_LSHIFT, kb::KEY_LSHIFT},
                         Case{SDL_SCANCODE_RSHIFT, kb::KEY_RSHIFT},
                         Case{SDL_SCANCODE_SPACE, kb::KEY_SPACE}, Case{SDL_SCANCODE_UP, kb::KEY_UP},
                         Case{SDL_SCANCODE_DOWN, kb::KEY_DOWN}, Case{SDL_SCANCODE_LEFT, kb::KEY_LEFT},
                         Case{SDL_SCANCODE_RIGHT, kb::KEY_RIGHT},
                         Case{SDL_SCANCODE_PAGEUP, kb::KEY_PGUP},
                         Case{SDL_SCANCODE_PAGEDOWN, kb::KEY_PGDN},
                         Case{SDL_SCANCODE_DELETE, kb::KEY_DELETE},
                         Case{SDL_SCANCODE_BACKSPACE, 14}, Case{SDL_SCANCODE_A, 30},
                         Case{SDL_SCANCODE_M, 50}, Case{SDL_SCANCODE_CAPSLOCK, 58},
                         Case{SDL_SCANCODE_F12, 88}, Case{SDL_SCANCODE_KP_ENTER, 156},
                         Case{SDL_SCANCODE_UNKNOWN, 0}, Case{SDL_SCANCODE_F24, 0}})
        EXPECT_EQ(kb::detail::scan_code_from_sdl(c.sdl), c.code) << SDL_GetScancodeName(c.sdl);
    // No two SDL keys share a code.
    std::set<int> seen;
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        const int code = kb::detail::scan_code_from_sdl(s);
        // 0 means no code and is shared by many scancodes, so it stays out of the duplicate check.
        if (code) {
            EXPECT_TRUE(seen.insert(code).second) << SDL_GetScancodeName(static_cast<SDL_Scancode>(s));
        }
    }
}

// A key line presses at its frame and releases after the given number of frames, one if none is
// given; down and up are separate events. Keys go by name in any case or by code, and 200 is the
// code of Up.
TEST_F(KitTest, ScriptedKeysAreHeldForTheirFrames) {
    script("# comment line\n"
           "1 key Space 3   # held three frames\n"
           "2 down 200\n"
           "4 up Up\n"
           "2 key lshift\n");
    struct Seen {
        int space, up, shift;
    };
    std::vector<Seen> seen;
    for (int frame = 0; frame < 6; ++frame) {
        kb::pump_messages();
        // Read between the pump that applies this frame's events and the present that moves the
        // frame number on; any other order would shift the table below by a frame.
        seen.push_back({kb::key_down(kb::KEY_SPACE), kb::key_down(kb::KEY_UP), kb::key_down(kb::KEY_LSHIFT)});
        kb::present_frame();
    }
    // The columns are space, up and shift. Space is held for frames 1 to 3, Up from 2 until its
    // release at 4, and the left shift for frame 2 alone.
    const std::vector<std::array<int, 3>> want = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1},
                                                  {1, 1, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ((std::array<int, 3>{seen[f].space, seen[f].up, seen[f].shift}), want[f]) << "frame " << f;
    // The last events were the releases at frame 4, so nothing is left to come.
    EXPECT_TRUE(kb::kit_input_exhausted());
}

// A loop that pumps without presenting would never reach a later script frame, so a thousand idle
// pumps count as one frame. A hundred thousand of them in a row end the wait by reporting the
// window closed.
TEST_F(KitTest, IdlePumpsAdvanceTheFrameClockAndEndAHungWait) {
    script("2 key Escape\n");
    int pumps = 0;
    while (!kb::key_down(kb::KEY_ESCAPE) && pumps < 5000) {
        kb::pump_messages();
        ++pumps;
    }
    EXPECT_EQ(pumps, 2000);  // two frames of a thousand pumps each
    EXPECT_FALSE(kb::kit_input_exhausted());  // the release is still to come
    // Nothing will ever arrive now: the wait ends with the window reported closed.
    long long more = 0;
    while (kb::pump_messages() == 0 && more < 200000) ++more;
    // The pump that returned -1 ended the loop before more was raised, hence the 1: 2000 + 97999 +
    // 1 = 100000.
    EXPECT_EQ(more + pumps + 1, 100000);
    EXPECT_EQ(kb::pump_messages(), -1);  // and stays closed
    // Closing lets go of the key, although its scripted release at frame 3 was never reached by
    // presenting.
    EXPECT_EQ(kb::key_down(kb::KEY_ESCAPE), 0);
}

// The idle limit counts from the last present. The 300000 pumps are three times the limit, but the
// longest stretch without a present is 50000.
TEST_F(KitTest, PresentingKeepsTheRunAlive) {
    for (int k = 0; k < 300000; ++k) {
        ASSERT_EQ(kb::pump_messages(), 0) << k;
        if (k % 50000 == 0) kb::present_frame();
    }
    // Presents fall at k = 0, 50000 and so on to 250000. The frames that idle pumps add to the
    // clock are not counted as presented.
    EXPECT_EQ(kb::frames_presented(), 6);
}

// Buttons form a bit mask, so 3 is left and right together, and it stays set until the next button
// line. The mask given to any_input picks the sources: bit 1 is the keyboard, and 7 takes in the
// mouse buttons as well.
TEST_F(KitTest, ScriptedMouseButtonsAndClose) {
    script("0 mouse 12 34\n1 button 3\n2 button 0\n3 close\n");
    int x = -1, y = -1;
    kb::pump_messages();
    kb::get_mouse_position(&x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    // Moving the pointer is not input in this sense.
    EXPECT_EQ(kb::any_input(7), 0);
    kb::present_frame();
    kb::pump_messages();
    EXPECT_EQ(kb::mouse_buttons(), 3);
    EXPECT_NE(kb::any_input(7), 0);
    EXPECT_EQ(kb::any_input(1), 0);  // keys only
    kb::present_frame();
    // The close is due at frame 3, so frame 2 still pumps normally.
    EXPECT_EQ(kb::pump_messages(), 0);
    EXPECT_EQ(kb::mouse_buttons(), 0);
    kb::present_frame();
    EXPECT_EQ(kb::pump_messages(), -1);
    // A wait does not bring a closed window back.
    kb::wait_ms(10);
    EXPECT_EQ(kb::pump_messages(), -1);
}

// Code 58 is Caps Lock. It is never released here, so the second result must come from W.
TEST_F(KitTest, AnyInputIgnoresLockKeys) {
    script("0 down 58\n1 down W\n");
    kb::pump_messages();
    EXPECT_EQ(kb::any_input(7), 0);
    kb::present_frame();
    kb::pump_messages();
    EXPECT_NE(kb::any_input(7), 0);
}

// The tab and both bytes of the accented letter are dropped, which leaves "abc d". After the
// backspace four characters remain, so four of the ten digits fit into the length of 8. This entry
// was made with 0 as second argument, and Escape leaves it open.
TEST_F(KitTest, TextEntryTakesPrintableBytesUpToItsLength) {
    script("0 type ab\tc\xC3\xA9 d\n"
           "1 key Backspace\n"
           "2 type 0123456789\n"
           "3 key Escape\n"
           "4 type !\n"
           "5 key Enter\n"
           "6 type late\n");
    const int entry = kb::make_text_entry(8, 0, 1, 0, 0);
    kb::activate_text_entry(entry);
    // Eight characters and the terminating zero.
    char text[9];
    const std::vector<std::string> want = {"abc d", "abc ", "abc 0123", "abc 0123", "abc 0123",
                                           "abc 0123", "abc 0123"};
    for (int frame = 0; frame < 7; ++frame) {
        kb::pump_messages();
        kb::get_text_entry_string(text, entry);
        EXPECT_EQ(std::string(text), want[frame]) << "frame " << frame;
        // State 0 is still being edited, 1 is finished with Enter, and -1 is an entry that no
        // longer exists. Once finished it takes no more text.
        EXPECT_EQ(kb::text_entry_state(entry), frame >= 5 ? 1 : 0) << "frame " << frame;
        kb::present_frame();
    }
    kb::delete_text_entry(entry);
    EXPECT_EQ(kb::text_entry_state(entry), -1);
}

// The second argument is 1 for the first entry, which lets Escape cancel it. The other entry is
// never activated, so neither the typing nor the Escape may touch it.
TEST_F(KitTest, EntryDrawsItsTextAndCursorAndEscapeCanCancel) {
    script("0 type hi\n1 key Escape\n");
    const int entry = kb::make_text_entry(30, 1, 1, 0, 0);
    const int other = kb::make_text_entry(30, 0, 1, 0, 0);
    ASSERT_NE(entry, other);
    kb::activate_text_entry(entry);
    kb::set_text_entry_colours(kb::make_colour(254, 254, 254), kb::make_colour(0, 255, 0), 0);
    kb::pump_messages();
    kb::draw_text_entry(5, 5, entry);
    // The cursor stands right after the text drawn from x = 5, and its pixels must lie in the four
    // columns from here.
    const int cursor_x = 5 + kb::text_width("hi", 2);
    int text = 0, cursor = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint16_t p = kb::surface_pixel(x, y);
            // Blending gives the glyph edges colours between text and background, so whatever is
            // neither background nor cursor counts as text.
            text += p != 0 && p != kb::make_colour(0, 255, 0);  // the text, blended
            if (kb::surface_pixel(x, y) == kb::make_colour(0, 255, 0)) {
                ++cursor;
                EXPECT_GT(x, cursor_x - 1);
                EXPECT_LT(x, cursor_x + 4);
            }
        }
    EXPECT_GT(text, 10);
    EXPECT_GE(cursor, 12);
    kb::present_frame();
    kb::pump_messages();
    // Cancelling removes the entry, so it reads like a deleted one.
    EXPECT_EQ(kb::text_entry_state(entry), -1);
    EXPECT_EQ(kb::text_entry_state(other), 0);
    char buffer[31];
    kb::get_text_entry_string(buffer, other);
    EXPECT_STREQ(buffer, "");
}

// Loading must fail as a whole with -1 and say why. Lines are counted from 1, and a good first
// line does not hide a bad second one. The messages are searched for as substrings, so the kit may
// add more around them.
TEST_F(KitTest, ScriptErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case c : {Case{"0 key Enter\nx key Q\n", "line 2: expected a frame number"},
                         Case{"0 jump\n", "line 1: unknown command \"jump\""},
                         Case{"0 key Hyper\n", "unknown key \"Hyper\""},
                         Case{"0 key 256\n", "unknown key \"256\""},
                         Case{"0 key Q -1\n", "expected a number of frames"},
                         Case{"0 mouse 3\n", "wrong number of arguments"},
                         Case{"0 button 9\n", "button mask"},
                         Case{"-1 close\n", "expected a frame number"},
                         Case{"5\n", "missing command"},
                         Case{"0 paint lava 1 1 2 2\n", "unknown cell kind \"lava\""},
                         Case{"0 paint wall 1 1 2\n", "wrong number of arguments"},
                         Case{"0 erase 1 -1 2 2\n", "expected cell indices"},
                         Case{"0 erase 1 1 2 x\n", "expected cell indices"},
                         Case{"0 move-object 1\n", "wrong number of arguments"},
                         Case{"0 move-object 1 up\n", "expected a move in cells"}}) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(path("bad.txt")) << c.text;
        std::string err;
        EXPECT_EQ(kb::kit_load_input_script(path("bad.txt").c_str(), &err), -1) << c.text;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    std::string err;
    EXPECT_EQ(kb::kit_load_input_script(path("none.txt").c_str(), &err), -1);
    EXPECT_NE(err.find("none.txt"), std::string::npos);
}

// Edits reach the program at their frame, in the file's order, each once.
TEST_F(KitTest, ScriptedCellEditsAreHandedOverAtTheirFrame) {
    script("2 move-object -3 1\n"
           "0 paint inflow2 4 5 6 7   # a comment\n"
           "0 erase 9 8 1 2\n");
    std::vector<kb::CellEditRecord> got;
    // Nothing is due before the first pump, not even the edits of frame 0.
    EXPECT_FALSE(kb::kit_take_cell_edits(&got));
    kb::pump_messages();
    ASSERT_TRUE(kb::kit_take_cell_edits(&got));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].op, kb::CellEditOp::Paint);
    EXPECT_EQ(got[0].kind, kb::CellKind::Inflow2);
    EXPECT_EQ(std::vector<int>({got[0].i0, got[0].j0, got[0].i1, got[0].j1}),
              std::vector<int>({4, 5, 6, 7}));
    // The corners arrive as written, here with i0 = 9 above i1 = 1; putting them in order is left
    // to the receiver.
    EXPECT_EQ(got[1].op, kb::CellEditOp::Erase);
    EXPECT_EQ(std::vector<int>({got[1].i0, got[1].j0, got[1].i1, got[1].j1}),
              std::vector<int>({9, 8, 1, 2}));
    // Taking the edits empties the queue, so a second call in the same frame finds none.
    EXPECT_FALSE(kb::kit_take_cell_edits(&got));
    kb::present_frame();
    kb::pump_messages();
    EXPECT_FALSE(kb::kit_take_cell_edits(&got));
    kb::present_frame();
    kb::pump_messages();
    // Emptied so that the size below counts this frame's edits alone.
    got.clear();
    ASSERT_TRUE(kb::kit_take_cell_edits(&got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].op, kb::CellEditOp::MoveObject);
    EXPECT_EQ(got[0].di, -3);
    EXPECT_EQ(got[0].dj, 1);
    EXPECT_EQ(got[0].frame, 2);
}

// Frames may also pass without a pump. The next pump then applies all that has come due, in frame
// order.
TEST_F(KitTest, EventsApplyInFrameOrderWhateverTheirLineOrder) {
    script("3 key R\n1 key T\n1 key W 5\n");
    kb::present_frame();
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_T), 1);
    EXPECT_EQ(kb::key_down(kb::KEY_W), 1);
    EXPECT_EQ(kb::key_down(kb::KEY_R), 0);
    // Two presents lead from frame 1 to frame 3, so one pump handles both T's release at 2 and R's
    // press at 3. W, held for five frames from 1, is still down.
    kb::present_frame();
    kb::present_frame();
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_T), 0);
    EXPECT_EQ(kb::key_down(kb::KEY_R), 1);
    EXPECT_EQ(kb::key_down(kb::KEY_W), 1);
    // Codes outside 0 to 255 read as not pressed.
    EXPECT_EQ(kb::key_down(-1) + kb::key_down(256), 0);
}

// Sampling as a person presses keys: events straight into the kit, time from the headless
// clock (every wait counts), a pump ending each sample.
TEST_F(KitTest, ATapBetweenTwoSamplesIsSeenOnceAtTheNext) {
    namespace d = kb::detail;
    // Press and release both arrive before the pump, so the key is already up when sampled. The
    // press is latched, or a quick tap would be lost.
    d::key_event(kb::KEY_SPACE, true, d::input_clock_ms());
    d::key_event(kb::KEY_SPACE, false, d::input_clock_ms());
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_SPACE), 1);
    EXPECT_EQ(kb::key_down(kb::KEY_SPACE), 1);  // every read of one sample agrees
    EXPECT_EQ(kb::any_input(1), 1);
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_SPACE), 0);
    EXPECT_EQ(kb::any_input(7), 0);
}

// key_down notes that a press has been reported. Key 3 was read while held, so its release simply
// shows it up; key 5 was not, so its press is still owed and shows for one sample after the
// release.
TEST_F(KitTest, AKeySeenUpIsNotReplayedOnceARead) {
    namespace d = kb::detail;
    for (int code : {kb::KEY_3, kb::KEY_5}) d::key_event(code, true, 0);
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_3), 1);  // 5 is not asked about in this sample
    for (int code : {kb::KEY_3, kb::KEY_5}) d::key_event(code, false, 0);
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_3), 0);
    EXPECT_EQ(kb::key_down(kb::KEY_5), 1);  // its press was never reported: it is now
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_5), 0);
}

// A pass reads the mouse, waits and pumps, then reads the keys; a long step makes the
// gap between them wide. Taps and clicks that fall in it must still act, once.
TEST_F(KitTest, TapsBetweenTheReadersOfAPassActOnce) {
    namespace d = kb::detail;
    struct Tap {
        const char* what;
        bool button;  // right button, else the digit 5
        bool read_before_present;  // the reader comes in the same pass, else in the next
    };
    for (const Tap t : {Tap{"key read later in the pass", false, true},
                        Tap{"key read in the next pass", false, false},
                        Tap{"click read later in the pass", true, true},
                        Tap{"click read in the next pass", true, false}}) {
        SCOPED_TRACE(t.what);
        // Start afresh, so that no latched press or clock time carries over from the previous
        // case.
        kb::kit_end();
        ASSERT_EQ(kb::kit_init(), 0);
        kb::pump_messages();
        (void)kb::mouse_buttons();  // the pass's first reader samples before the tap
        const long long at = d::input_clock_ms();
        if (t.button) {
            d::button_event(2, true, at);
        } else {
            d::key_event(kb::KEY_5, true, at);
        }
        // This pump samples the press, but the readers that follow do not ask for it as a new
        // press. Reading mouse_buttons does not use up a click that mouse_pressed has yet to
        // report.
        kb::pump_messages();
        (void)kb::mouse_buttons();  // ... or just after it, looking at something else
        (void)kb::key_down(kb::KEY_1);
        if (t.button) d::button_event(2, false, at + 120);
        else d::key_event(kb::KEY_5, false, at + 120);
        // The wait samples again and sees the release, so the read below comes when the key or
        // button is already up.
        kb::wait_ms(200);
        if (!t.read_before_present) kb::present_frame();
        // mouse_pressed returns a mask, 2 for the right button; halving it gives the same 0 or 1
        // as key_pressed.
        auto read = [&] { return t.button ? kb::mouse_pressed(2) / 2 : kb::key_pressed(kb::KEY_5); };
        EXPECT_EQ(read(), 1);
        kb::present_frame();
        kb::pump_messages();
        EXPECT_EQ(read(), 0) << "acted twice";
        kb::present_frame();
        kb::pump_messages();
        EXPECT_EQ(read(), 0);
    }
}

// An unread press does not wait for ever: one pass past the one that sampled it, it is gone.
TEST_F(KitTest, AnUnreadTapLastsOneExtraPass) {
    namespace d = kb::detail;
    d::key_event(kb::KEY_7, true, 0);
    d::key_event(kb::KEY_7, false, 1);
    kb::pump_messages();
    (void)kb::key_down(kb::KEY_1);
    // After one present the press could still be read, as in the test above; the second one drops
    // it.
    kb::present_frame();
    kb::present_frame();
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_7), 0);
    EXPECT_EQ(kb::key_pressed(kb::KEY_7), 0);
}

// Ignoring covers keys still held and taps not yet sampled. A held key stays silent until it is
// released and pressed anew.
TEST_F(KitTest, IgnoredKeysActOnlyWhenPressedAgain) {
    namespace d = kb::detail;
    d::key_event(kb::KEY_RETURN, true, 0);  // held through the ignoring frames
    d::key_event(kb::KEY_Q, true, 0);       // tapped during them
    d::key_event(kb::KEY_Q, false, 0);
    // Works at once, without a pump in between.
    kb::ignore_held_input();
    EXPECT_EQ(kb::key_down(kb::KEY_RETURN), 0);
    for (int k = 0; k < 3; ++k) {
        kb::pump_messages();
        EXPECT_EQ(kb::key_down(kb::KEY_RETURN), 0);
        EXPECT_EQ(kb::key_down(kb::KEY_Q), 0);
        EXPECT_EQ(kb::any_input(7), 0);
    }
    // The release ends the ignoring but must not itself count as a press.
    d::key_event(kb::KEY_RETURN, false, 0);
    kb::pump_messages();
    EXPECT_EQ(kb::key_down(kb::KEY_RETURN), 0);
    d::key_event(kb::KEY_RETURN, true, 0);
    kb::pump_messages();
    EXPECT_EQ(kb::key_pressed(kb::KEY_RETURN), 1);
}

// A new press reads as pressed until the frame is presented. Then a hold is silent until 400 ms
// after the press and from there on reads as pressed again, while key_down stays 1 throughout.
TEST_F(KitTest, APressIsNewForOneFrameThenRepeatsAfterTheDelay) {
    namespace d = kb::detail;
    d::key_event(kb::KEY_SPACE, true, d::input_clock_ms());
    kb::pump_messages();
    EXPECT_EQ(kb::key_pressed(kb::KEY_SPACE), 1);
    kb::wait_ms(100);  // a wait inside the pass samples again: still the same new press
    EXPECT_EQ(kb::key_pressed(kb::KEY_SPACE), 1);
    kb::present_frame();
    struct At {
        int ms, pressed;
    };
    int now = 100;
    for (const At a : {At{150, 0}, At{399, 0}, At{400, 1}, At{450, 1}}) {
        // Waits for the difference, as the listed times count from the press: 50, 249, 1 and 50
        // ms. The samples at 399 and 400 pin the delay to the millisecond.
        kb::wait_ms(a.ms - now);
        now = a.ms;
        EXPECT_EQ(kb::key_pressed(kb::KEY_SPACE), a.pressed) << a.ms;
        EXPECT_EQ(kb::key_down(kb::KEY_SPACE), 1) << a.ms;
        kb::present_frame();
    }
    // The keyboard's own repeat is not a new press: the hold goes on repeating.
    d::key_event(kb::KEY_SPACE, true, now);
    kb::present_frame();
    kb::wait_ms(10);
    EXPECT_EQ(kb::key_pressed(kb::KEY_SPACE), 1);
    d::key_event(kb::KEY_SPACE, false, now + 10);
    kb::pump_messages();
    EXPECT_EQ(kb::key_pressed(kb::KEY_SPACE), 0);
}

// A click close to the window gaining focus is taken as the one that activated it and is dropped,
// whichever of the two events arrives first. Gaps of 40 and 30 ms drop it; 200 ms lets it through.
TEST_F(KitTest, MouseClicksLatchAndTheActivatingClickIsDropped) {
    namespace d = kb::detail;
    struct Click {
        const char* what;
        int focus_ms, press_ms;  // focus_ms < 0: no focus change
        int seen;
    };
    const Click clicks[] = {
        {"zero-length click", -1, 1000, 1},
        {"click into the focused window", 1000, 1200, 1},
        {"click that brought the focus", 1000, 1040, 0},
        {"focus reported after the click", 1030, 1000, 0},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.what);
        kb::kit_end();
        ASSERT_EQ(kb::kit_init(), 0);
        // Focus and press are delivered in the order of their times, so the last case reports the
        // focus after the press and the kit must take back a click it has already recorded.
        if (c.focus_ms >= 0 && c.focus_ms <= c.press_ms) d::focus_event(true, c.focus_ms);
        d::button_event(1, true, c.press_ms);
        if (c.focus_ms > c.press_ms) d::focus_event(true, c.focus_ms);
        d::button_event(1, false, c.press_ms + 1);
        kb::pump_messages();
        EXPECT_EQ(kb::mouse_buttons() & 1, c.seen);
        EXPECT_EQ(kb::mouse_pressed(1), c.seen);
        // The latch lasts one sample, for a seen click as for a dropped one.
        kb::pump_messages();
        EXPECT_EQ(kb::mouse_buttons(), 0);
    }
    // A held right button repeats like a key.
    kb::kit_end();
    ASSERT_EQ(kb::kit_init(), 0);
    d::button_event(2, true, d::input_clock_ms());
    kb::pump_messages();
    // The result is the button's bit, 2, not a plain 1.
    EXPECT_EQ(kb::mouse_pressed(2), 2);
    kb::present_frame();
    kb::wait_ms(200);
    EXPECT_EQ(kb::mouse_pressed(7), 0);
    EXPECT_EQ(kb::mouse_buttons(), 2);
    // The two waits add up to 400 ms since the press, the same delay as for a key.
    kb::wait_ms(200);
    EXPECT_EQ(kb::mouse_pressed(7), 2);
}

}  // namespace

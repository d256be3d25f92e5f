/*
 * Drives handle_keys and pause_menu with scripted input and checks the settings they change. A
 * script line names a frame, an action and a key, and presenting a frame moves the script on, so
 * tests over several frames alternate key handling with present_frame and a short wait.
 * handle_keys changes the case, the view state and the run state; for Escape it only raises
 * pause_request, which pause_menu later answers by waiting for a choice. Starting a script
 * replaces the input, so each scenario starts its own before the first call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "view/keys.hpp"
#include "view_fixture.hpp"

namespace kb {
namespace {

using test::pixels_not;
using test::rgb;

// The window size matters to the pause menu tests, which work out the position of the centred box
// from 516 x 288.
void start_script(const std::string& script) { test::play_script(script, 516, 288); }

// "LShift 3" -> frame-0 script holding those keys.
std::string hold(const std::string& keys) {
    // "LShift 3" becomes "0 down LShift" and "0 down 3" on separate lines. Nothing releases the
    // keys, so they count as held together from the first pass.
    std::istringstream in(keys);
    std::string out, key;
    while (in >> key) out += "0 down " + key + "\n";
    return out;
}

// The starting values differ from what the keys set, so that both a change and a wrongly made
// change can be seen. For example, outline is 0 while outline_colour is 3, and particle is 2 while
// particle_saved is 3.
struct State {
    Case c;
    ViewState view;
    RunState run;
    State() {
        c.dispvar = 4;
        c.cmap = 6;
        c.outline = 0;
        c.vector = 0;
        c.particle = 2;
        c.pcolor = 1;
        view.outline_colour = 3;
        view.vector_colour = 4;
        view.particle_saved = 3;
    }
};

// setup adjusts a fresh State before the single handle_keys call, and check looks at it
// afterwards.
struct KeyCase {
    const char* keys;
    std::function<void(State&)> setup;
    std::function<void(const State&)> check;
};

TEST(Keys, OnePassTable) {
    auto none = [](State&) {};
    // Where keys compete, the table fixes the winner: 3 beats 5, 0 beats 9, Right beats Left, Up
    // beats Down, R beats W and G, and Shift+P beats Ctrl+P. Choosing a quantity also switches the
    // background overlay off, whereas Shift with a digit up to 7 selects a colour map and leaves
    // the quantity alone.
    const KeyCase cases[] = {
        {"3", none, [](const State& s) { EXPECT_EQ(s.c.dispvar, 3); EXPECT_EQ(s.c.cmap, 6); }},
        {"5 3", none, [](const State& s) { EXPECT_EQ(s.c.dispvar, 3); }},
        {"9 0", none, [](const State& s) { EXPECT_EQ(s.view.bg_overlay, 1); EXPECT_EQ(s.c.dispvar, 4); }},
        {"7", [](State& s) { s.view.bg_overlay = 1; },
         [](const State& s) { EXPECT_EQ(s.c.dispvar, 7); EXPECT_EQ(s.view.bg_overlay, 0); }},
        {"LShift 3", none, [](const State& s) { EXPECT_EQ(s.c.cmap, 3); EXPECT_EQ(s.c.dispvar, 4); }},
        {"RShift 0", none, [](const State& s) { EXPECT_EQ(s.c.cmap, 0); EXPECT_EQ(s.view.bg_overlay, 0); }},
        {"8", none, [](const State& s) { EXPECT_EQ(s.c.dispvar, 8); }},
        {"LShift 8", none, [](const State& s) { EXPECT_EQ(s.c.dispvar, 10); }},
        {"9", none, [](const State& s) { EXPECT_EQ(s.c.dispvar, 9); }},
        {"LShift 9", [](State& s) { s.c.dispvar = 14; }, [](const State& s) { EXPECT_EQ(s.c.dispvar, 15); }},
        {"LShift 9", [](State& s) { s.c.dispvar = 15; }, [](const State& s) { EXPECT_EQ(s.c.dispvar, 12); }},
        {"LShift T", none, [](const State& s) { EXPECT_EQ(s.view.show_timing, 1); }},
        {"LShift T", [](State& s) { s.view.show_timing = 1; }, [](const State& s) { EXPECT_EQ(s.view.show_timing, 0); }},
        {"T", none, [](const State& s) { EXPECT_EQ(s.view.show_timing, 0); }},
        {"LShift P", [](State& s) { s.view.bg_overlay = 1; },
         [](const State& s) { EXPECT_EQ(s.c.dispvar, 11); EXPECT_EQ(s.view.bg_overlay, 0); EXPECT_FALSE(s.run.snapshot_request); }},
        {"LShift LCtrl P", none, [](const State& s) { EXPECT_EQ(s.c.dispvar, 11); EXPECT_FALSE(s.run.snapshot_request); }},
        {"RCtrl P", none, [](const State& s) { EXPECT_TRUE(s.run.snapshot_request); EXPECT_EQ(s.c.dispvar, 4); }},
        {"P", none, [](const State& s) { EXPECT_FALSE(s.run.snapshot_request); EXPECT_EQ(s.c.dispvar, 4); }},
        {"Left Right", none, [](const State& s) { EXPECT_EQ(s.c.outline, 3); }},
        {"Left", [](State& s) { s.c.outline = 2; }, [](const State& s) { EXPECT_EQ(s.c.outline, 0); }},
        {"LShift Right", none, [](const State& s) { EXPECT_EQ(s.c.pcolor, 0); EXPECT_EQ(s.c.outline, 0); }},
        {"LShift Left", [](State& s) { s.c.pcolor = 0; }, [](const State& s) { EXPECT_EQ(s.c.pcolor, 1); }},
        {"Down Up", none, [](const State& s) { EXPECT_EQ(s.c.vector, 4); }},
        {"Down", [](State& s) { s.c.vector = 1; }, [](const State& s) { EXPECT_EQ(s.c.vector, 0); }},
        {"LShift Down", none, [](const State& s) { EXPECT_EQ(s.c.particle, 0); EXPECT_EQ(s.c.vector, 0); }},
        {"LShift Up", [](State& s) { s.c.particle = 0; }, [](const State& s) { EXPECT_EQ(s.c.particle, 3); }},
        {"Escape", none, [](const State& s) { EXPECT_EQ(s.run.pause_request, 1); }},
        {"W G R", none, [](const State& s) { EXPECT_EQ(s.view.vector_colour, 2); EXPECT_EQ(s.view.outline_colour, 3); }},
        {"K", none, [](const State& s) { EXPECT_EQ(s.view.vector_colour, 1); }},
        {"RShift W R", none, [](const State& s) { EXPECT_EQ(s.view.outline_colour, 2); EXPECT_EQ(s.view.vector_colour, 4); }},
        // several groups act in one pass
        {"LShift 2 Right Up B", none, [](const State& s) {
             // Shift applies to the whole pass: 2 selects the map, Right clears pcolor, Up brings
             // back particle_saved and B goes to the outline colour instead of the vector colour.
             EXPECT_EQ(s.c.cmap, 2); EXPECT_EQ(s.c.pcolor, 0); EXPECT_EQ(s.c.particle, 3);
             EXPECT_EQ(s.view.outline_colour, 4);
         }},
    };
    // A new State and a new script for each row keep held keys and changed settings from leaking
    // into the next one.
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(k.keys);
        State s;
        k.setup(s);
        start_script(hold(k.keys));
        handle_keys(s.c, s.view, s.run);
        k.check(s);
    }
}

// Passes as the driver makes them: keys, then a presented frame; each pass takes 50 ms.
void passes(State& s, int n, const std::function<void(int)>& after_each) {
    // The check runs before the frame is presented, so call k sees the effect of the keys of
    // script frame k and nothing later.
    for (int k = 0; k < n; ++k) {
        handle_keys(s.c, s.view, s.run);
        after_each(k);
        present_frame();
        wait_ms(50);
    }
}

// A fresh press of the key on each of the first n frames (released in between).
std::string taps(const std::string& key, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += std::to_string(k) + " key " + key + "\n";
    return out;
}

// From a quantity outside 12..15 the first press enters at 12; after 15 the cycle returns to 12.
// Shift stays down throughout while 9 is pressed anew on each frame.
TEST(Keys, ShiftNinePressesCycleTheRightHandSides) {
    State s;
    s.c.dispvar = 2;
    start_script("0 down LShift\n" + taps("9", 6));
    const int want[] = {12, 13, 14, 15, 12, 13};
    passes(s, 6, [&](int k) { EXPECT_EQ(s.c.dispvar, want[k]) << k; });
}

TEST(Keys, OnePressActsOnceAndAHoldRepeatsAfterTheDelay) {
    // Shift+T toggles and waits 300 ms; each pass adds 50 ms. Passes start at 0, 350,
    // 400, 750, ... ms, so a press held over two passes acts once and a longer hold
    // repeats from 400 ms on, once per pass.
    struct Hold {
        int frames, toggles;
    };
    // Held for three frames, T acts at 0 ms, is ignored at 350 ms and acts again at 400 ms, which
    // makes two toggles. Five frames add the passes at 750 and 1100 ms, making four.
    for (const Hold h : {Hold{1, 1}, Hold{2, 1}, Hold{3, 2}, Hold{5, 4}}) {
        SCOPED_TRACE(h.frames);
        State s;
        start_script("0 down LShift\n0 key T " + std::to_string(h.frames) + "\n");
        int toggles = 0, last = s.view.show_timing;
        // Eight passes go beyond the longest hold, so a toggle caused by the release would be
        // counted too.
        passes(s, 8, [&](int) {
            toggles += s.view.show_timing != last;
            last = s.view.show_timing;
        });
        EXPECT_EQ(toggles, h.toggles);
    }
}

// Both keys go down on frame 0 and only the first may act. In the second round the loser is held
// alone during frame 2, which must not be taken for a new press: with 3 and 5 the quantity has to
// stay 3.
TEST(Keys, TheLosingKeyOfTwoIsNotReplayedOnRelease) {
    struct Pair {
        const char *first, *second;
        std::function<int(const State&)> shown;
        int want;
    };
    const Pair pairs[] = {
        {"3", "5", [](const State& s) { return s.c.dispvar; }, 3},
        {"Up", "Down", [](const State& s) { return s.c.vector; }, 4},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.second);
        State s;
        // Released together, and the winner first with the loser a frame later.
        for (int late : {0, 1}) {
            start_script(std::string("0 down ") + p.first + "\n0 down " + p.second + "\n2 up " +
                         p.first + "\n" + std::to_string(2 + late) + " up " + p.second + "\n");
            // Five passes cover frames 0 to 4, one more than the latest release on frame 3.
            passes(s, 5, [&](int k) { EXPECT_EQ(p.shown(s), p.want) << late << " " << k; });
        }
    }
}

TEST(Keys, SchemeWalk) {
    struct Walk {
        int from;
        const char* keys;
        std::vector<int> schemes;
    };
    // The list gives the scheme expected after each tap. Going up stops at 3, and from 5 it drops
    // to 3; going down passes through every scheme and stops at 0. Without Shift the scheme does
    // not move.
    const Walk walks[] = {
        {0, "LShift PageUp", {1, 2, 3, 3}},
        {5, "LShift PageUp", {3, 3}},
        {5, "LShift PageDown", {4, 3, 2, 1, 0, 0}},
        {4, "PageDown", {4, 4}},
        {2, "PageUp", {2}},
    };
    // Both tables are indexed by scheme. The walks without Shift expect opset 4 for scheme 4 and 1
    // for scheme 2 from the same fresh Case, so handle_keys must set these fields from the scheme
    // even when the scheme itself is unchanged.
    const int nstages[] = {1, 3, 2, 2, 2, 2}, opset[] = {1, 2, 1, 2, 4, 3};
    for (const Walk& w : walks) {
        SCOPED_TRACE(std::string(w.keys) + " from " + std::to_string(w.from));
        State s;
        s.c.scheme = w.from;
        std::istringstream words(w.keys);
        std::string first, second;
        words >> first >> second;
        const int n = static_cast<int>(w.schemes.size());
        // With two words the first is a modifier held from frame 0 and the second is tapped; with
        // one word that key itself is tapped.
        start_script(second.empty() ? taps(first, n) : "0 down " + first + "\n" + taps(second, n));
        passes(s, static_cast<int>(w.schemes.size()), [&](int k) {
            EXPECT_EQ(s.c.scheme, w.schemes[k]) << k;
            EXPECT_EQ(s.c.nstages, nstages[s.c.scheme]) << k;
            EXPECT_EQ(s.c.opset, opset[s.c.scheme]) << k;
        });
    }
    // an unknown scheme keeps the stage count and operator set
    State s;
    // Scheme 7 lies past the six known entries, so using it as a table index would read out of
    // bounds.
    s.c.scheme = 7;
    s.c.nstages = 3;
    s.c.opset = 2;
    start_script(hold("PageDown"));
    handle_keys(s.c, s.view, s.run);
    EXPECT_EQ(s.c.nstages, 3);
    EXPECT_EQ(s.c.opset, 2);
}

struct MenuCase {
    const char* script;
    int paused_before;
    int paused_after, close_after;
};

TEST(PauseMenu, ChoicesFromRunningAndPaused) {
    // Enter clears paused whatever it was before. Q leaves the run paused and also asks to close,
    // while Space and G end the menu with the run paused and no close request.
    const MenuCase cases[] = {
        {"0 down Escape\n1 up Escape\n2 down Enter\n", 0, 0, 0},
        {"0 down Escape\n1 up Escape\n2 down Q\n", 0, 1, 1},
        {"0 down Escape\n1 up Escape\n2 down Space\n", 0, 1, 0},
        {"0 down Escape\n1 up Escape\n2 down Enter\n", 1, 0, 0},
        {"0 down Escape\n1 up Escape\n2 down Q\n", 1, 1, 1},
        {"0 down Escape\n1 up Escape\n2 down G\n", 1, 1, 0},
        // Escape pressed again is no choice: the menu waits for the Enter that follows
        {"0 down Escape\n1 up Escape\n2 down Escape\n3 up Escape\n4 down Enter\n", 1, 0, 0},
    };
    for (const MenuCase& m : cases) {
        SCOPED_TRACE(m.script);
        RunState run;
        run.paused = m.paused_before;
        start_script(m.script);
        // The request is raised by hand in place of handle_keys. pause_menu must clear it, or the
        // menu would open again on the next call.
        run.pause_request = 1;
        pause_menu(run);
        EXPECT_EQ(run.paused, m.paused_after);
        EXPECT_EQ(run.close_request, m.close_after);
        EXPECT_EQ(run.pause_request, 0);
    }
}

TEST(PauseMenu, DrawsItsBoxAndPresentsIt) {
    RunState run;
    start_script("0 down Escape\n1 up Escape\n2 down Enter\n");
    // A colour used nowhere in the box makes its outer edge visible in the pixel checks below.
    draw_box(0, 0, 516, 288, make_colour(12, 12, 24), 1);
    const long long frames = frames_presented();
    run.pause_request = 1;
    pause_menu(run);
    EXPECT_EQ(frames_presented(), frames + 1);
    // Integer division gives bx = 45 and by = 99. The box starts 20 rows above by, so it covers x
    // 45..469 and y 79..168, which is 425 x 90 pixels; x = 470 is the first column outside it.
    const int bx = (516 - 425) / 2, by = (288 - 90) / 2;
    EXPECT_EQ(surface_pixel(bx, by - 20), rgb(180, 180, 180));
    EXPECT_EQ(surface_pixel(bx + 424, by + 69), rgb(180, 180, 180));
    EXPECT_EQ(surface_pixel(bx + 4, by - 16), rgb(0, 0, 0));
    EXPECT_EQ(surface_pixel(bx + 425, by - 20), rgb(12, 12, 24));
    // the three lines of text
    EXPECT_GT(pixels_not(bx + 100, by - 5, bx + 300, by + 10, rgb(0, 0, 0)), 50);
    EXPECT_GT(pixels_not(bx + 100, by + 19, bx + 300, by + 34, rgb(0, 0, 0)), 50);
    EXPECT_GT(pixels_not(bx + 25, by + 40, bx + 380, by + 55, rgb(0, 0, 0)), 50);
}

TEST(PauseMenu, NothingWithoutRequest) {
    RunState run;
    // The script holds no key, so a menu that opened without a request would have no choice to end
    // its wait.
    start_script("");
    const long long frames = frames_presented();
    pause_menu(run);
    EXPECT_EQ(frames_presented(), frames);
    EXPECT_EQ(run.paused, 0);
}

TEST(PauseMenuDeathTest, ClosingTheWindowWhileItWaitsEndsTheProgram) {
    // The threadsafe style runs the test program again for the child process, so the child sets up
    // its own window and input and does not inherit a half-used state from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunState run;
            start_script("0 down Escape\n1 up Escape\n2 close\n");
            run.pause_request = 1;
            pause_menu(run);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace kb

/*
 * Runs the start-up dialogue that ends with the process inside a project folder. select_project
 * repeats typing, parsing, checking and confirming until a folder has been entered. Parsing writes
 * straight into the shared run state, and the confirmation screen shows the name from there. Both
 * screens are redrawn from nothing for each frame over one decoration, whose positions or length
 * advance with every draw. A refused name or folder travels back as a reason text, which the next
 * prompt shows in red.
 */
#include "app/prompt.hpp"

#include "app/project.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kit.hpp"

namespace kb {

namespace {

// Animated background of the prompt: drifting circles or a growing double spiral.
struct Decoration {
    // The circle arrays are used when spiral is false, segments when it is true.
    bool spiral = false;
    int segments = 30;
    int x[40] = {}, y[40] = {}, r[40] = {};
    Colour colour[40] = {};

    // Circle 0 is the red one, placed in the upper left part and slightly larger than the rest.
    // The others get dark random colours and random places.
    void start(bool use_spiral, const RunState& run) {
        spiral = use_spiral;
        segments = 30;
        if (spiral) return;
        x[0] = 30 + random_int(2 * run.win_w / 5);
        y[0] = 12 + random_int(run.win_h / 5);
        colour[0] = make_colour(255, 0, 0);
        r[0] = 16;
        for (int k = 1; k < 40; ++k) {
            x[k] = random_int(run.win_w);
            y[k] = random_int(run.win_h);
            const int cr = random_int(45), cg = 10 + random_int(45), cb = 10 + random_int(45);
            colour[k] = make_colour(cr, cg, cb);
            // Radii grow with the index in groups of five: 8 for k = 1, 9 for k = 5 and 15 for k =
            // 39.
            r[k] = 8 + static_cast<int>((k + 0.1) / 5);
            const double ddx = x[k] - x[0], ddy = y[k] - y[0];
            // A circle starting within 24 pixels of the red one is pushed 28 to the right, so that
            // it does not begin on top of it.
            if (std::sqrt(ddx * ddx + ddy * ddy) < 24) x[k] += 28;
        }
    }

    void draw(const RunState& run, int logo_picture) {
        if (!spiral) {
            for (int k = 0; k < 40; ++k) {
                // The speed rises with the index as well: 1 pixel a frame for k below 10, up to 4
                // from k = 30. The larger circles therefore drift faster and seem nearer.
                x[k] += 1 + k / 10;
                // 16 is the largest radius, so a circle has left the window entirely before it
                // comes back at the left edge.
                if (x[k] >= run.win_w + 16) x[k] = -10;
            }
            for (int k = 0; k < 40; ++k) draw_circle(x[k], y[k], r[k], colour[k], 1);
            draw_picture(run.win_w - 421, run.win_h - 190, logo_picture, 1);
            return;
        }
        const double a = 11.0 / 539.0;
        const Colour grey = make_colour(180, 180, 180);
        // Laid out on the start-up surface as if it showed a 64 x 32 field of 1 x 0.5 at
        // scale 8.
        constexpr int scale = 8;
        constexpr double lx = 1.0, ly = 0.5, dy = 0.5 / 31;
        // With these numbers sx is about 215.7 pixels per unit, and the curve's origin X = 0 falls
        // on pixel column 203.
        const double sx = scale * ly / (1.15 * dy);
        auto px = [&](double X) { return static_cast<int>(sx * (X + lx / ly - 1.055)); };
        auto py = [&](double Y) { return static_cast<int>(sx * (Y + 0.0018)); };
        // Each branch is a chain of steps of length a whose direction is s * s / 2 at arc length
        // s, so the curve winds up ever tighter. The second branch subtracts its steps and runs
        // the opposite way from the same origin.
        for (int branch = 0; branch < 2; ++branch) {
            double X = 0, Y = 0;
            for (int j = 0; j < segments; ++j) {
                const double x0 = X, y0 = Y;
                if (branch == 0) {
                    const double s = (j + 5) * a;
                    X += a * std::cos(s * s / 2);
                    Y += a * std::sin(s * s / 2);
                } else {
                    const double s = j * a;
                    X -= a * std::cos(s * s / 2);
                    Y -= a * std::sin(s * s / 2);
                }
                draw_line(px(x0), py(y0), px(X), py(Y), grey, 1);
            }
        }
        // The two circles appear once the spiral has its full length.
        if (segments == 540) {
            const int cx = 3 * run.win_w / 4 - 13, cy = 2 * run.win_h / 3 - 1;
            draw_circle(cx, cy, 14, make_colour(250, 250, 250), 1);
            draw_circle(cx, cy, 16, make_colour(255, 0, 0), 1);
        }
        // Growth speeds up with length: 30, 40, 51, 64 and so on. The cap of 540 is reached on the
        // 16th frame, and it must match the test above exactly.
        segments += segments / 6 + 5;
        if (segments > 540) segments = 540;
    }
};

struct Screen {
    // A reference, so the name and options parsed between two screens are seen here without
    // copying.
    RunState& run;
    int logo, badge;
    Decoration deco;
    bool moves_earlier_run = false;  // a fresh start here moves an earlier run aside

    // The text lines hang on a quarter of the window height and the entry field on a third.
    int h() const { return run.win_h / 4; }
    int mid() const { return run.win_w / 2; }
    int third() const { return run.win_h / 3; }

    // Everything the prompt and the confirmation screen share.
    void draw_common() {
        draw_box(0, 0, run.win_w, run.win_h, run.bg_colour, 1);
        deco.draw(run, logo);
        const Colour grey = make_colour(220, 220, 220);
        const int cx = mid(), t = third();
        draw_line(cx - 210, t - 20, cx - 210, t - 4, grey, 1);
        draw_line(cx - 210, t - 4, cx - 10, t - 4, grey, 1);
        const int w = run.win_w, hh = run.win_h;
        const Colour magenta = make_colour(255, 0, 255), azure = make_colour(0, 145, 255),
                     yellow = make_colour(255, 255, 0);
        draw_line(5, 1, 5, hh - 6, magenta, 1);
        draw_line(5, hh - 6, w - 310, hh - 6, magenta, 1);
        draw_line(2, 1, 2, hh - 9, azure, 1);
        draw_line(2, hh - 9, w - 310, hh - 9, azure, 1);
        draw_line(8, 1, 8, hh - 3, yellow, 1);
        draw_line(8, hh - 3, w - 310, hh - 3, yellow, 1);
        // Resets the font on each frame, because the screens change size and thickness after this
        // call.
        set_font_name(nullptr);
        set_font_style(0);
        set_font_size(12);
        set_font_thickness(2);
        draw_picture(RunState::margin_left + 9, run.win_h - RunState::panel_h - 7, badge, 1);
    }

    void draw_prompt(int entry, const std::string& reason) {
        draw_common();
        const Colour grey = make_colour(220, 220, 220);
        const int cx = mid();
        set_font_size(15);
        set_font_thickness(5);
        draw_text_format(cx - 220, h() - 20, grey, "%s", "Input a new/existing project name.");
        set_font_size(11);
        set_font_thickness(2);
        draw_text_format(cx - 220, h() + 28, grey, "%s", "Option");
        draw_text_format(cx - 220, h() + 41, grey, "%s", "  -a   Analysis mode (eg. casename -a)");
        set_font_size(12);
        if (!reason.empty())
            draw_text_format(cx - 220, h() + 60, make_colour(255, 0, 0), "%s", reason.c_str());
        // Puts the entry just inside the corner formed by the two grey lines of draw_common.
        draw_text_entry(cx - 207, third() - 19, entry);
    }

    void draw_confirmation(bool with_note) {
        draw_common();
        const Colour grey = make_colour(220, 220, 220);
        const int cx = mid();
        set_font_size(15);
        draw_text_format(cx - 220, h() - 10, grey, "%s", "[ENTER] if the project name is correct.");
        draw_text_format(cx - 220, h() + 10, grey, "%s", " [ESC] if not.");
        draw_text_format(cx - 200, h() + 35, grey, "%s", "Project name:");
        set_font_thickness(9);
        const Colour red = make_colour(255, 0, 0);
        const std::string& name = run.project_name;
        // Measured after size and thickness are set for the name, as the underline and the
        // analysis note are placed by this width.
        const int width = text_width(name.c_str(), static_cast<int>(name.size()));
        draw_text_format(cx - 88, h() + 35, red, "%s", name.c_str());
        draw_line(cx - 89, h() + 50, cx - 88 + width, h() + 50, red, 1);
        if (with_note && run.analysis_mode)
            draw_text_format(cx - 80 + width, h() + 35, red, "%s", "*Analysis mode*");
        if (moves_earlier_run) {
            set_font_thickness(4);
            draw_text_format(cx - 200, h() + 60, grey, "%s",
                             "An earlier run of this name moves to previous/.");
        }
    }

    // Ends a frame. The wait of 40 ms limits the animation to about 25 frames a second.
    static void next_frame() {
        present_frame();
        clear_screen();
        wait_ms(40);
        pump_or_exit();
    }

    // A headless prompt whose input has run out would wait for ever: end as a closed window.
    static void end_when_input_exhausted() {
        if (kit_headless() && kit_input_exhausted()) exit_closed();
    }

    // The caller owns the returned entry and has to delete it.
    static int new_entry() {
        const int entry = make_text_entry(kEntryMax, 0, 1, 0, 0);
        activate_text_entry(entry);
        const Colour white = make_colour(254, 254, 254);
        set_text_entry_colours(white, white, white);
        return entry;
    }

    // Runs the prompt loop: true with the typed text, false when Escape was held.
    bool read_entry(std::string* text, const std::string& reason) {
        const int entry = new_entry();
        for (;;) {
            draw_prompt(entry, reason);
            if (text_entry_state(entry) != 0) {
                // Holds the 30 characters that the entry accepts plus the terminator. The text is
                // fetched before the entry is deleted.
                char buf[kEntryMax + 1] = {};
                get_text_entry_string(buf, entry);
                delete_text_entry(entry);
                *text = buf;
                return true;
            }
            if (key_pressed(KEY_ESCAPE)) {
                delete_text_entry(entry);
                wait_ms(50);
                pump_or_exit();
                return false;
            }
            // Tested after the entry and the Escape key, so the last scripted input still takes
            // effect.
            end_when_input_exhausted();
            next_frame();
        }
    }

    // True on Enter, false on Escape.
    bool confirm() {
        // Worked out once rather than for each frame, since it reads files. It has to happen
        // before the project is entered, because both paths start from the program directory.
        moves_earlier_run =
            fresh_start_moves_earlier_run(run.project_name, "grid.txt", run.analysis_mode != 0);
        // The Enter that closed the entry must not confirm as well.
        for (int k = 0; k < 4; ++k) {
            draw_confirmation(false);
            next_frame();
        }
        ignore_held_input();  // a key held through them must be pressed again
        for (;;) {
            // Escape is looked at before Enter, so it wins when both are down.
            if (key_pressed(KEY_ESCAPE)) {
                // The same press must not reach the prompt too, which would start it over
                // with a new decoration.
                ignore_key(KEY_ESCAPE);
                return false;
            }
            if (key_pressed(KEY_RETURN)) return true;
            end_when_input_exhausted();
            draw_confirmation(true);
            next_frame();
        }
    }
};

}  // namespace

void select_project(RunState& run, int logo_picture, int badge_picture,
                    const std::string& first_reason) {
    std::string reason = first_reason;
    Screen screen{run, logo_picture, badge_picture, Decoration{}};
    wait_ms(50);
    pump_or_exit();
    for (;;) {
        DateTime now;
        get_local_date_time(&now);
        // The seconds of the clock choose the spiral in one case out of three.
        screen.deco.start(now.second % 3 == 0, run);
        for (;;) {
            // A retry keeps the circles where they are but lets the spiral grow again from its
            // start.
            screen.deco.segments = 30;
            std::string text;
            if (!screen.read_entry(&text, reason)) {
                reason.clear();
                break;  // Escape: a fresh prompt with a new decoration
            }
            parse_project_entry(text, run);
            clear_screen();
            // On refusal the reason has just been filled in, and the next prompt shows it.
            if (!project_name_allowed(run.project_name, &reason)) continue;
            reason.clear();
            if (!screen.confirm()) continue;
            wait_ms(100);
            pump_or_exit();
            // A failed entry leaves the working directory as it was, so the next name is again
            // looked up from the program directory.
            if (!enter_case_directory(run.project_name, &reason)) continue;
            clear_screen();
            return;
        }
    }
}

}  // namespace kb

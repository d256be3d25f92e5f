/*
 * Turns held keys into changes of the case, the view and the run state, and shows the pause menu.
 * handle_keys is a poll: it reads the keyboard once per call and acts on what is down, with Shift
 * choosing the second meaning of a key. Within a group of rival keys one wins and the rest are
 * passed to ignore_key. Escape only sets pause_request; pause_menu acts on it and clears it,
 * leaving its answer in paused and close_request.
 */
#include "view/keys.hpp"

#include <initializer_list>

#include "platform/kit.hpp"

namespace kb {

namespace {

bool shift_held() { return key_down(KEY_LSHIFT) || key_down(KEY_RSHIFT); }
bool ctrl_held() { return key_down(KEY_LCONTROL) || key_down(KEY_RCONTROL); }

// Relies on the codes of 1 to 9 being consecutive; 0 is handled apart, so 3 gives KEY_1 + 2.
int digit_code(int d) { return d == 0 ? KEY_0 : KEY_1 + d - 1; }

// Digit keys in scan order 0, 1, ..., 9; -1 when none is held. The others held with the
// winner lost: they stay quiet until released.
int first_digit_held() {
    int first = -1;
    for (int d = 0; d <= 9; ++d) {
        if (!key_down(digit_code(d))) continue;
        if (first < 0) first = d;
        else ignore_key(digit_code(d));
    }
    return first;
}

// The first held key of a group wins; the others lost.
int first_of(std::initializer_list<int> codes) {
    int first = -1;
    for (int code : codes) {
        if (!key_down(code)) continue;
        if (first < 0) first = code;
        else ignore_key(code);
    }
    return first;
}

// Shift with 0 to 7 picks the colour map and leaves the quantity alone. The other choices pick a
// quantity and drop the image overlay, except plain 0, which turns the overlay on.
void digit_key(int d, bool shift, Case& c, ViewState& view) {
    if (d == 0) {
        if (shift) c.cmap = 0;
        else view.bg_overlay = 1;
        return;
    }
    if (d <= 7) {
        if (shift) {
            c.cmap = d;
        } else {
            c.dispvar = d;
            view.bg_overlay = 0;
        }
        return;
    }
    view.bg_overlay = 0;
    if (d == 8) {
        c.dispvar = shift ? 10 : 8;
        return;
    }
    if (!shift) {
        c.dispvar = 9;
        return;
    }
    if (!key_pressed(KEY_9)) return;  // one step per press until the hold repeats
    // Steps through 12, 13, 14, 15 and back to 12; coming from any other quantity it starts at 12.
    c.dispvar = (c.dispvar >= 12 && c.dispvar <= 14) ? c.dispvar + 1 : 12;
    wait_ms(100);
    pump_or_exit();
}

}  // namespace

void handle_keys(Case& c, ViewState& view, RunState& run) {
    const bool shift = shift_held();

    if (const int d = first_digit_held(); d >= 0) digit_key(d, shift, c, view);

    if (shift && key_pressed(KEY_T)) {
        view.show_timing = view.show_timing == 1 ? 0 : 1;
        wait_ms(300);
    }

    if (key_down(KEY_P)) {
        if (shift) {
            c.dispvar = 11;
            view.bg_overlay = 0;
        } else if (ctrl_held()) {
            run.snapshot_request = true;
        }
    }

    if (key_down(KEY_PGDN)) {
        if (shift && key_pressed(KEY_PGDN)) {
            if (c.scheme > 0) c.scheme -= 1;
            wait_ms(50);
            pump_or_exit();
        }
        // Runs while the key is down, with or without Shift, so stage count and option set follow
        // the scheme just chosen.
        scheme_stages(c.scheme, &c.nstages, &c.opset);
    }
    if (key_down(KEY_PGUP)) {
        if (shift && key_pressed(KEY_PGUP)) {
            c.scheme = c.scheme + 1 > 2 ? 3 : c.scheme + 1;
            wait_ms(50);
            pump_or_exit();
        }
        scheme_stages(c.scheme, &c.nstages, &c.opset);
    }

    // c.outline and c.vector act as switches here: an arrow key stores the remembered colour or 0,
    // and the view keeps the colour while the overlay is off.
    const int right_left = first_of({KEY_RIGHT, KEY_LEFT});
    if (right_left == KEY_RIGHT) {
        if (shift) c.pcolor = 0;
        else c.outline = view.outline_colour;
    } else if (right_left == KEY_LEFT) {
        if (shift) c.pcolor = 1;
        else c.outline = 0;
    }

    const int up_down = first_of({KEY_UP, KEY_DOWN});
    if (up_down == KEY_UP) {
        if (shift) c.particle = view.particle_saved;
        else c.vector = view.vector_colour;
    } else if (up_down == KEY_DOWN) {
        if (shift) c.particle = 0;
        else c.vector = 0;
    }

    if (key_pressed(KEY_ESCAPE)) run.pause_request = 1;

    // Colour codes 1 ... 5: black, red, green, blue, white.
    const int colour_key = first_of({KEY_K, KEY_R, KEY_G, KEY_B, KEY_W});
    static const int colour_keys[] = {KEY_K, KEY_R, KEY_G, KEY_B, KEY_W};
    for (int code = 1; code <= 5; ++code) {
        // Only the view's colour changes. The overlays draw with that one, so a visible line or
        // arrow changes colour without being switched on again. With no colour key held nothing
        // matches.
        if (colour_keys[code - 1] != colour_key) continue;
        if (shift) view.outline_colour = code;
        else view.vector_colour = code;
    }
}

// Does nothing without a pending request; otherwise it blocks until a key or other input answers.
void pause_menu(RunState& run, bool over_last_frame) {
    if (run.pause_request != 1) return;

    set_font_size(15);
    set_font_thickness(5);
    const int bx = (run.win_w - 425) / 2, by = (run.win_h - 90) / 2;
    const Colour grey = make_colour(180, 180, 180);
    draw_box(bx, by - 20, bx + 425, by + 70, grey, 1);
    draw_box(bx + 4, by - 16, bx + 421, by + 66, make_colour(0, 0, 0), 1);
    draw_text_format(bx + 100, by - 5, grey, "[Enter]: Continue this case");
    draw_text_format(bx + 100, by + 19, grey, "[Q]    : Close this case");
    draw_text_format(bx + 25, by + 40, grey, "Hit any other key to analyze current flow field.");
    // Back to the smaller font, so that text drawn after the menu does not inherit its size and
    // thickness.
    set_font_size(12);
    set_font_thickness(4);
    if (over_last_frame) present_region(bx, by - 20, bx + 425, by + 70);
    else present_frame();
    wait_ms(200);

    // The Escape that opened the menu may still be held: it does not count as a choice.
    for (;;) {
        pump_or_exit();
        if (any_input(7) && !key_down(KEY_ESCAPE)) break;
        wait_ms(1);
    }

    if (key_down(KEY_Q)) run.close_request = 1;
    // Any answer but Enter pauses the run, Q included, which also asks for the case to close.
    // Enter resumes a paused run.
    if (!key_down(KEY_RETURN)) run.paused = 1;
    else if (run.paused == 1) run.paused = 0;

    // The key that answered the menu has done its work: it acts again only when pressed again.
    ignore_held_input();
    run.pause_request = 0;
    wait_ms(5);
}

}  // namespace kb

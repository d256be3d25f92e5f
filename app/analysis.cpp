#include "app/analysis.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/issue_screens.hpp"
#include "app/outputs.hpp"
#include "casefiles/dumps.hpp"
#include "platform/kit.hpp"
#include "solver/scalar.hpp"
#include "view/display.hpp"
#include "view/keys.hpp"
#include "view/panel.hpp"
#include "view/probe.hpp"

namespace kb {

namespace {

// The frame written for a snapshot, then the banner that says it was taken.
void snapshot_frame(Case& c, Fields& f, RunState& run, ViewState& view) {
    clear_screen();
    draw_display(c, f, view, run);
    draw_profiles(c, f, view, run);
    draw_paused_overlay(c, f, view, run);
    save_chosen_figure(c, run);
    const Colour violet = make_colour(188, 19, 254);
    const int w = run.win_w, h = run.win_h, ph = RunState::panel_h;
    draw_line(10, 0, 10, h - ph, violet, 21);
    draw_line(0, h - ph - 10, w, h - ph - 10, violet, 21);
    draw_line(w - 10, h - ph, w - 10, 0, violet, 21);
    draw_line(w, 10, 0, 10, violet, 21);
    set_font_size(36);
    set_font_thickness(9);
    set_font_style(3);
    draw_text(w / 2 - 105, h / 2 - 40, "Snap Shot!", make_colour(75, 0, 130),
              make_colour(255, 255, 255));
    set_font_style(0);
    set_font_size(12);
    set_font_thickness(4);
}

}  // namespace

bool input_gone() { return kit_headless() && kit_input_exhausted() && any_input(7) == 0; }

namespace {

// The next dumped step from `from` in whole strides, up to `last` (forward) or down to 0.
long long next_dump(const std::vector<int>& steps, long long from, long long stride, bool forward,
                    long long last) {
    if (forward) {
        for (int m : steps)
            if (m > from && m <= last && (m - from) % stride == 0) return m;
    } else {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            if (*it < from && (from - *it) % stride == 0) return *it;
    }
    return -1;
}

int clamp_to_int(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

void search_dump(bool first, bool given, const Case& c, Fields& f, RunState& run,
                 ViewState& view) {
    // 64-bit throughout: a step typed at the prompt may be anywhere in int's range.
    const long long stride = c.ndump <= 1000 ? 1 : 5;
    const long long limit = std::max(static_cast<long long>(run.step) + 2LL * c.ndump, 5000LL);

    set_font_size(30);
    set_font_thickness(9);
    set_font_style(3);
    long long from = run.step;
    if (given) {
        from = static_cast<long long>(run.analysis_step) - stride;
        run.step = clamp_to_int(from);
    }

    // One dump per press; a held key walks on after the repeat delay.
    const bool forward = key_pressed(KEY_PGUP) || first;
    if (forward || key_pressed(KEY_PGDN)) {
        char text[64];
        std::snprintf(text, sizeof text, forward ? "Searching TS>%lld data" : "Searching TS=<%lld data",
                      from);
        const int w = text_width(text, static_cast<int>(std::strlen(text)));
        draw_text(run.win_w / 2 - w / 2, (run.win_h - RunState::panel_h) / 2 - 15, text,
                  make_colour(75, 0, 130), make_colour(255, 255, 255));
        present_frame();

        // One scan of the folder: the search is bounded by the steps that exist, whatever
        // ndump claims.
        const DumpSteps dumps = list_dump_steps();
        const long long found = next_dump(dumps.readable, from, stride, forward, 2 * limit);
        const long long lo = forward ? from : std::max(found, -1LL);
        const long long hi = forward ? (found >= 0 ? found : 2 * limit) : from;
        for (int s : dumps.incomplete)
            if (s > lo && s < hi) {
                Issues skipped;
                skipped.warn("The dump of step " + std::to_string(s) + " is incomplete and is skipped.",
                             "The run that wrote it stopped before it had written all of it.");
                show_issues(run, skipped);
                break;
            }
        if (found >= 0) {
            run.step = static_cast<int>(found);
            show_issues(run, load_dumps(c, f, run.step, run.analysis_mode));
            // The premixed display shows the reaction rate, which the dumps do not hold.
            if (c.mode == 1) scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, ScalarKind::Reacting);
            wait_ms(100);
            pump_or_exit();
            view.reseed_request = 1;
        }
    }

    set_font_size(12);
    set_font_thickness(4);
    set_font_style(0);
}

void analysis_loop(Case& c, Fields& f, RunState& run, ViewState& view) {
    int shown = 0;
    for (bool first = true;; first = false) {
        run.paused = 1;
        run.sim_time = run.step * c.dt;
        if (run.headless && (first || run.step != shown)) {
            shown = run.step;
            std::fprintf(stderr, "kestrelbay: showing step %d\n", shown);
        }
        draw_display(c, f, view, run);
        get_mouse_position(&view.mouse_x, &view.mouse_y);
        draw_probe(c, f, view, run);
        draw_profiles(c, f, view, run);
        draw_paused_overlay(c, f, view, run);
        handle_keys(c, view, run);
        pause_menu(run);
        search_dump(false, false, c, f, run, view);
        if (view.reseed_request) view.panel_note.clear();  // a dump came in after all
        const bool snapshot = run.snapshot_request;
        if (snapshot) snapshot_frame(c, f, run, view);
        present_frame();
        clear_screen();
        if (snapshot) {
            wait_ms(500);
            pump_or_exit();
            run.snapshot_request = false;
        }
        if (run.close_request) break;
        wait_ms(20);
        pump_or_exit();
        // Headless replays end with their input script.
        if (input_gone()) break;
    }
    run.paused = 0;
    run.close_request = 0;
}

}  // namespace kb

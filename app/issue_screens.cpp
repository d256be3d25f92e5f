/*
 * Shows issues full-window, one after another, and reports whether the case may go on. show_issues
 * passes each one to show_issue, which picks the wording, and show_screen draws it and waits for
 * Enter. A blocking issue is reported twice over: run.case_abort is set, and show_issues returns
 * false.
 */
#include "app/issue_screens.hpp"

#include <cstdio>
#include <string>

#include "platform/kit.hpp"

namespace kb {

namespace {

// Messages end in a line break; neither the screen nor stderr wants it.
std::string trimmed(const std::string& s) {
    std::string out = s;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

void show_screen(RunState& run, const Issue& issue, const char* heading, const char* second) {
    const bool blocking = issue.blocking;
    // The text hangs from a quarter of the window height: with win_h 512, h is 128, the heading
    // sits at 138, the key hint at 158 and the issue lines at 188, 208 and 228.
    const int h = run.win_h / 4;
    set_font_size(13);
    set_font_thickness(6);
    draw_box(0, 0, run.win_w, run.win_h, run.bg_colour, 1);
    const Colour red = make_colour(255, 0, 0);
    const std::string lines[3] = {trimmed(issue.line1), trimmed(issue.line2),
                                  trimmed(issue.line3)};
    for (int k = 0; k < 3; ++k) draw_text_format(20, h + 60 + 20 * k, red, "%s", lines[k].c_str());
    set_font_size(16);
    set_font_thickness(6);
    const Colour grey = make_colour(200, 200, 200);
    draw_text_format(20, h + 10, grey, "%s", heading);
    draw_text_format(20, h + 30, grey, "%s", second);

    // Leaving here keeps a batch run from being held by the wait for Enter.
    if (run.headless) {
        std::fprintf(stderr, "%s\n", heading);
        for (const std::string& line : lines)
            if (!line.empty()) std::fprintf(stderr, "  %s\n", line.c_str());
        if (blocking)
            run.case_abort = 1;
        else
            clear_screen();
        return;
    }

    present_frame();
    // The Enter that led here (confirming the project name) must not dismiss the screen.
    ignore_held_input();
    while (!key_pressed(KEY_RETURN)) {
        // A -1 ends the wait without Enter; the abort flag is still set below before pump_or_exit
        // runs.
        if (pump_messages() == -1) break;
        wait_ms(1);  // keeps the wait from spinning a core
    }
    if (blocking)
        run.case_abort = 1;
    else
        clear_screen();
    wait_ms(100);
    pump_or_exit();
}

}  // namespace

void show_issue(RunState& run, const Issue& issue) {
    if (issue.blocking)
        show_screen(run, issue, "Simulation will not be started for following issue(s).",
                    "[Enter] to return");
    else
        show_screen(run, issue, "Simulation will start, but something seems wrong...",
                    "[Enter] to skip");
}

bool show_issues(RunState& run, const Issues& issues) {
    // The loop does not stop at a blocking issue, so the user sees the full list in one go.
    for (const Issue& issue : issues.list) show_issue(run, issue);
    return !issues.blocked();
}

}  // namespace kb

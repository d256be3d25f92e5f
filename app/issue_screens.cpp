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

void show_issue(RunState& run, Issues& issues, const char* heading, const char* second,
                bool blocking) {
    const int h = run.win_h / 4;
    set_font_size(13);
    set_font_thickness(6);
    draw_box(0, 0, run.win_w, run.win_h, run.bg_colour, 1);
    const Colour red = make_colour(255, 0, 0);
    const std::string lines[3] = {trimmed(issues.line1), trimmed(issues.line2),
                                  trimmed(issues.line3)};
    for (int k = 0; k < 3; ++k) draw_text_format(20, h + 60 + 20 * k, red, "%s", lines[k].c_str());
    set_font_size(16);
    set_font_thickness(6);
    const Colour grey = make_colour(200, 200, 200);
    draw_text_format(20, h + 10, grey, "%s", heading);
    draw_text_format(20, h + 30, grey, "%s", second);
    issues = Issues{};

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

void show_blocking_issue(RunState& run, Issues& issues) {
    show_issue(run, issues, "Simulation will not be started for following issue(s).",
               "[Enter] to return", true);
}

void show_warning_issue(RunState& run, Issues& issues) {
    show_issue(run, issues, "Simulation will start, but something seems wrong...",
               "[Enter] to skip", false);
}

}  // namespace kb

#include "app/issue_screens.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/kit.hpp"

namespace kb {

namespace {

// Messages end in a line break; neither the screen nor stderr wants it.
std::string trimmed(const std::string& s) {
    std::string out = s;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A line cut into pieces no wider than `width` pixels in the current font, at blanks where
// it has them (a path without blanks is cut anywhere); an empty line stays one empty row.
std::vector<std::string> wrapped(const std::string& line, int width) {
    std::vector<std::string> out;
    std::string rest = line;
    auto w = [](const std::string& t) { return text_width(t.c_str(), static_cast<int>(t.size())); };
    while (w(rest) > width && rest.size() > 1) {
        size_t cut = rest.size();
        while (cut > 1 && w(rest.substr(0, cut)) > width) --cut;
        const size_t blank = rest.rfind(' ', cut);
        if (blank != std::string::npos && blank > 0) cut = blank;
        out.push_back(rest.substr(0, cut));
        rest = rest.substr(cut);
        while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    }
    out.push_back(rest);
    return out;
}

void show_screen(RunState& run, const Issue& issue, const char* heading, const char* second) {
    const bool blocking = issue.blocking;
    const int h = run.win_h / 4;
    set_font_size(13);
    set_font_thickness(6);
    draw_box(0, 0, run.win_w, run.win_h, run.bg_colour, 1);
    const Colour red = make_colour(255, 0, 0);
    const std::string lines[3] = {trimmed(issue.line1), trimmed(issue.line2),
                                  trimmed(issue.line3)};
    int row = 0;
    for (const std::string& line : lines)
        for (const std::string& part : wrapped(line, run.win_w - 40))
            draw_text_format(20, h + 60 + 20 * row++, red, "%s", part.c_str());
    set_font_size(16);
    set_font_thickness(6);
    const Colour grey = make_colour(200, 200, 200);
    draw_text_format(20, h + 10, grey, "%s", heading);
    draw_text_format(20, h + 30, grey, "%s", second);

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
    // Shown again now and then: a screen put up just as the window grew, or uncovered by
    // another window, must not stay cut or blank until Enter.
    long long shown = now_ms();
    while (!key_pressed(KEY_RETURN)) {
        if (pump_messages() == -1) break;
        wait_ms(1);  // keeps the wait from spinning a core
        if (now_ms() - shown >= 100) {
            present_frame();
            shown = now_ms();
        }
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

#include "app/prompt.hpp"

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

constexpr int kEntryMax = 30;

bool is_directory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Animated background of the prompt: drifting circles or a growing double spiral.
struct Decoration {
    bool spiral = false;
    int segments = 30;
    int x[40] = {}, y[40] = {}, r[40] = {};
    Colour colour[40] = {};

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
            r[k] = 8 + static_cast<int>((k + 0.1) / 5);
            const double ddx = x[k] - x[0], ddy = y[k] - y[0];
            if (std::sqrt(ddx * ddx + ddy * ddy) < 24) x[k] += 28;
        }
    }

    void draw(const Case& c, const RunState& run, int logo_picture) {
        if (!spiral) {
            for (int k = 0; k < 40; ++k) {
                x[k] += 1 + k / 10;
                if (x[k] >= run.win_w + 16) x[k] = -10;
            }
            for (int k = 0; k < 40; ++k) draw_circle(x[k], y[k], r[k], colour[k], 1);
            draw_picture(run.win_w - 421, run.win_h - 190, logo_picture, 1);
            return;
        }
        const double a = 11.0 / 539.0;
        const Colour grey = make_colour(180, 180, 180);
        const double sx = c.scale * c.ly / (1.15 * c.dy);
        auto px = [&](double X) { return static_cast<int>(sx * (X + c.lx / c.ly - 1.055)); };
        auto py = [&](double Y) { return static_cast<int>(sx * (Y + 0.0018)); };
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
        if (segments == 540) {
            const int cx = 3 * run.win_w / 4 - 13, cy = 2 * run.win_h / 3 - 1;
            draw_circle(cx, cy, 14, make_colour(250, 250, 250), 1);
            draw_circle(cx, cy, 16, make_colour(255, 0, 0), 1);
        }
        segments += segments / 6 + 5;
        if (segments > 540) segments = 540;
    }
};

struct Screen {
    Case& c;
    RunState& run;
    int logo, badge;
    Decoration deco;

    int h() const { return run.win_h / 4; }
    int mid() const { return run.win_w / 2; }
    int third() const { return run.win_h / 3; }

    // Everything the prompt and the confirmation screen share.
    void draw_common() {
        draw_box(0, 0, run.win_w, run.win_h, run.bg_colour, 1);
        deco.draw(c, run, logo);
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
        const int width = text_width(name.c_str(), static_cast<int>(name.size()));
        draw_text_format(cx - 88, h() + 35, red, "%s", name.c_str());
        draw_line(cx - 89, h() + 50, cx - 88 + width, h() + 50, red, 1);
        if (with_note && run.analysis_mode)
            draw_text_format(cx - 80 + width, h() + 35, red, "%s", "*Analysis mode*");
    }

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
            end_when_input_exhausted();
            next_frame();
        }
    }

    // True on Enter, false on Escape.
    bool confirm() {
        // The Enter that closed the entry must not confirm as well.
        for (int k = 0; k < 4; ++k) {
            draw_confirmation(false);
            next_frame();
        }
        ignore_held_input();  // a key held through them must be pressed again
        for (;;) {
            if (key_pressed(KEY_ESCAPE)) return false;
            if (key_pressed(KEY_RETURN)) return true;
            end_when_input_exhausted();
            draw_confirmation(true);
            next_frame();
        }
    }
};

}  // namespace

void parse_project_entry(const std::string& text, RunState& run) {
    // Room for the terminator and the look-ahead past the last character.
    char buf[kEntryMax + 4] = {};
    std::memcpy(buf, text.data(), text.size() < kEntryMax ? text.size() : kEntryMax);
    char word[kEntryMax + 1] = {};
    std::string name = buf;
    run.analysis_mode = run.perturb_on_restart = run.timing_log = 0;
    for (int k = 0; k <= kEntryMax; ++k) {
        if (buf[k] != ' ' || buf[k + 1] != '-') continue;
        if (buf[k + 2] == 'a') {
            if (buf[k + 3] == ' ') {
                std::sscanf(buf, "%30s %*s %d", word, &run.analysis_step);
                run.analysis_step_given = 1;
            } else {
                std::sscanf(buf, "%30s %*s", word);
                run.analysis_step_given = 0;
            }
            run.analysis_mode = 1;
            name = word;
            break;
        }
        if (buf[k + 2] == 't') {
            std::sscanf(buf, "%30s %*s", word);
            run.timing_log = 1;
            name = word;
            break;
        }
    }
    for (int k = kEntryMax - 2; k >= 0; --k) {
        if (buf[k] == ' ' && buf[k + 1] == '-' && buf[k + 2] == 'p') {
            buf[k] = '\0';
            name = buf;
            run.perturb_on_restart = 1;
            break;
        }
    }
    run.entry_text = buf;
    run.project_name = name;
}

bool project_name_allowed(const std::string& name, std::string* reason) {
    const char* why = nullptr;
    if (name.find_first_not_of(' ') == std::string::npos)
        why = "Type a project name.";
    else if (name.find_first_of("/\\") != std::string::npos)
        why = "A project name cannot contain / or \\.";
    else if (name == "." || name == "..")
        why = "A project name cannot be . or ..";
    else if (name[0] == '-')
        why = "A project name cannot start with -.";
    if (why && reason) *reason = why;
    return why == nullptr;
}

bool enter_case_directory(const std::string& name, std::string* reason) {
    auto fail = [&](const std::string& what) {
        if (reason) *reason = what;
        return false;
    };
    if (mkdir(name.c_str(), 0777) != 0 && errno != EEXIST)
        return fail("Cannot create the project directory (" + std::string(std::strerror(errno)) + ").");
    char here[4096];
    if (!getcwd(here, sizeof here)) return fail("Cannot read the current directory.");
    if (chdir(name.c_str()) != 0)
        return fail("Cannot enter the project directory (" + std::string(std::strerror(errno)) + ").");
    for (const char* sub : {"figs", "dump", "bkup"}) {
        mkdir(sub, 0777);
        if (!is_directory(sub)) {
            const std::string what = std::string("Cannot create ") + sub + " in the project directory.";
            if (chdir(here) != 0) std::perror("kestrelbay: returning to the program directory");
            return fail(what);
        }
    }
    return true;
}

void select_project(Case& c, RunState& run, int logo_picture, int badge_picture,
                    const std::string& first_reason) {
    std::string reason = first_reason;
    Screen screen{c, run, logo_picture, badge_picture, Decoration{}};
    wait_ms(50);
    pump_or_exit();
    for (;;) {
        DateTime now;
        get_local_date_time(&now);
        screen.deco.start(now.second % 3 == 0, run);
        for (;;) {
            screen.deco.segments = 30;
            std::string text;
            if (!screen.read_entry(&text, reason)) {
                reason.clear();
                break;  // Escape: a fresh prompt with a new decoration
            }
            parse_project_entry(text, run);
            clear_screen();
            if (!project_name_allowed(run.project_name, &reason)) continue;
            reason.clear();
            if (!screen.confirm()) continue;
            wait_ms(100);
            pump_or_exit();
            if (!enter_case_directory(run.project_name, &reason)) continue;
            clear_screen();
            return;
        }
    }
}

}  // namespace kb

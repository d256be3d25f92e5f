#include "view/panel.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "view/display.hpp"

namespace kb {

namespace {

// Wide fields push the panel contents right so they stay under the picture's middle part.
int panel_shift(int scale, int nx) {
    // Half the width beyond 512 pixels: 400 cells at scale 2 make 800 pixels, so the contents move
    // right by 144. Narrower fields give 0, not a negative shift.
    const int w = scale * nx;
    return w > 512 ? (w - 512) / 2 : 0;
}

// Map input gained per bar pixel. The last of the 180 pixels is 179 steps along: 1074 for map 1,
// 537 for map 2, 358 for maps 3 and 4, 895 otherwise.
int bar_step(int cmap) {
    switch (cmap) {
        case 1: return 6;
        case 2: return 3;
        case 3: case 4: return 2;
        default: return 5;
    }
}

void draw_colour_bar(const Case& c, const Fields& f, const ViewState& view) {
    const int s = c.scale, shift = panel_shift(s, f.nx);
    const int xb = 27 + shift, y1 = s * f.ny + 5, y2 = s * f.ny + 15;
    const int step = bar_step(c.cmap);
    for (int k = 0; k < 180; ++k)
        draw_line(xb + k, y1, xb + k, y2, map_colour(c.cmap, step * k), 1);

    const Colour grey = make_colour(180, 180, 180);
    const int x = 4 + shift, y = s * f.ny + 18;
    // Labels stand 90 pixels apart, half the bar's length, so the middle one carries the mean of
    // the two range ends.
    draw_text_format(x, y, grey, "%.3e ", view.range_min);
    draw_text_format(x + 90, y, grey, "%.3e ", (view.range_min + view.range_max) / 2);
    draw_text_format(x + 180, y, grey, "%.3e ", view.range_max);
}

// The step counter keeps its place unless the quantity's label reaches it (the longest
// labels, such as "prs2(kg/m^3s^2)"): then its digits start just after the label.
void draw_step_count(int tx, int y, Colour c, const std::string& label, int step) {
    char padded[48], bare[48];
    std::snprintf(padded, sizeof padded, "%10d steps", step);
    std::snprintf(bare, sizeof bare, "%d steps", step);
    const int label_end = tx + 220 + text_width(label.c_str(), static_cast<int>(label.size()));
    const int bare_x = tx + 288 + text_width(padded, static_cast<int>(std::strlen(padded))) -
                       text_width(bare, static_cast<int>(std::strlen(bare)));
    if (bare_x >= label_end + 4) draw_text(tx + 288, y, padded, c, 0);
    else draw_text(label_end + 6, y, bare, c, 0);
}

}  // namespace

void draw_panel(const Case& c, const Fields& f, const ViewState& view, const RunState& run,
                int bar_wanted) {
    const int s = c.scale;
    draw_box(0, s * f.ny + 3, run.win_w, run.win_h, run.bg_colour, 1);
    const int tx = 4 + panel_shift(s, f.nx);
    const int upper = s * f.ny + 4, lower = s * f.ny + 18;
    const Colour grey = make_colour(180, 180, 180);
    // A state with nothing to scale says so where the bar would be, instead of a black
    // field or a bar labelled with infinities.
    const char* note = !view.panel_note.empty() ? view.panel_note.c_str()
                       : view.bg_overlay == 1 && view.bg_loaded == 0 ? "no bg.bmp"
                                                                     : nullptr;
    if (note) draw_text_format(tx + 23, upper, make_colour(255, 200, 80), "%s", note);
    else if (bar_wanted) draw_colour_bar(c, f, view);

    draw_text_format(tx + 220, upper, grey, "%s", view.quantity_label.c_str());
    draw_step_count(tx, upper, grey, view.quantity_label, run.step);
    draw_text_format(tx + 395, upper, grey, "eps:%.1e", run.pressure.residual);
    draw_text_format(tx + 470, upper, grey, "%s", view.mode_tag.c_str());
    draw_text_format(tx + 490, upper, grey, "%s", view.scheme_label.c_str());
    if (c.adaptive_dt == 1 && !run.analysis_mode) {
        // The step changes as the flow does: it stands beside the clock, ending where the
        // clock's own text would.
        char text[64];
        std::snprintf(text, sizeof text, "t= %.4e s  dt= %.2e", run.sim_time, c.dt);
        const int w = text_width(text, static_cast<int>(std::strlen(text)));
        draw_text(std::max(tx + 212, tx + 392 - w), lower, text, grey, grey);
    } else {
        draw_text_format(tx + 276, lower, grey, "t= %.4e sec ", run.sim_time);
    }
    draw_text_format(tx + 395, lower, make_colour(200, 200, 200), "%s", run.title.c_str());

    if (run.diverged_step >= 0) {
        char text[48];
        std::snprintf(text, sizeof text, "diverged at step %d", run.diverged_step);
        // On a backing box: the field behind it is often red or magenta by then.
        const int x = run.field_left() + 4, y = run.field_top() + 4;
        const int w = text_width(text, static_cast<int>(std::strlen(text)));
        draw_box(x - 3, y - 2, x + w + 4, y + 16, make_colour(0, 0, 0), 1);
        draw_box(x - 3, y - 2, x + w + 4, y + 16, make_colour(255, 0, 0), 0);
        set_font_style(1);
        draw_text(x, y, text, make_colour(255, 0, 0), make_colour(0, 0, 0));
        set_font_style(0);
    }
    if (view.show_timing == 1) {
        char text[96];
        const Colour black = make_colour(0, 0, 0), white = make_colour(255, 255, 255);
        set_font_style(1);
        std::snprintf(text, sizeof text, "Computational time: %6d ms/step", run.step_time);
        draw_text(20, 10, text, black, white);
        std::snprintf(text, sizeof text, "Time step dT: %.3e s", c.dt);
        draw_text(68, 25, text, black, white);
        set_font_style(0);
    }
}

// Step 1200 gives figs/figure-000001200.bmp. The time in now is read just for snapshots, so it may
// stay zeroed otherwise.
std::string figure_path(const RunState& run, const DateTime& now) {
    char name[128];
    if (run.snapshot_request)
        std::snprintf(name, sizeof name, "figs/snapshot-%04d%02d%02d%02d%02d%02d.bmp", now.year,
                      now.month, now.day, now.hour, now.minute, now.second);
    else
        std::snprintf(name, sizeof name, "figs/figure-%09d.bmp", run.step);
    return name;
}

std::string unique_figure_path(const RunState& run, const DateTime& now, const char* ext) {
    std::string path = figure_path(run, now);
    // Drops the four characters of .bmp, which both name forms end in; a different ending in
    // figure_path would need a matching change here.
    path = path.substr(0, path.size() - 4);
    if (!run.snapshot_request) return path + ext;
    // Snapshot names have one-second resolution: a second one within the same second gets a
    // suffix instead of replacing the first.
    std::string unique = path + ext;
    struct stat st;
    // A stat result of 0 means the name exists, so -2 is tried next, then -3, and so on.
    for (int n = 2; stat(unique.c_str(), &st) == 0 && n < 10000; ++n)
        unique = path + "-" + std::to_string(n) + ext;
    return unique;
}

bool save_figure(const RunState& run) {
    DateTime now{};
    if (run.snapshot_request) get_local_date_time(&now);
    return save_screen_rect_bmp(0, 0, run.win_w, run.win_h,
                                unique_figure_path(run, now, ".bmp").c_str()) == 0;
}

}  // namespace kb

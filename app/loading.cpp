/*
 * Loads a case's parameters and pictures and draws them as they are read. load_parameters comes
 * first: it moves an earlier run aside where needed, fills the Case and echoes its values.
 * load_condition_images then reads the boundary and initial pictures into the ImagePlanes,
 * previews them at the grid size held in the Case, and ends with the background, which goes into
 * the ViewState. Problems go through show_issues, and a blocking one makes either function return
 * false.
 */
#include "app/loading.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/issue_screens.hpp"
#include "app/project.hpp"
#include "platform/kit.hpp"

namespace kb {

namespace {

void echo_parameters(const RunState& run, const ParamFile& file) {
    const Colour grey = make_colour(180, 180, 180);
    for (int k = 0; k < file.reached; ++k) {
        const int x = k < 25 ? 10 : run.win_w / 2 + 10;
        // Taking off 250 brings the second column back to the top: k = 24 lands at y = 240 on the
        // left, k = 25 at y = 0 and k = 30 at y = 50 on the right.
        const int y = k < 25 ? 10 * k : 10 * k - 250;
        draw_text_format(x, y, grey, "%s:%.3e", file.values[k].label.c_str(),
                         file.values[k].value);
    }
}

// The image stretched over the field area, one box per pixel.
void preview(const RunState& run, const Case& c, int w, int h, const std::vector<double>& r,
             const std::vector<double>& g, const std::vector<double>& b) {
    draw_box(0, 0, run.win_w, run.win_h, run.bg_colour, 1);
    // Grid cells per image pixel, so a picture of another size than the grid still fills the
    // field. With nx = 200, w = 100 and scale 2, pixel o = 3 covers x from 12 to 16.
    const double sx = double(c.nx) / w, sy = double(c.ny) / h;
    const int x0 = run.field_left(), y0 = run.field_top();
    for (int i = 0; i < h; ++i)
        for (int o = 0; o < w; ++o) {
            const std::size_t k = std::size_t(o) + std::size_t(i) * std::size_t(w);
            // The right edge of one box is computed just as the left edge of the next, so rounding
            // to int leaves no gap between them.
            draw_box(int(sx * o * c.scale) + x0, int(sy * i * c.scale) + y0,
                     int(sx * (o + 1) * c.scale) + x0, int(sy * (i + 1) * c.scale) + y0,
                     make_colour(int(r[k]), int(g[k]), int(b[k])), 1);
        }
}

// Presents whatever the caller has drawn along with the caption, so the picture must be drawn
// before the call.
void show_caption(const RunState& run, const char* text, int ms) {
    const int w = text_width(text, int(std::strlen(text)));
    draw_text(run.win_w / 2 - w / 2, run.win_h - 22, text, make_colour(180, 180, 180),
              make_colour(0, 0, 0));
    present_frame();
    clear_screen();
    wait_ms(ms);
}

// The background picture at one pixel per pixel; kept loaded for the display.
void load_background(RunState& run, ViewState& view) {
    // The previous case's picture is no longer needed.
    free_image(view.bg_image);
    const std::string path = condition_image_path(run.analysis_mode, "bg.bmp");
    view.bg_image = load_image(path.c_str());
    if (view.bg_image == -1) {
        view.bg_loaded = 0;
        // No bg.bmp is normal; one that is there but cannot be used is said.
        struct stat st {};
        // lstat does not follow links, so a link whose target is gone still counts as there and
        // gets the warning.
        if (lstat(path.c_str(), &st) == 0) {
            Issues issues;
            issues.warn("bg.bmp cannot be used; the case goes on without it.",
                        why_unreadable(path));
            show_issues(run, issues);
        }
        return;
    }
    int w = 0, h = 0;
    get_image_size(view.bg_image, &w, &h);
    const int x0 = run.field_left(), y0 = run.field_top();
    // Pixels past the window are never seen, and every frame would still walk them.
    const int room_w = std::max(1, run.win_w - x0), room_h = std::max(1, run.win_h - y0);
    if (w > room_w || h > room_h) {
        Issues issues;
        // The limit is taken per side: a 1000 x 300 picture in a room of 600 x 400 is announced as
        // 600 x 300.
        issues.warn("bg.bmp is " + std::to_string(w) + " x " + std::to_string(h) +
                        " pixels, larger than the window.",
                    "Only its top-left " + std::to_string(std::min(w, room_w)) + " x " +
                        std::to_string(std::min(h, room_h)) + " pixels are shown.");
        show_issues(run, issues);
        view.bg_image = crop_image(view.bg_image, room_w, room_h);
        // The size is read again because the drawing loop must stay within the cropped picture.
        if (view.bg_image == -1 || get_image_size(view.bg_image, &w, &h) != 0) {
            view.bg_loaded = 0;
            return;
        }
    }
    view.bg_loaded = 1;
    view.bg_overlay = 1;
    draw_box(0, 0, run.win_w, run.win_h, run.bg_colour, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0, a = 0;
            read_image_pixel(view.bg_image, x, y, &r, &g, &b, &a);
            draw_box(x0 + x, y0 + y, x0 + x + 1, y0 + y + 1, make_colour(r, g, b), 1);
        }
    show_caption(run, "bg.bmp (background figure)", 300);
}

}  // namespace

bool load_parameters(Case& c, RunState& run) {
    // A fresh start never mixes its files with an earlier run's: those move aside first.
    if (fresh_start_moves_earlier_run(".", "../grid.txt", run.analysis_mode != 0)) {
        std::string moved_to, reason;
        Issues moved;
        if (!move_earlier_run(&moved_to, &reason))
            moved.block("Cannot move the earlier run of this project aside.", reason);
        else if (run.headless)
            std::fprintf(stderr, "kestrelbay: the earlier run of %s moved to %s/%s\n",
                         run.project_name.c_str(), run.project_name.c_str(), moved_to.c_str());
        if (!show_issues(run, moved)) return false;
    }
    set_font_size(9);
    set_font_thickness(1);
    draw_box(0, 0, run.win_w, run.win_h, run.bg_colour, 1);
    ParamFile file;
    const Issues issues = read_case_parameters(c, run.analysis_mode, file);
    if (!issues.blocked()) echo_parameters(run, file);
    return show_issues(run, issues);
}

bool load_condition_images(Case& c, RunState& run, ViewState& view, ImagePlanes& img) {
    set_font_size(16);
    set_font_thickness(8);
    const Issues issues = read_condition_images(c, run.analysis_mode, img);
    // This must come before preview, which divides by the picture's width and height.
    if (!show_issues(run, issues)) return false;
    preview(run, c, img.bc_w, img.bc_h, img.bc_r_img, img.bc_g_img, img.bc_b_img);
    show_caption(run, "bc.bmp (Boundary Condition)", 500);
    if (img.ic_read) {
        preview(run, c, img.ic_w, img.ic_h, img.ic_r_img, img.ic_g_img, img.ic_b_img);
        show_caption(run, "ic.bmp (Initial Condition)", 500);
    }
    // The background is optional, so trouble with it does not change the result.
    load_background(run, view);
    return true;
}

}  // namespace kb

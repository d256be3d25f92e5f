/*
 * Paints a whole frame into the back buffer, from the background up to the panel. draw_display
 * sets the order, and later layers cover earlier ones: colour field, image overlay, isoline,
 * arrows, particles, cell overlay, panel. The colour field leaves its values in view.shown and its
 * range in the view, while the isoline and the arrows work in scratch planes, so the shown
 * quantity survives them. A value becomes a colour in two steps, colour_level and then map_colour,
 * which must be given the same number of levels.
 */
#include "view/display.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "compressible/diagnostics.hpp"
#include "view/overlays.hpp"
#include "view/panel.hpp"
#include "view/pixels.hpp"
#include "view/quantities.hpp"

namespace kb {

namespace {

// Converts the field to display rows, settles the range and paints each cell as a box of s x s
// pixels.
void draw_colour_field(const Case& c, Fields& f, ViewState& view, const FrameGeometry& frame,
                       const double* field, bool per_mass) {
    const int nx = f.nx, ny = f.ny, s = c.scale;
    double* shown = view.shown.data();
    display_rows(f, field, per_mass, shown);

    // True extremes (NaN never compares, so a diverged cell cannot poison the range).
    double hi_found = -std::numeric_limits<double>::infinity();
    double lo_found = std::numeric_limits<double>::infinity();
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (shown[k] > hi_found) hi_found = shown[k];
        if (shown[k] < lo_found) lo_found = shown[k];
    }
    // If every cell is NaN these stay infinite, lo and hi below become NaN, and colour_level then
    // returns 0 for each cell.
    view.range_max = hi_found;
    view.range_min = lo_found;
    // Under the sound treatment a diverging map puts its white at zero when the quantity
    // changes sign, so a free stream of zero vorticity shows white.
    if (diverging_map(c.cmap) && c.line98 == 1.0 && lo_found < 0 && hi_found > 0) {
        // For extremes -2 and 5 the range becomes -5..5. The trim below makes it -4.5..4.5, so
        // zero falls on level 255 of 510, which is white in map 2.
        const double m = std::max(-lo_found, hi_found);
        view.range_min = -m;
        view.range_max = m;
    }

    double lo, hi;
    if (c.dispvar == view.fixed_range_var) {
        // The case's own limits are used as they are, without the trim of the other branch.
        view.range_max = c.vmax;
        view.range_min = c.vmin;
        lo = c.vmin;
        hi = c.vmax;
    } else {
        // The colours span the range less 5% at each end: 0..100 is mapped over 5..95, and values
        // outside take the end colours. view.range_min and view.range_max keep the full range.
        const double w = 0.05 * (view.range_max - view.range_min);
        lo = view.range_min + w;
        hi = view.range_max - w;
    }

    const int K = map_levels(c.cmap);
    const int x0 = frame.field_left(), y0 = frame.field_top();
    for (int r = 0; r < ny; ++r) {
        const int y = y0 + s * r;
        for (int col = 0; col < nx; ++col) {
            const int h = colour_level(shown[static_cast<std::size_t>(r) * nx + col], lo, hi, K);
            const int x = x0 + s * col;
            draw_box(x, y, x + s, y + s, map_colour(c.cmap, h), 1);
        }
    }
}

// For a quantity number without an entry nothing is painted, and the label and range in the view
// stay as they were.
void show_quantity(const Case& c, Fields& f, ViewState& view, const FrameGeometry& frame) {
    const Quantity* q = quantity(c.dispvar);
    if (!q) return;
    const double* field = q->field(c, f);
    view.quantity_label = q->label_in(c);
    draw_colour_field(c, f, view, frame, field, q->per_mass);
}

void draw_bg_overlay(ViewState& view, const FrameGeometry& frame) {
    if (view.bg_loaded == 0) return;  // the field stays; the panel names what is missing
    // Cleared before the scan, since draw_display passes it on to draw_panel: it must describe the
    // current image, not an earlier one.
    view.bg_has_transparent = 0;
    int w = 0, h = 0;
    if (get_image_size(view.bg_image, &w, &h) != 0) return;
    const int x0 = frame.field_left(), y0 = frame.field_top();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0, a = 0;
            read_image_pixel(view.bg_image, x, y, &r, &g, &b, &a);
            // Pure magenta marks a transparent pixel: the colour field painted earlier stays
            // visible there.
            if (r == 255 && g == 0 && b == 255) {
                view.bg_has_transparent = 1;
                continue;
            }
            draw_pixel(x0 + x, y0 + y, make_colour(r, g, b));
        }
    }
}

void draw_cell_overlay(const Case& c, const Fields& f, const FrameGeometry& frame) {
    const int nx = f.nx, ny = f.ny, s = c.scale;
    const int x0 = frame.field_left(), y0 = frame.field_top();
    const Colour wall = make_colour(128, 128, 128);
    const Colour object = make_colour(128, 128, 0);
    const Colour black = make_colour(0, 0, 0);
    for (int r = 0; r < ny; ++r) {
        for (int col = 0; col < nx; ++col) {
            // r counts display rows from the top, while f's arrays are reached through grid_index.
            const std::size_t k = grid_index(nx, ny, col, r);
            const bool is_object = f.obj_code[k] == CELL_OBJECT;
            const int xa = x0 + s * col, ya = y0 + s * r;
            const int xb = xa + s, yb = ya + s;
            // The wall colour wins in a cell that is both wall and object, but such a cell still
            // gets the object mark below.
            if (f.bc_code[k] == CELL_WALL) draw_box(xa, ya, xb, yb, wall, 1);
            else if (is_object) draw_box(xa, ya, xb, yb, object, 1);
            if (!is_object) continue;
            // The mark depends on the cell size: a cross from 4 pixels, one diagonal at 2 or 3,
            // and at 1 pixel a black dot on every other cell.
            if (s >= 4) {
                draw_line(xa, ya, xb, yb, black, 1);
                draw_line(xa, yb, xb, ya, black, 1);
            } else if (s >= 2) {
                draw_line(xa, ya, xb, yb, black, 1);
            } else if ((col + r) % 2 == 0) {
                draw_pixel(xa, ya, black);
            }
        }
    }
}

}  // namespace

bool diverging_map(int cmap) { return cmap == 2; }

// Each colour ramp takes 255 steps, so K is 255 times the number of ramps: four for map 1, two for
// map 2, one for maps 3 and 4, three for the rest. A level runs from 0 to K inclusive, and the
// branches in map_colour must match these totals.
int map_levels(int cmap) {
    switch (cmap) {
        case 1: return 1020;
        case 2: return 510;
        case 3: case 4: return 255;
        default: return 765;
    }
}

// Finds the ramp that holds h and moves the channels along it; neighbouring ramps meet without a
// jump. In the default map, h = 300 lies in the second ramp and gives 45, 255, 210.
Colour map_colour(int cmap, int h) {
    const int K = map_levels(cmap);
    if (h < 0) h = 0;
    if (h > K) h = K;
    int r = 0, g = 0, b = 0;
    switch (cmap) {
        case 1:
            if (h <= 255) { r = 255 - h; g = 0; b = 255; }
            else if (h <= 510) { r = 0; g = h - 255; b = 255; }
            else if (h <= 765) { r = h - 510; g = 255; b = 765 - h; }
            else { r = 255; g = 1020 - h; b = 0; }
            break;
        case 2:
            if (h <= 255) { r = h; g = h; b = 255; }
            else { r = 255; g = 510 - h; b = 510 - h; }
            break;
        case 3:
            r = g = b = h;
            break;
        case 4:
            r = g = b = 255 - h;
            break;
        case 5:
            if (h <= 255) { r = h; g = 0; b = 0; }
            else if (h <= 510) { r = 255; g = h - 255; b = 0; }
            else { r = 255; g = 255; b = h - 510; }
            break;
        case 6:
            if (h <= 255) { r = 0; g = 0; b = h; }
            else if (h <= 510) { r = 0; g = h - 255; b = 255; }
            else { r = h - 510; g = 255; b = 255; }
            break;
        case 7:
            if (h <= 255) { r = 0; g = h; b = 0; }
            else if (h <= 510) { r = h - 255; g = 255; b = 0; }
            else { r = 255; g = 255; b = h - 510; }
            break;
        default:
            if (h <= 255) { r = 0; g = h; b = 255; }
            else if (h <= 510) { r = h - 255; g = 255; b = 510 - h; }
            else { r = 255; g = 765 - h; b = 0; }
            break;
    }
    return make_colour(r, g, b);
}

// Scales linearly: 30 on 0..100 with K = 255 gives 76.5, hence level 76. The test for equal limits
// comes first because the division needs a nonzero span.
int colour_level(double value, double lo, double hi, int K) {
    if (hi == lo) return 0;
    const double h = (value - lo) * K / (hi - lo);
    // Clamped before the conversion: a diverged field (inf, NaN) must not reach the int cast.
    if (!(h > 0)) return 0;
    if (h >= K) return K;
    return static_cast<int>(h);
}

void draw_display(const Case& c, Fields& f, ViewState& view, const RunState& run) {
    draw_box(0, 0, run.win_w, run.win_h, run.bg_colour, 1);

    static const char* const mode_tags[] = {"[0]", "[1]", "[2]", "[3]"};
    // The check guards the array index; any other mode leaves the previous tag in place.
    if (c.mode >= 0 && c.mode <= 3) view.mode_tag = mode_tags[c.mode];
    if (scheme_known(c.scheme)) view.scheme_label = kSchemes[c.scheme].label;

    show_quantity(c, f, view, run);

    if (view.bg_overlay == 1) draw_bg_overlay(view, run);
    if (c.outline != 0) {
        // Only modes 1 and 2 have an isoline level. Zero means no line, so a level set to exactly
        // 0 is not drawn either.
        const double level = c.mode == 1 ? c.cline : c.mode == 2 ? c.Zst : 0;
        if (level != 0) {
            display_rows(f, f.rhoz.data(), true, view.scratch_a.data());
            draw_isoline(c, view, run, f.nx, f.ny, view.scratch_a.data(), level);
        }
    }
    if (c.vector != 0) draw_arrows(c, f, view, run);
    // The first step after nstart calls this even with particles switched off, so that they are
    // seeded by the time they are switched on. Replayed frames neither move nor draw them.
    if (!view.replayed_frames && (c.particle != 0 || run.step == c.nstart + 1))
        update_particles(c, f, view, run);
    if (c.showbc == 1) draw_cell_overlay(c, f, run);
    // The last argument is 0 only when the image overlay is on and the last scan found no
    // transparent pixel in it.
    draw_panel(c, f, view, run, (view.bg_overlay == 1 && view.bg_has_transparent == 0) ? 0 : 1);
}

}  // namespace kb

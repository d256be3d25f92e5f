/*
 * Draws the mouse-driven readouts over the field: the value under the pointer, a profile along a
 * row or column picked by two clicks, and iso-lines at levels picked from the field. Each entry
 * point builds a Layout from the case and frame, turns mouse pixels into display cells with it,
 * and reads the values from view.shown, which must already hold the nx x ny plane. Clicks, picked
 * levels and the time of the last level change persist between frames in ViewState. The probe and
 * the iso-levels act only while run.paused is 1; the profiles do not test it.
 */
#include "view/probe.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/kit.hpp"
#include "view/overlays.hpp"
#include "view/pixels.hpp"

namespace kb {

namespace {

// The field's pixel extent: x0..right across, top..bottom down (bottom: the panel's edge).
struct Layout {
    // s is the pixel size of a cell and is divided by, so it must not be zero; w and h span the
    // whole window, not just the field.
    int x0, top, s, w, h, right, bottom, nx, ny;
};

// The initialiser follows the member order of Layout. The members are all int, so reordering them
// there would still compile and silently mix up the values here.
Layout layout(const Case& c, const Fields& f, const FrameGeometry& frame) {
    return Layout{frame.field_left(),
                  frame.field_top(),
                  c.scale,
                  frame.win_w,
                  frame.win_h,
                  frame.win_w - FrameGeometry::margin_right - frame.field_x0,
                  frame.win_h - FrameGeometry::panel_h,
                  f.nx,
                  f.ny};
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Pixels outside the field map to the nearest edge cell, so the result is a valid index. With x0 =
// 10 and s = 4, x = 21 gives 11 / 4 = column 2.
int cell_column(const Layout& L, int x) { return clampi((x - L.x0) / L.s, 0, L.nx - 1); }
int cell_row(const Layout& L, int y) { return clampi((y - L.top) / L.s, 0, L.ny - 1); }

// row is a display row with 0 at the top, so no flip is applied as in grid_index. The indices are
// not checked; callers pass clamped cells.
double shown_value(const Fields& f, const ViewState& view, int col, int row) {
    return view.shown[static_cast<std::size_t>(row) * f.nx + col];
}

// The fill goes first, as it would otherwise cover the black outline.
void marker(int x, int y, Colour c) {
    draw_box(x - 3, y - 3, x + 4, y + 4, c, 1);
    draw_box(x - 3, y - 3, x + 4, y + 4, make_colour(0, 0, 0), 0);
}

void outlined_text(int x, int y, const char* text, Colour c) {
    draw_text(x, y, text, c, make_colour(255, 255, 255));
}

// Extremes and the average over non-wall cells of the first n-1 cells of a row or column.
struct ProfileStats {
    // lo and hi include wall cells, while average leaves them out and means something only when
    // has_average is set.
    double lo, hi, average;
    bool has_average;
};

template <class Value, class IsWall>
ProfileStats profile_stats(int n, Value value, IsWall is_wall) {
    // Starting from infinities lets the first ordinary value set both extremes. A NaN fails both
    // comparisons and leaves them alone, but in a non-wall cell it still enters the sum and makes
    // the average NaN.
    ProfileStats st{std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity(), 0, false};
    double sum = 0;
    int counted = 0;
    for (int k = 0; k + 1 < n; ++k) {
        const double v = value(k);
        if (v > st.hi) st.hi = v;
        if (v < st.lo) st.lo = v;
        if (!is_wall(k)) { sum += v; ++counted; }
    }
    // A line holding nothing but NaN also ends up here, with lo still above hi.
    if (!(st.lo <= st.hi)) st.lo = st.hi = 0;  // a one-cell line has nothing to scan
    st.has_average = counted > 0;
    st.average = counted > 0 ? sum / counted : 0;
    return st;
}

void tick_label(char* buf, std::size_t size, double v, const ProfileStats& st) {
    // The 0.04 test looks at the whole range, so it falls the same way for every tick of a plot.
    // With lo = 0 and hi = 0.05, v = 0.001 prints as 0.0010; with hi = 0.03 it prints as 1.00e-03.
    if (std::fabs(v) < 1000 && std::fabs(st.lo) + std::fabs(st.hi) > 0.04)
        std::snprintf(buf, size, "%.4f", v);
    else
        std::snprintf(buf, size, "%.2e", v);
}

void average_text(char* buf, std::size_t size, const char* axis, const ProfileStats& st) {
    // Unlike the ticks, the format depends on the average's own size; a line made up only of wall
    // cells prints dashes.
    const double a = std::fabs(st.average);
    if (!st.has_average) std::snprintf(buf, size, "%s-ave: ---", axis);
    else if (a > 0.04 && a < 1000) std::snprintf(buf, size, "%s-ave: %.4f", axis, st.average);
    else std::snprintf(buf, size, "%s-ave: %.2e", axis, st.average);
}

void readout_text(char* buf, std::size_t size, double v, const char* index, int n) {
    // NaN fails both tests and takes the exponent form. For example, 0.02 at i = 7 reads
    // 2.00e-02,i=7.
    const double a = std::fabs(v);
    if (a > 0.04 && a < 1000) std::snprintf(buf, size, "%.5f,%s=%d", v, index, n);
    else std::snprintf(buf, size, "%.2e,%s=%d", v, index, n);
}

// The zero tick is used when the range straddles zero nearly symmetrically.
bool zero_tick(const ProfileStats& st) {
    // With lo = -2 and hi = 3 the magnitudes differ by 1, less than the smaller one, 2, so zero is
    // labelled. With lo = -1 and hi = 3 they differ by 2 against 1, and the middle of the range is
    // labelled instead.
    const double alo = std::fabs(st.lo), ahi = std::fabs(st.hi);
    return st.lo < 0 && std::fabs(ahi - alo) < (alo < ahi ? alo : ahi);
}

// A row or a column profile, laid out in (along, across) pixel coordinates: along the cut
// and across it, where the values are plotted. A column profile swaps the two on screen.
struct ProfilePlot {
    bool column;
    int n;                       // cells on the cut
    int field_start, field_end;  // along: the field's first pixel and its far edge
    int guide_end;               // along: end of the line drawn over the cut
    int axis_at;                 // along: where the value axis stands
    int dots_lo, dots_hi;        // across: the dotted backdrop
    int axis_lo, axis_hi;        // across: the value axis
    double base, span;           // across: the lowest value plots at base, the highest at base + span

    // The point (a, c) = (100, 40) lands on pixel (100, 40) for a row and (40, 100) for a column.
    int x(int a, int c) const { return column ? c : a; }
    int y(int a, int c) const { return column ? a : c; }
    void line(int a1, int c1, int a2, int c2, Colour col, int width) const {
        draw_line(x(a1, c1), y(a1, c1), x(a2, c2), y(a2, c2), col, width);
    }
    void mark(int a, int c, Colour col) const { marker(x(a, c), y(a, c), col); }
    // Text whose left end sits dx pixels left of the point on screen.
    void text(int a, int c, int dx, const char* t, Colour col) const {
        // dx is taken off after the swap, so it moves text left on screen for both kinds of plot.
        outlined_text(x(a, c) - dx, y(a, c), t, col);
    }
};

// span is negative because pixel y grows downward and higher values must plot higher up. With H =
// 600 the lowest value sits at 400 and the highest at 400 - 250 = 150, which is H / 4, the top of
// the dots.
ProfilePlot row_plot(const Layout& L) {
    const int W = L.w, H = L.h;
    return {false, L.nx, L.x0, L.right, W - 2, 2 + (W - 4) / 2, H / 4, 2 * H / 3,
            trunc_pixel(H / 4.0), trunc_pixel(2.0 * H / 3), 2.0 * H / 3, -(5.0 * H / 12)};
}

// Values grow rightward here, so span is positive: W = 900 puts the lowest at 300 and the highest
// at 600.
ProfilePlot column_plot(const Layout& L) {
    const int W = L.w, B = L.bottom;
    return {true, L.ny, L.top, B, B, L.top + (B - L.top) / 2, W / 3, 2 * W / 3,
            trunc_pixel(W / 3.0), trunc_pixel(2.0 * W / 3), W / 3.0, W / 3.0};
}

// The values along the cut through the clicked cell, with a value axis, the extremes, the
// average and the value under the mouse. a1, a2: the clicks along the cut; across: their
// common position across it; mouse: the mouse along it.
void draw_profile(const Fields& f, const ViewState& view, const Layout& L, const ProfilePlot& P,
                  int a1, int a2, int across, int mouse) {
    const Colour red = make_colour(255, 0, 0), blue = make_colour(0, 0, 255);
    const Colour black = make_colour(0, 0, 0), white = make_colour(255, 255, 255);
    // Both conversions return across, so the position of the cut depends on that alone and not on
    // a1.
    const int cut = P.column ? cell_column(L, P.x(a1, across)) : cell_row(L, P.y(a1, across));
    auto shown = [&](int k) {
        return P.column ? shown_value(f, view, cut, k) : shown_value(f, view, k, cut);
    };
    // bc_code is stored in grid rows, so the display row has to be flipped through grid_index,
    // unlike the lookup in view.shown.
    auto wall = [&](int k) {
        const std::size_t g = P.column ? grid_index(L.nx, L.ny, cut, k) : grid_index(L.nx, L.ny, k, cut);
        return f.bc_code[g] == CELL_WALL;
    };

    P.line(2, across, P.guide_end, across, black, 1);
    P.mark(a2, across, red);
    P.mark(a1, across, red);
    P.mark(mouse, across, blue);
    const int x_lo = P.x(P.field_start, P.dots_lo), x_hi = P.x(P.field_end, P.dots_hi);
    const int y_lo = P.y(P.field_start, P.dots_lo), y_hi = P.y(P.field_end, P.dots_hi);
    for (int y = y_lo; y < y_hi; y += 2)
        for (int x = x_lo; x < x_hi; x += 2) draw_pixel(x, y, white);

    const ProfileStats st = profile_stats(P.n, shown, wall);
    // A flat line would divide by zero, so it is drawn at base. For a row plot with H = 600, lo =
    // 0 and hi = 10, v = 4 gives 400 - 250 * 0.4 = 300.
    auto across_of = [&](double v) {
        return st.hi == st.lo ? trunc_pixel(P.base)
                              : trunc_pixel(P.base + P.span * (v - st.lo) / (st.hi - st.lo));
    };
    // Each segment joins cells k and k + 1, so n cells give n - 1 segments. The two copies shifted
    // by one pixel thicken the curve whatever its slope.
    for (int k = 0; k + 1 < P.n; ++k) {
        const int aa = P.field_start + L.s * k, ab = P.field_start + L.s * (k + 1);
        const int ca = across_of(shown(k)), cb = across_of(shown(k + 1));
        const int xa = P.x(aa, ca), ya = P.y(aa, ca), xb = P.x(ab, cb), yb = P.y(ab, cb);
        draw_line(xa, ya, xb, yb, black, 1);
        draw_line(xa + 1, ya, xb + 1, yb, black, 1);
        draw_line(xa, ya + 1, xb, yb + 1, black, 1);
    }

    const int at = P.axis_at;
    P.line(at, P.axis_lo, at, P.axis_hi, white, 2);
    char text[128];
    int c;
    if (zero_tick(st)) {
        c = across_of(0);
        std::snprintf(text, sizeof text, "%.1f", 0.0);
        P.text(at, c, 10, text, black);
    } else {
        // The scale is linear, so the middle of the span is where (lo + hi) / 2 plots.
        c = trunc_pixel(P.base + P.span / 2);
        tick_label(text, sizeof text, (st.lo + st.hi) / 2, st);
        P.text(at, c, 25, text, black);
    }
    P.line(at - 5, c, at + 5, c, white, 2);
    P.line(P.field_start, c, P.field_start + 7, c, white, 2);
    P.line(P.field_end, c, P.field_end - 7, c, white, 2);
    const int c_hi = trunc_pixel(P.base + P.span), c_lo = trunc_pixel(P.base);
    P.line(at - 5, c_hi, at + 5, c_hi, white, 2);
    tick_label(text, sizeof text, st.hi, st);
    P.text(at, c_hi, 25, text, black);
    P.line(at - 5, c_lo, at + 5, c_lo, white, 2);
    tick_label(text, sizeof text, st.lo, st);
    P.text(at, c_lo, 25, text, black);

    average_text(text, sizeof text, P.column ? "y" : "x", st);
    if (P.column) {
        // The text is measured first so that it ends 5 pixels left of the dotted backdrop.
        const int aw = text_width(text, static_cast<int>(std::strlen(text)));
        outlined_text(L.w / 3 - aw - 5, 7, text, red);
    } else {
        outlined_text(L.x0 + 5, L.h / 4 - 18, text, red);
    }

    const int k = P.column ? cell_row(L, mouse) : cell_column(L, mouse);
    const double v = shown(k);
    const int cv = across_of(v);
    P.mark(mouse, cv, blue);
    if (P.column) {
        // k counts from the top but j counts from 1 at the bottom: with ny = 100, k = 0 reads
        // j=100 and k = 99 reads j=1.
        readout_text(text, sizeof text, v, "j", L.ny - k);
        P.text(mouse, cv, 0, text, blue);
    } else {
        readout_text(text, sizeof text, v, "i", k + 1);
        const int tw = text_width(text, static_cast<int>(std::strlen(text)));
        // A label that would run past the window's right edge is put to the left of the mouse.
        outlined_text(mouse > L.w - tw ? mouse - tw : mouse, cv, text, blue);
    }
}

}  // namespace

void draw_probe(const Case& c, const Fields& f, const ViewState& view, const RunState& run) {
    if (run.paused != 1) return;
    const Layout L = layout(c, f, run);
    const int col = cell_column(L, view.mouse_x), row = cell_row(L, view.mouse_y);
    const double v = shown_value(f, view, col, row);
    // The pointer is held to the field's extent so that the callout stays attached to it when the
    // mouse is outside.
    const int bx = clampi(view.mouse_x, L.x0, L.right), by = clampi(view.mouse_y, L.top, L.bottom);

    int dx = 25, w = 150, e = 5;
    // The callout reaches 25 + 150 = 175 pixels to the right; if that does not fit, it is
    // mirrored. The text then starts at bx - 165, inside the box that spans bx - 175 to bx - 25.
    if (bx + 175 > L.w - 1) { dx = -25; w = -150; e = -140; }
    int dy = -20, fo = -15;
    // Near the top edge the box goes below the pointer. Either value of fo starts the text 5
    // pixels under the box's upper edge.
    if (by - 40 < 1) { dy = 20; fo = 5; }

    const Colour white = make_colour(255, 255, 255), ink = make_colour(50, 50, 50);
    draw_box(bx - 1, by - 1, bx + 2, by + 2, white, 1);
    draw_line(bx, by, bx + dx, by + dy, white, 1);
    draw_pixel(bx, by, make_colour(0, 0, 0));
    const int xa = bx + dx, ya = by + dy, xb = bx + dx + w, yb = by + 2 * dy;
    // Mirroring can leave the corners in reverse order, so they are sorted before drawing.
    const int left = xa < xb ? xa : xb, right = xa < xb ? xb : xa;
    const int top = ya < yb ? ya : yb, bottom = ya < yb ? yb : ya;
    draw_box(left, top, right, bottom, white, 1);
    draw_box(left, top, right, bottom, ink, 0);
    draw_text_format(bx + dx + e, by + dy + fo, ink, "%.6e@(%d,%d)", v, col + 1, L.ny - row);
}

// profile_clicks drives the display: 0 shows nothing, 1 shows the first point with a preview, 2
// shows the profile, and a third click clears it.
void draw_profiles(const Case& c, const Fields& f, ViewState& view, const FrameGeometry& frame) {
    const Layout L = layout(c, f, frame);
    const int mx = clampi(view.mouse_x, L.x0, L.right);
    int my = view.mouse_y;
    if (my < L.top) my = L.top;
    if (my > L.bottom) my = L.bottom - 1;

    set_font_style(1);
    if (mouse_pressed(1)) {
        view.profile_clicks += 1;
        if (view.profile_clicks == 1) { view.profile_p1[0] = mx; view.profile_p1[1] = my; }
        else if (view.profile_clicks == 2) { view.profile_p2[0] = mx; view.profile_p2[1] = my; }
        // Waiting for the release makes a held button count as one click; the function does not
        // return until then.
        while (mouse_buttons() & 1) {
            wait_ms(5);
            pump_or_exit();
        }
    }

    const int x1 = view.profile_p1[0], y1 = view.profile_p1[1];
    const int x2 = view.profile_p2[0], y2 = view.profile_p2[1];
    // The differences are widened so that their squares are formed in 64 bits; comparing squares
    // avoids taking absolute values.
    const long long ddx = x2 - x1, ddy = y2 - y1;
    switch (view.profile_clicks) {
        case 1: {
            const Colour red = make_colour(255, 0, 0);
            marker(x1, y1, red);
            // The second marker snaps to the direction the mouse has moved further in, by the same
            // test as case 2, so it previews which cut a click would give.
            const long long px = mx - x1, py = my - y1;
            if (px * px > py * py) marker(mx, y1, red);
            else marker(x1, my, red);
            break;
        }
        case 2:
            // Clicks at (100, 50) and (300, 80) differ by 200 across and 30 down, so the row at y
            // = 50 is plotted and the 80 is dropped. A tie gives a column.
            if (ddx * ddx > ddy * ddy) draw_profile(f, view, L, row_plot(L), x1, x2, y1, mx);
            else draw_profile(f, view, L, column_plot(L), y1, y2, x1, my);
            break;
        default:
            break;
    }
    // Resetting after the switch means the third click's frame draws no profile and the next click
    // starts a new pair.
    if (view.profile_clicks >= 3) view.profile_clicks = 0;
    set_font_style(0);
}

void draw_paused_overlay(const Case& c, const Fields& f, ViewState& view, const RunState& run) {
    if (run.paused != 1) return;
    const Layout L = layout(c, f, run);
    const int col = cell_column(L, view.mouse_x), row = cell_row(L, view.mouse_y);

    if (key_pressed(KEY_SPACE)) {
        // Removes the newest level. The time is stamped even when none is left, so the count still
        // appears.
        if (view.user_level_count > 0) view.user_level_count -= 1;
        wait_ms(100);
        pump_or_exit();
        view.level_change_ms = now_ms();
    }
    if (key_down(KEY_DELETE)) {
        view.user_level_count = 0;
        view.level_change_ms = now_ms();
    }
    if (mouse_pressed(2)) {
        // The bound keeps the index inside user_levels[50]; a press with 50 levels stored clears
        // the list instead.
        if (view.user_level_count < 50)
            view.user_levels[view.user_level_count++] = shown_value(f, view, col, row);
        else view.user_level_count = 0;
        wait_ms(150);
        pump_or_exit();
        view.level_change_ms = now_ms();
    }

    // Levels are stored as plain values and redrawn on every call, so they apply to whichever
    // quantity view.shown holds now.
    for (int k = 0; k < view.user_level_count; ++k)
        draw_isoline(c, view, run, f.nx, f.ny, view.shown.data(), view.user_levels[k]);

    // The count stays up for one second after a change. The initial level_change_ms of -100000
    // keeps it hidden at first for a clock that starts at zero.
    if (now_ms() - view.level_change_ms < 1000) {
        draw_box(L.x0 + 2, 4, L.x0 + 17, 19, make_colour(247, 253, 165), 1);
        draw_text_format(L.x0 + 4, 6, make_colour(0, 0, 0), "%2d", view.user_level_count);
    }
}

}  // namespace kb

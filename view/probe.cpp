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

struct Layout {
    int x0, s, w, h, right, bottom, nx, ny;
};

Layout layout(const Case& c, const Fields& f, const RunState& run) {
    return Layout{2 + run.field_x0, c.scale, run.win_w, run.win_h,
                  run.win_w - 2 - run.field_x0, run.win_h - 30, f.nx, f.ny};
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

int cell_column(const Layout& L, int x) { return clampi((x - L.x0) / L.s, 0, L.nx - 1); }
int cell_row(const Layout& L, int y) { return clampi((y - 2) / L.s, 0, L.ny - 1); }

double shown_value(const Fields& f, int col, int row) {
    return f.work8[static_cast<std::size_t>(row) * f.nx + col];
}

void marker(int x, int y, Colour c) {
    draw_box(x - 3, y - 3, x + 4, y + 4, c, 1);
    draw_box(x - 3, y - 3, x + 4, y + 4, make_colour(0, 0, 0), 0);
}

void outlined_text(int x, int y, const char* text, Colour c) {
    draw_text(x, y, text, c, make_colour(255, 255, 255));
}

// Extremes and the average over non-wall cells of the first n-1 cells of a row or column.
struct ProfileStats {
    double lo, hi, average;
    bool has_average;
};

template <class Value, class IsWall>
ProfileStats profile_stats(int n, Value value, IsWall is_wall) {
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
    if (!(st.lo <= st.hi)) st.lo = st.hi = 0;  // a one-cell line has nothing to scan
    st.has_average = counted > 0;
    st.average = counted > 0 ? sum / counted : 0;
    return st;
}

void tick_label(char* buf, std::size_t size, double v, const ProfileStats& st) {
    if (std::fabs(v) < 1000 && std::fabs(st.lo) + std::fabs(st.hi) > 0.04)
        std::snprintf(buf, size, "%.4f", v);
    else
        std::snprintf(buf, size, "%.2e", v);
}

void average_text(char* buf, std::size_t size, const char* axis, const ProfileStats& st) {
    const double a = std::fabs(st.average);
    if (!st.has_average) std::snprintf(buf, size, "%s-ave: ---", axis);
    else if (a > 0.04 && a < 1000) std::snprintf(buf, size, "%s-ave: %.4f", axis, st.average);
    else std::snprintf(buf, size, "%s-ave: %.2e", axis, st.average);
}

void readout_text(char* buf, std::size_t size, double v, const char* index, int n) {
    const double a = std::fabs(v);
    if (a > 0.04 && a < 1000) std::snprintf(buf, size, "%.5f,%s=%d", v, index, n);
    else std::snprintf(buf, size, "%.2e,%s=%d", v, index, n);
}

// The zero tick is used when the range straddles zero nearly symmetrically.
bool zero_tick(const ProfileStats& st) {
    const double alo = std::fabs(st.lo), ahi = std::fabs(st.hi);
    return st.lo < 0 && std::fabs(ahi - alo) < (alo < ahi ? alo : ahi);
}

void row_profile(const Fields& f, const Layout& L, int x1, int y1, int x2,
                 int mx) {
    const Colour red = make_colour(255, 0, 0), blue = make_colour(0, 0, 255);
    const Colour black = make_colour(0, 0, 0), white = make_colour(255, 255, 255);
    const int W = L.w, H = L.h;
    const int row = clampi((y1 - 2) / L.s, 0, L.ny - 1);

    draw_line(2, y1, W - 2, y1, black, 1);
    marker(x2, y1, red);
    marker(x1, y1, red);
    marker(mx, y1, blue);
    for (int y = H / 4; y < 2 * H / 3; y += 2)
        for (int x = L.x0; x < L.right; x += 2) draw_pixel(x, y, white);

    const std::size_t base = static_cast<std::size_t>(row) * L.nx;
    const ProfileStats st = profile_stats(
        L.nx, [&](int k) { return f.work8[base + k]; },
        [&](int k) { return f.bc_code[grid_index(L.nx, L.ny, k, row)] == CELL_WALL; });

    const double top = 2.0 * H / 3, span = 5.0 * H / 12;
    auto Y = [&](double v) {
        return st.hi == st.lo ? trunc_pixel(top) : trunc_pixel(top - span * (v - st.lo) / (st.hi - st.lo));
    };
    for (int k = 0; k + 1 < L.nx; ++k) {
        const int xa = L.x0 + L.s * k, xb = L.x0 + L.s * (k + 1);
        const int ya = Y(f.work8[base + k]), yb = Y(f.work8[base + k + 1]);
        draw_line(xa, ya, xb, yb, black, 1);
        draw_line(xa + 1, ya, xb + 1, yb, black, 1);
        draw_line(xa, ya + 1, xb, yb + 1, black, 1);
    }

    const int xa = 2 + (W - 4) / 2;
    draw_line(xa, trunc_pixel(H / 4.0), xa, trunc_pixel(top), white, 2);
    char text[128];
    int y;
    if (zero_tick(st)) {
        y = Y(0);
        std::snprintf(text, sizeof text, "%.1f", 0.0);
        outlined_text(xa - 10, y, text, black);
    } else {
        y = trunc_pixel(top - span / 2);
        tick_label(text, sizeof text, (st.lo + st.hi) / 2, st);
        outlined_text(xa - 25, y, text, black);
    }
    draw_line(xa - 5, y, xa + 5, y, white, 2);
    draw_line(L.x0, y, L.x0 + 7, y, white, 2);
    draw_line(L.right, y, L.right - 7, y, white, 2);
    const int ytop = trunc_pixel(top - span), ybottom = trunc_pixel(top);
    draw_line(xa - 5, ytop, xa + 5, ytop, white, 2);
    tick_label(text, sizeof text, st.hi, st);
    outlined_text(xa - 25, ytop, text, black);
    draw_line(xa - 5, ybottom, xa + 5, ybottom, white, 2);
    tick_label(text, sizeof text, st.lo, st);
    outlined_text(xa - 25, ybottom, text, black);

    average_text(text, sizeof text, "x", st);
    outlined_text(L.x0 + 5, H / 4 - 18, text, red);

    const int col = cell_column(L, mx);
    const double v = shown_value(f, col, row);
    const int yv = Y(v);
    marker(mx, yv, blue);
    readout_text(text, sizeof text, v, "i", col + 1);
    const int tw = text_width(text, static_cast<int>(std::strlen(text)));
    outlined_text(mx > W - tw ? mx - tw : mx, yv, text, blue);
}

void column_profile(const Fields& f, const Layout& L, int x1, int y1, int y2,
                    int my) {
    const Colour red = make_colour(255, 0, 0), blue = make_colour(0, 0, 255);
    const Colour black = make_colour(0, 0, 0), white = make_colour(255, 255, 255);
    const int W = L.w, B = L.bottom;
    const int col = cell_column(L, x1);

    draw_line(x1, 2, x1, B, black, 1);
    marker(x1, y2, red);
    marker(x1, y1, red);
    marker(x1, my, blue);
    for (int y = 2; y < B; y += 2)
        for (int x = W / 3; x < 2 * W / 3; x += 2) draw_pixel(x, y, white);

    auto at = [&](int row) { return shown_value(f, col, row); };
    const ProfileStats st = profile_stats(
        L.ny, at,
        [&](int row) { return f.bc_code[grid_index(L.nx, L.ny, col, row)] == CELL_WALL; });

    const double left = W / 3.0, span = W / 3.0;
    auto X = [&](double v) {
        return st.hi == st.lo ? trunc_pixel(left) : trunc_pixel(left + span * (v - st.lo) / (st.hi - st.lo));
    };
    for (int r = 0; r + 1 < L.ny; ++r) {
        const int xa = X(at(r)), xb = X(at(r + 1));
        const int ya = 2 + L.s * r, yb = 2 + L.s * (r + 1);
        draw_line(xa, ya, xb, yb, black, 1);
        draw_line(xa + 1, ya, xb + 1, yb, black, 1);
        draw_line(xa, ya + 1, xb, yb + 1, black, 1);
    }

    const int ya = 2 + (B - 2) / 2;
    draw_line(trunc_pixel(left), ya, trunc_pixel(2.0 * W / 3), ya, white, 2);
    char text[128];
    int x;
    if (zero_tick(st)) {
        x = X(0);
        std::snprintf(text, sizeof text, "%.1f", 0.0);
        outlined_text(x - 10, ya, text, black);
    } else {
        x = trunc_pixel(left + span / 2);
        tick_label(text, sizeof text, (st.lo + st.hi) / 2, st);
        outlined_text(x - 25, ya, text, black);
    }
    draw_line(x, ya - 5, x, ya + 5, white, 2);
    draw_line(x, 2, x, 9, white, 2);
    draw_line(x, B, x, B - 7, white, 2);
    const int xr = trunc_pixel(2.0 * W / 3), xl = trunc_pixel(left);
    draw_line(xr, ya - 5, xr, ya + 5, white, 2);
    tick_label(text, sizeof text, st.hi, st);
    outlined_text(xr - 25, ya, text, black);
    draw_line(xl, ya - 5, xl, ya + 5, white, 2);
    tick_label(text, sizeof text, st.lo, st);
    outlined_text(xl - 25, ya, text, black);

    average_text(text, sizeof text, "y", st);
    const int aw = text_width(text, static_cast<int>(std::strlen(text)));
    outlined_text(W / 3 - aw - 5, 7, text, red);

    const int row = cell_row(L, my);
    const double v = at(row);
    const int xv = X(v);
    marker(xv, my, blue);
    readout_text(text, sizeof text, v, "j", L.ny - row);
    outlined_text(xv, my, text, blue);
}

}  // namespace

void draw_probe(const Case& c, Fields& f, ViewState& view, const RunState& run) {
    if (run.paused != 1) return;
    const Layout L = layout(c, f, run);
    const int col = cell_column(L, view.mouse_x), row = cell_row(L, view.mouse_y);
    const double v = shown_value(f, col, row);
    const int bx = clampi(view.mouse_x, L.x0, L.right), by = clampi(view.mouse_y, 2, L.bottom);

    int dx = 25, w = 150, e = 5;
    if (bx + 175 > L.w - 1) { dx = -25; w = -150; e = -140; }
    int dy = -20, fo = -15;
    if (by - 40 < 1) { dy = 20; fo = 5; }

    const Colour white = make_colour(255, 255, 255), ink = make_colour(50, 50, 50);
    draw_box(bx - 1, by - 1, bx + 2, by + 2, white, 1);
    draw_line(bx, by, bx + dx, by + dy, white, 1);
    draw_pixel(bx, by, make_colour(0, 0, 0));
    const int xa = bx + dx, ya = by + dy, xb = bx + dx + w, yb = by + 2 * dy;
    const int left = xa < xb ? xa : xb, right = xa < xb ? xb : xa;
    const int top = ya < yb ? ya : yb, bottom = ya < yb ? yb : ya;
    draw_box(left, top, right, bottom, white, 1);
    draw_box(left, top, right, bottom, ink, 0);
    draw_text_format(bx + dx + e, by + dy + fo, ink, "%.6e@(%d,%d)", v, col + 1, L.ny - row);
}

void draw_profiles(const Case& c, Fields& f, ViewState& view, const RunState& run) {
    const Layout L = layout(c, f, run);
    const int mx = clampi(view.mouse_x, L.x0, L.right);
    int my = view.mouse_y;
    if (my < 2) my = 2;
    if (my > L.bottom) my = L.bottom - 1;

    set_font_style(1);
    if (mouse_buttons() & 1) {
        view.profile_clicks += 1;
        if (view.profile_clicks == 1) { view.profile_p1[0] = mx; view.profile_p1[1] = my; }
        else if (view.profile_clicks == 2) { view.profile_p2[0] = mx; view.profile_p2[1] = my; }
        while (mouse_buttons() & 1) {
            wait_ms(5);
            pump_or_exit();
        }
    }

    const int x1 = view.profile_p1[0], y1 = view.profile_p1[1];
    const int x2 = view.profile_p2[0], y2 = view.profile_p2[1];
    const long long ddx = x2 - x1, ddy = y2 - y1;
    switch (view.profile_clicks) {
        case 1: {
            const Colour red = make_colour(255, 0, 0);
            marker(x1, y1, red);
            const long long px = mx - x1, py = my - y1;
            if (px * px > py * py) marker(mx, y1, red);
            else marker(x1, my, red);
            break;
        }
        case 2:
            if (ddx * ddx > ddy * ddy) row_profile(f, L, x1, y1, x2, mx);
            else column_profile(f, L, x1, y1, y2, my);
            break;
        default:
            break;
    }
    if (view.profile_clicks >= 3) view.profile_clicks = 0;
    set_font_style(0);
}

void draw_paused_overlay(const Case& c, Fields& f, ViewState& view, const RunState& run) {
    if (run.paused != 1) return;
    const Layout L = layout(c, f, run);
    const int col = cell_column(L, view.mouse_x), row = cell_row(L, view.mouse_y);

    if (key_pressed(KEY_SPACE)) {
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
        if (view.user_level_count < 50) view.user_levels[view.user_level_count++] = shown_value(f, col, row);
        else view.user_level_count = 0;
        wait_ms(150);
        pump_or_exit();
        view.level_change_ms = now_ms();
    }

    for (int k = 0; k < view.user_level_count; ++k)
        draw_isoline(c, f, view, run, f.work8.data(), 1, view.user_levels[k]);

    if (now_ms() - view.level_change_ms < 1000) {
        draw_box(L.x0 + 2, 4, L.x0 + 17, 19, make_colour(247, 253, 165), 1);
        draw_text_format(L.x0 + 4, 6, make_colour(0, 0, 0), "%2d", view.user_level_count);
    }
}

}  // namespace kb

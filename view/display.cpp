#include "view/display.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "compressible/euler.hpp"
#include "compressible/weno.hpp"
#include "solver/integrate.hpp"
#include "solver/operators.hpp"
#include "view/overlays.hpp"
#include "view/panel.hpp"
#include "view/pixels.hpp"

namespace kb {

namespace {

void speed_into(Fields& f, Field& out) {
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double u = f.rhou[k] / f.rho[k], v = f.rhov[k] / f.rho[k];
        out[k] = std::sqrt(u * u + v * v);
    }
}

void vorticity_into_work5(const Case& c, Fields& f) {
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) {
        f.work1[k] = f.rhou[k] / f.rho[k];
        f.work2[k] = f.rhov[k] / f.rho[k];
    }
    const Grid g = c.grid();
    deriv_y(c.opset, f.work1.data(), f.work3.data(), g, c.periodic);
    deriv_x(c.opset, f.work2.data(), f.work4.data(), g, c.periodic);
    for (std::size_t k = 0; k < n; ++k) f.work5[k] = f.work4[k] - f.work3[k];
    filter_field(c, f, f.work5, 1.0);
}

void mach_into_disp_work(const Case& c, Fields& f) {
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double m2 = f.rhou[k] * f.rhou[k] + f.rhov[k] * f.rhov[k];
        f.disp_work[k] = std::sqrt(m2 / (c.gamma * f.p[k] * f.rho[k]));
    }
}

// Right-hand side quantities 12-15, recomputed from the current fields as a compressible
// stage would. In the low-speed modes rhs_rho carries the density memory of the property
// update, so it is parked in disp_work while the recomputed values are shown.
void draw_rhs_quantity(Case& c, Fields& f, ViewState& view, const RunState& run) {
    if (c.opset == 4) wave_speeds(c, f);
    switch (c.dispvar) {
        case 12: {
            const bool keep = c.mode >= 0 && c.mode <= 2;
            if (keep) std::copy(f.rhs_rho.begin(), f.rhs_rho.end(), f.disp_work.begin());
            euler_mass_rhs(c, f);
            draw_colour_field(c, f, view, run, f.rhs_rho.data(), 1);
            if (keep) std::swap_ranges(f.rhs_rho.begin(), f.rhs_rho.end(), f.disp_work.begin());
            break;
        }
        case 13:
            euler_momentum_rhs(c, f);
            draw_colour_field(c, f, view, run, f.rhs_rhou.data(), 1);
            break;
        case 14:
            euler_momentum_rhs(c, f);
            draw_colour_field(c, f, view, run, f.rhs_rhov.data(), 1);
            break;
        default:
            euler_energy_rhs(c, f);
            draw_colour_field(c, f, view, run, f.rhs_rhox.data(), 1);
            break;
    }
}

void show_quantity(Case& c, Fields& f, ViewState& view, const RunState& run) {
    const bool compressible = c.mode == 3;
    const char* label = nullptr;
    const double* field = nullptr;
    int divide = 1;  // 2: shown per unit mass
    switch (c.dispvar) {
        case 1: label = "rho (kg/m^3)"; field = f.rho.data(); break;
        case 2: label = "u (m/s)"; field = f.rhou.data(); divide = 2; break;
        case 3: label = "v (m/s)"; field = f.rhov.data(); divide = 2; break;
        case 4:
            label = "spd (m/s)";
            speed_into(f, f.work5);
            field = f.work5.data();
            break;
        case 5:
            label = "vort (1/s)";
            vorticity_into_work5(c, f);
            field = f.work5.data();
            break;
        case 6: label = "temp (K)"; field = f.T.data(); break;
        case 7:
            if (compressible) {
                label = "Ma";
                mach_into_disp_work(c, f);
                field = f.disp_work.data();
            } else {
                label = "rate (kg/m^3s)";
                field = f.omega.data();
            }
            break;
        case 8: label = "scalar"; field = f.rhoz.data(); divide = 2; break;
        case 9:
            label = "p-p0 (Pa)";
            for (std::size_t k = 0; k < f.size(); ++k) f.pcorr[k] = f.p[k] - c.p0;
            field = f.pcorr.data();
            break;
        case 10:
            label = compressible ? "E/rho (J/kg)" : "xi_air";
            field = f.rhox.data();
            divide = 2;
            break;
        case 11: label = "prs2(kg/m^3s^2)"; field = f.prhs.data(); break;
        case 12: case 13: case 14: case 15: {
            static const char* const labels[] = {"rb", "ub", "vb", "db"};
            view.quantity_label = labels[c.dispvar - 12];
            draw_rhs_quantity(c, f, view, run);
            return;
        }
        default:
            return;
    }
    view.quantity_label = label;
    draw_colour_field(c, f, view, run, field, divide);
}

}  // namespace

int map_levels(int cmap) {
    switch (cmap) {
        case 1: return 1020;
        case 2: return 510;
        case 3: case 4: return 255;
        default: return 765;
    }
}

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

int colour_level(double value, double lo, double hi, int K) {
    if (hi == lo) return 0;
    const double h = (value - lo) * K / (hi - lo);
    // Clamped before the conversion: a diverged field (inf, NaN) must not reach the int cast.
    if (!(h > 0)) return 0;
    if (h >= K) return K;
    return static_cast<int>(h);
}

void draw_colour_field(const Case& c, Fields& f, ViewState& view, const RunState& run,
                       const double* field, int divide) {
    const int nx = f.nx, ny = f.ny, s = c.scale;
    double* shown = f.work8.data();
    for (int r = 0; r < ny; ++r) {
        for (int col = 0; col < nx; ++col) {
            const std::size_t k = grid_index(nx, ny, col, r);
            shown[static_cast<std::size_t>(r) * nx + col] =
                divide == 2 ? field[k] / f.rho[k] : field[k];
        }
    }

    // True extremes (NaN never compares, so a diverged cell cannot poison the range).
    double hi_found = -std::numeric_limits<double>::infinity();
    double lo_found = std::numeric_limits<double>::infinity();
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (shown[k] > hi_found) hi_found = shown[k];
        if (shown[k] < lo_found) lo_found = shown[k];
    }
    view.range_max = hi_found;
    view.range_min = lo_found;

    double lo, hi;
    if (c.dispvar == view.fixed_range_var) {
        view.range_max = c.vmax;
        view.range_min = c.vmin;
        lo = c.vmin;
        hi = c.vmax;
    } else {
        const double w = 0.05 * (view.range_max - view.range_min);
        lo = view.range_min + w;
        hi = view.range_max - w;
    }

    const int K = map_levels(c.cmap);
    const int x0 = 2 + run.field_x0, y0 = 2;
    for (int r = 0; r < ny; ++r) {
        const int y = y0 + s * r;
        for (int col = 0; col < nx; ++col) {
            const int h = colour_level(shown[static_cast<std::size_t>(r) * nx + col], lo, hi, K);
            const int x = x0 + s * col;
            draw_box(x, y, x + s, y + s, map_colour(c.cmap, h), 1);
        }
    }
}

void draw_bg_overlay(const Case&, ViewState& view, const RunState& run) {
    if (view.bg_loaded == 0) return;  // the field stays; the panel names what is missing
    view.bg_has_transparent = 0;
    int w = 0, h = 0;
    if (get_image_size(view.bg_image, &w, &h) != 0) return;
    const int x0 = 2 + run.field_x0, y0 = 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0, a = 0;
            read_image_pixel(view.bg_image, x, y, &r, &g, &b, &a);
            if (r == 255 && g == 0 && b == 255) {
                view.bg_has_transparent = 1;
                continue;
            }
            draw_pixel(x0 + x, y0 + y, make_colour(r, g, b));
        }
    }
}

void draw_cell_overlay(const Case& c, Fields& f, const RunState& run) {
    const int nx = f.nx, ny = f.ny, s = c.scale;
    const int x0 = 2 + run.field_x0, y0 = 2;
    const Colour wall = make_colour(128, 128, 128);
    const Colour object = make_colour(128, 128, 0);
    const Colour black = make_colour(0, 0, 0);
    for (int r = 0; r < ny; ++r) {
        for (int col = 0; col < nx; ++col) {
            const std::size_t k = grid_index(nx, ny, col, r);
            const bool is_object = f.obj_code[k] == CELL_OBJECT;
            const int xa = x0 + s * col, ya = y0 + s * r;
            const int xb = xa + s, yb = ya + s;
            if (f.bc_code[k] == CELL_WALL) draw_box(xa, ya, xb, yb, wall, 1);
            else if (is_object) draw_box(xa, ya, xb, yb, object, 1);
            if (!is_object) continue;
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

void draw_display(Case& c, Fields& f, ViewState& view, RunState& run) {
    draw_box(0, 0, run.win_w, run.win_h, run.bg_colour, 1);

    static const char* const mode_tags[] = {"[0]", "[1]", "[2]", "[3]"};
    if (c.mode >= 0 && c.mode <= 3) view.mode_tag = mode_tags[c.mode];
    // Scheme 5 has no label in the scheme table; "SW" names it on the panel.
    static const char* const scheme_labels[] = {"Lo", "Hi", "lw", "LW", "LF", "SW"};
    if (c.scheme >= 0 && c.scheme <= 5) view.scheme_label = scheme_labels[c.scheme];

    show_quantity(c, f, view, run);

    if (view.bg_overlay == 1) draw_bg_overlay(c, view, run);
    if (c.outline != 0) {
        if (c.mode == 1 && c.cline != 0) draw_isoline(c, f, view, run, f.rhoz.data(), 2, c.cline);
        else if (c.mode == 2 && c.Zst != 0) draw_isoline(c, f, view, run, f.rhoz.data(), 2, c.Zst);
    }
    if (c.vector != 0) draw_arrows(c, f, view, run);
    if (c.particle != 0 || run.step == c.nstart + 1) update_particles(c, f, view, run);
    if (c.showbc == 1) draw_cell_overlay(c, f, run);
    draw_panel(c, f, view, run, (view.bg_overlay == 1 && view.bg_has_transparent == 0) ? 0 : 1);
}

}  // namespace kb

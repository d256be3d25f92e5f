/*
 * Draws the line and particle overlays on top of the colour field: an isoline, velocity arrows and
 * moving particles. Isoline and arrows work in display rows, counted from the top, and the arrows
 * overwrite both scratch planes, so an isoline held in one must be drawn first. Particles live in
 * physical coordinates with y pointing up and are flipped only when drawn. Their positions and the
 * injection counters persist between calls, so each update_particles call continues from the
 * previous one.
 */
#include "view/overlays.hpp"

#include <algorithm>
#include <cmath>

#include "platform/kit.hpp"
#include "view/pixels.hpp"

namespace kb {

namespace {

// Zero counts as a crossing, so a line running exactly through a grid value is kept. A NaN makes
// the comparison false and gives no crossing.
inline bool crosses(double a, double b) { return a * b <= 0; }

// Offset of the crossing from the first end, in pixels (0 when both ends sit on the level).
inline int crossing_offset(int s, double a, double b) {
    // Linear interpolation between ends of opposite sign: with s = 8, a = 1 and b = -3 the offset
    // is 8 * 1 / 4 = 2 pixels.
    const double sum = std::fabs(a) + std::fabs(b);
    if (!(sum > 0)) return 0;
    const double t = s * std::fabs(a) / sum;
    if (!(t >= 0)) return 0;
    return t >= s ? s : static_cast<int>(t);
}

// Thickens the line with shifted copies on all four sides. Widths 3, 5 and 7 add one, two and
// three rings; an even width looks like the odd one below it, and more than 7 adds nothing.
void draw_segment(int x1, int y1, int x2, int y2, Colour col, int width) {
    draw_line(x1, y1, x2, y2, col, 1);
    for (int d = 1; d <= 3; ++d) {
        if (width < 2 * d + 1) break;
        draw_line(x1 - d, y1, x2 - d, y2, col, 1);
        draw_line(x1 + d, y1, x2 + d, y2, col, 1);
        draw_line(x1, y1 - d, x2, y2 - d, col, 1);
        draw_line(x1, y1 + d, x2, y2 + d, col, 1);
    }
}

}  // namespace

// Looks at each square of four neighbouring values, finds where the level crosses its sides and
// joins two crossings with a straight segment. Cells in the last column or row have only one
// neighbour to compare, so their segment runs straight across the cell.
void draw_isoline(const Case& c, const ViewState& view, const FrameGeometry& frame, int nx,
                  int ny, const double* rows, double level) {
    const int s = c.scale;
    auto fv = [&](int col, int r) { return rows[static_cast<std::size_t>(r) * nx + col] - level; };

    const Colour col_line = code_colour(view.outline_colour, make_colour(0, 0, 0));
    const int x0 = frame.field_left(), y0 = frame.field_top(), half = s / 2;
    for (int r = 0; r < ny; ++r) {
        for (int col = 0; col < nx; ++col) {
            int px[2], py[2], n = 0;
            const double a = fv(col, r);
            if (col == nx - 1 && r == ny - 1) continue;
            if (col == nx - 1) {
                const double b = fv(col, r + 1);
                if (!crosses(a, b)) continue;
                const int t = crossing_offset(s, a, b);
                px[0] = s * col; py[0] = s * r + t;
                px[1] = s * (col + 1); py[1] = s * r + t;
                n = 2;
            } else if (r == ny - 1) {
                const double b = fv(col + 1, r);
                if (!crosses(a, b)) continue;
                const int t = crossing_offset(s, a, b);
                px[0] = s * col + t; py[0] = s * r;
                px[1] = s * col + t; py[1] = s * (r + 1);
                n = 2;
            } else {
                const double b = fv(col + 1, r), d = fv(col, r + 1), e = fv(col + 1, r + 1);
                auto add = [&](int x, int y) { px[n] = x; py[n] = y; ++n; };
                // Top and bottom sides are tried first, and the left and right sides only while
                // fewer than two points are found. This keeps px and py within their two entries
                // and settles the case where all four sides cross.
                if (crosses(a, b)) add(s * col + crossing_offset(s, a, b), s * r);
                if (crosses(d, e)) add(s * col + crossing_offset(s, d, e), s * (r + 1));
                if (n < 2 && crosses(a, d)) add(s * col, s * r + crossing_offset(s, a, d));
                if (n < 2 && crosses(b, e)) add(s * (col + 1), s * r + crossing_offset(s, b, e));
                // A square without crossings has no points, and a NaN corner can leave just one;
                // neither makes a segment.
                if (n != 2) continue;
            }
            // Move the segment from cell corners to cell centres.
            if (col > 0 && col < nx - 1) { px[0] += half; px[1] += half; }
            else if (col == 0) px[1] += half;
            // The last row is not shifted, since its lower end already lies on the field's bottom
            // edge. In the first row only the second end moves, so a line starting on the top edge
            // still touches it.
            if (r > 0 && r < ny - 1) { py[0] += half; py[1] += half; }
            else if (r == 0) py[1] += half;
            draw_segment(x0 + px[0], y0 + py[0], x0 + px[1], y0 + py[1], col_line, c.outlinew);
        }
    }
}

// Velocity is momentum divided by density, sampled every k cells. A first pass over the samples
// finds the top speed, and a second draws arrows scaled to it.
void draw_arrows(const Case& c, const Fields& f, ViewState& view, const FrameGeometry& frame) {
    const int nx = f.nx, ny = f.ny, s = c.scale, k = c.vecint;
    if (k < 1) return;  // a non-positive spacing would never leave the first sample
    for (int r = 0; r < ny; ++r)
        for (int col = 0; col < nx; ++col) {
            const std::size_t g = grid_index(nx, ny, col, r);
            const std::size_t d = static_cast<std::size_t>(r) * nx + col;
            view.scratch_a[d] = f.rhou[g] / f.rho[g];
            // Negated because screen y grows downwards.
            view.scratch_b[d] = -f.rhov[g] / f.rho[g];
        }
    auto at = [&](const std::vector<double>& a, int col, int r) { return a[static_cast<std::size_t>(r) * nx + col]; };

    double mmax = 0;
    for (int r = k / 2; r < ny; r += k)
        for (int col = (k + 1) / 2; col < nx; col += k) {
            const double u = at(view.scratch_a, col, r), v = at(view.scratch_b, col, r);
            const double sp = std::sqrt(u * u + v * v);
            if (sp > mmax) mmax = sp;
        }
    // Half the top sampled speed already gives the full arrow length, so slow regions stay
    // readable. The 1.0 avoids a division by zero in a fluid at rest.
    const double mh = mmax == 0 ? 1.0 : mmax / 2;

    const Colour colour = code_colour(view.vector_colour, make_colour(255, 255, 255));
    const int x0 = frame.field_left(), y0 = frame.field_top();
    for (int r = k / 2; r < ny; r += k)
        for (int col = (k + 1) / 2; col < nx; col += k) {
            const double u = at(view.scratch_a, col, r), v = at(view.scratch_b, col, r);
            // Full length is s * k pixels, the sample spacing: with s = 4, k = 10 and u at half of
            // mh, dx is 20.
            int dx = u == 0 ? 0 : trunc_pixel(s * k * u / mh);
            int dy = v == 0 ? 0 : trunc_pixel(s * k * v / mh);
            const double sp = std::sqrt(u * u + v * v);
            double len_speed = sp;
            // Faster samples are shortened to full length with their direction kept, so a speed of
            // 2 * mh brings dx from 80 back to 40.
            if (sp > mh) {
                dx = trunc_pixel(dx * mh / sp);
                dy = trunc_pixel(dy * mh / sp);
                len_speed = mh;
            }
            const int px = x0 + s * col, py = y0 + s * r;
            // The arrow is centred on its sample point, half of it on each side.
            const int tipx = px + dx / 2, tipy = py + dy / 2;
            draw_line(px - dx / 2, py - dy / 2, tipx, tipy, colour, 1);
            // An arrow without pixel length has no direction: it gets no head.
            if (!(len_speed > 0.005 * mh) || (dx == 0 && dy == 0)) continue;
            const double len = std::sqrt(double(dx) * dx + double(dy) * dy);
            const double head = c.vechead;  // in double: an absurd head size must not overflow
            // (hx, hy) points along the arrow. Each stroke goes back by it and sideways by its
            // perpendicular, giving 45 degrees on both sides: for dx = 20, dy = 0 and head 5 the
            // strokes end 5 back and 5 up or down.
            const int hx = trunc_pixel(head * dx / len), hy = trunc_pixel(head * dy / len);
            draw_line(tipx, tipy, tipx - hx - hy, tipy - hy + hx, colour, 1);
            draw_line(tipx, tipy, tipx - hx + hy, tipy - hy - hx, colour, 1);
        }
}

namespace {

// Grid and field sizes shared by the particle helpers: s pixels per cell, wf x hf the field in
// pixels, g the spacing between injected particles in pixels, dx and dy the physical cell size.
struct ParticleFrame {
    int s, nx, ny, wf, hf, g;
    double dx, dy;
};

// Where the next injected particle goes, in pixels; advances the injection counters.
// from_bottom: the particle left through the bottom edge or landed in a wall or object.
void next_injection_point(int rule, bool from_bottom, const ParticleFrame& fr, ViewState& v,
                          int* px, int* py) {
    // Each rule hands out the current point and then advances the counters by g, with y counted
    // from the bottom. Rule 1 feeds the left edge, rule 2 the bottom, rule 3 changes between left
    // and right after each full pass, and the default changes between bottom and top. With hf = 64
    // and g = 10, rule 1 gives y = 10 to 60 and starts again at 10.
    const int g = fr.g;
    switch (rule) {
        case 1:
            *px = g; *py = v.inject_y;
            v.inject_y += g;
            if (v.inject_y > fr.hf - 1) v.inject_y = g;
            break;
        case 2:
            *px = v.inject_x; *py = g;
            v.inject_x += g;
            if (v.inject_x > fr.wf - 1) v.inject_x = g;
            break;
        case 3:
            *px = v.inject_x; *py = v.inject_y;
            v.inject_y += g;
            if (v.inject_y > fr.hf - 1) {
                v.inject_y = g;
                if (v.inject_side == 0) { v.inject_x = g; v.inject_side = 1; }
                else { v.inject_x = fr.wf - g - 1; v.inject_side = 0; }
            }
            break;
        default:
            *px = v.inject_x; *py = v.inject_y;
            v.inject_x += g;
            if (v.inject_x > fr.wf - 1) {
                v.inject_x = g;
                if (v.inject_side == 0) {
                    v.inject_y = g;
                    v.inject_side = 1;
                } else {
                    v.inject_side = 0;
                    v.inject_y = from_bottom ? fr.hf - g / 2 - 1 : fr.hf - g - 1;
                }
            }
            break;
    }
}

// Cell of a position; false when it lies outside the grid (or is not a number).
bool particle_cell(const ParticleFrame& fr, double x, double y, int* ci, int* cj) {
    // Range checks are done on doubles, so a huge or NaN position is turned away before the
    // integer casts.
    const double cx = std::trunc(x / fr.dx), cy = std::trunc(y / fr.dy);
    if (!(cx >= 0 && cx <= fr.nx - 1 && cy >= 0 && cy <= fr.ny - 1)) return false;
    *ci = static_cast<int>(cx);
    *cj = static_cast<int>(cy);
    return true;
}

}  // namespace

// Works in three stages: reseed if due, move for injection rules 1 to 4, then draw unless
// particles are off. The early return also protects the division by count.
void update_particles(const Case& c, Fields& f, ViewState& view, const RunState& run) {
    const std::size_t count = f.part_x.size();
    if (count == 0 || f.part_y.size() != count) return;
    ParticleFrame fr{c.scale, f.nx, f.ny, c.scale * f.nx, c.scale * f.ny, 0, c.dx, c.dy};
    const long long area = static_cast<long long>(fr.wf) * fr.hf / static_cast<long long>(count);
    // The spacing that spreads the particles evenly over the field: 256 x 64 pixels for 160
    // particles is 102 each, so g = 10 + 1 = 11. The added 1 keeps it above zero, which the
    // seeding loops need to advance.
    fr.g = static_cast<int>(std::sqrt(static_cast<double>(area))) + 1;
    const double mx = c.dx / c.scale, my = c.dy / c.scale;  // metres per pixel

    // The preset > 0 test comes before the modulo, which would otherwise divide by zero.
    if (run.step == c.nstart + 1 || (c.preset > 0 && run.step % c.preset == 0) ||
        view.reseed_request == 1) {
        view.inject_side = 0;
        view.inject_x = view.inject_y = fr.g;
        std::fill(f.part_x.begin(), f.part_x.end(), 0.0);
        // Rounding g up can leave fewer places than particles; those left over keep this zero
        // position.
        std::fill(f.part_y.begin(), f.part_y.end(), 0.0);
        std::size_t placed = 0;
        for (int y = 0; y < fr.hf && placed < count; y += fr.g)
            for (int x = 0; x < fr.wf && placed < count; x += fr.g) {
                f.part_x[placed] = (x + fr.g) * mx;
                f.part_y[placed] = (y + fr.g) * my;
                ++placed;
            }
        view.reseed_request = 0;
    }

    if (c.particle >= 1 && c.particle <= 4) {
        const int nx = f.nx;
        for (std::size_t n = 0; n < count; ++n) {
            double& x = f.part_x[n];
            double& y = f.part_y[n];
            auto reinject = [&](bool from_bottom) {
                int px = 0, py = 0;
                next_injection_point(c.particle, from_bottom, fr, view, &px, &py);
                x = px * mx;
                y = py * my;
            };
            int ci = 0, cj = 0;
            if (!particle_cell(fr, x, y, &ci, &cj)) {
                const double cx = std::trunc(x / fr.dx), cy = std::trunc(y / fr.dy);
                const bool sideways = !(cx >= 0 && cx <= fr.nx - 1);
                // Only a particle that left below, and not also through a side, counts as gone
                // through the bottom.
                reinject(!sideways && cy < 0);
                // Tiny grids can put the injection point itself outside; leave it there.
                if (!particle_cell(fr, x, y, &ci, &cj)) continue;
            }
            const std::size_t k = ci + static_cast<std::size_t>(cj) * nx;
            if (f.bc_code[k] == CELL_WALL || f.obj_code[k] == CELL_OBJECT) {
                reinject(true);
                if (!particle_cell(fr, x, y, &ci, &cj)) continue;
            }
            // Computed again because a reinjection may have changed the cell.
            const std::size_t m = ci + static_cast<std::size_t>(cj) * nx;
            // One forward step with the velocity of the particle's cell. y takes rhov without the
            // sign change of draw_arrows, since positions count upwards.
            x += c.dt * f.rhou[m] / f.rho[m];
            y += c.dt * f.rhov[m] / f.rho[m];
        }
    }

    if (c.particle == 0) return;
    const Colour black = make_colour(0, 0, 0), white = make_colour(255, 255, 255);
    const Colour main = c.pcolor == 0 ? black : white;
    const Colour contrast = c.pcolor == 0 ? white : black;
    const int x0 = run.field_left(), y0 = run.field_top();
    const int size = std::min(c.psize, 1 << 16);  // larger than any window; keeps sums in range
    for (std::size_t n = 0; n < count; ++n) {
        const int px = trunc_pixel(c.scale * f.part_x[n] / c.dx);
        const int py = trunc_pixel(c.scale * f.part_y[n] / c.dy);
        // Flips y for the screen: with a field 64 pixels high, py = 10 lands 54 pixels below its
        // top.
        const int bx = x0 + px, by = y0 + fr.hf - py;
        draw_box(bx, by, bx + size, by + size, main, 1);
        if (c.psize > 1) draw_pixel(bx, by, contrast);
    }
}

}  // namespace kb

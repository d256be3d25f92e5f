// The RGB565 back buffer and its drawing primitives; everything is clipped to the buffer.
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/files.hpp"
#include "platform/kit.hpp"
#include "platform/kit_internal.hpp"

namespace kb {

namespace detail {

// Owns the single RGB565 back buffer and draws boxes, lines, circles and pictures into it, or
// saves part of it as a BMP. surface() builds the buffer on first use, and the drawing code
// reaches it through that call. Shapes end up in put() for single pixels or span() for runs in a
// row, and these two do the final clipping; draw_picture() clips its own loops and writes
// directly. Rows are packed, so pixel (x, y) sits at y * w + x, and px must hold exactly w * h
// entries whenever w or h changes.
Surface& surface() {
    static Surface s = [] {
        Surface init;
        init.px.assign(static_cast<size_t>(init.w) * init.h, 0);
        return init;
    }();
    return s;
}

// The old picture is lost: the buffer comes back black. Sizes below 1 become 1, so it is never
// empty, and pointers into px from before the call are no longer valid.
void resize_surface(int w, int h) {
    Surface& s = surface();
    s.w = std::max(w, 1);
    s.h = std::max(h, 1);
    s.px.assign(static_cast<size_t>(s.w) * s.h, 0);
}

}  // namespace detail

namespace {

using detail::surface;

// Shared by later draw_picture() calls until set_transparent_colour() changes it.
std::uint32_t transparent_key = 0xFF0000;  // 0xRRGGBB skipped by draw_picture

inline void put(int x, int y, Colour c) {
    detail::Surface& s = surface();
    if (x >= 0 && y >= 0 && x < s.w && y < s.h)
        s.px[static_cast<size_t>(y) * s.w + x] = static_cast<std::uint16_t>(c);
}

// Fills x0..x1-1 of row y, clipped.
inline void span(int x0, int x1, int y, Colour c) {
    detail::Surface& s = surface();
    if (y < 0 || y >= s.h) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, s.w);
    // A run wholly off the buffer ends up empty or reversed here and must not reach the fill.
    if (x0 >= x1) return;
    std::fill_n(s.px.begin() + static_cast<long>(y) * s.w + x0, x1 - x0,
                static_cast<std::uint16_t>(c));
}

// Convex polygon, pixel covered when its centre lies inside (left/top edges inclusive).
void fill_convex(const double* xs, const double* ys, int n, Colour c) {
    double ymin = ys[0], ymax = ys[0];
    for (int k = 1; k < n; ++k) {
        ymin = std::min(ymin, ys[k]);
        ymax = std::max(ymax, ys[k]);
    }
    const detail::Surface& s = surface();
    // Row y counts when y + 0.5 lies in [ymin, ymax): for 2.0 to 5.0 that is rows 2 to 4. Clamping
    // happens in double, before the cast to int.
    const int row0 = static_cast<int>(std::max(0.0, std::ceil(ymin - 0.5)));
    const int row1 = static_cast<int>(std::min(s.h - 1.0, std::ceil(ymax - 0.5) - 1.0));
    for (int y = row0; y <= row1; ++y) {
        const double yc = y + 0.5;
        // Reversed sentinels: if no edge crosses the row, left stays above right and the row is
        // skipped.
        double left = 1e300, right = -1e300;
        for (int k = 0; k < n; ++k) {
            const double xa = xs[k], ya = ys[k];
            const double xb = xs[(k + 1) % n], yb = ys[(k + 1) % n];
            // A corner shared by two edges is counted once, and horizontal edges always drop out
            // here, so yb - ya below is never zero.
            if ((yc < ya) == (yc < yb)) continue;  // edge does not cross this row
            const double x = xa + (yc - ya) * (xb - xa) / (yb - ya);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (left > right) continue;
        // Pixel centres x + 0.5 in [left, right).
        const double lo = std::max(std::ceil(left - 0.5), -1.0);
        // From left 1.2 and right 4.5 come lo = 1 and hi = 4, which fills pixels 1 to 3.
        const double hi = std::min(std::ceil(right - 0.5), static_cast<double>(s.w) + 1.0);
        span(static_cast<int>(lo), static_cast<int>(hi), y, c);
    }
}

// Bresenham, both end points included. Far-off end points are first pulled in along the
// line so that a wild coordinate cannot turn into billions of clipped steps; lines within
// the margin are drawn exactly.
void thin_line(long long x1, long long y1, long long x2, long long y2, Colour c) {
    constexpr long long margin = 1 << 12;
    const double lo_x = -margin, hi_x = surface().w + margin;
    const double lo_y = -margin, hi_y = surface().h + margin;
    auto far = [&](long long x, long long y) { return x < lo_x || x > hi_x || y < lo_y || y > hi_y; };
    if (far(x1, y1) || far(x2, y2)) {
        // Liang-Barsky against the buffer widened by the margin.
        double t0 = 0.0, t1 = 1.0;
        const double dx = static_cast<double>(x2 - x1), dy = static_cast<double>(y2 - y1);
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {static_cast<double>(x1) - lo_x, hi_x - static_cast<double>(x1),
                             static_cast<double>(y1) - lo_y, hi_y - static_cast<double>(y1)};
        for (int k = 0; k < 4; ++k) {
            // The line runs parallel to this side: it is either wholly outside, or the side puts
            // no limit on it.
            if (p[k] == 0.0) {
                if (q[k] < 0.0) return;
                continue;
            }
            // t runs from 0 at the start to 1 at the end. Negative p means the line enters across
            // this side, positive that it leaves, so t0 keeps the latest entry and t1 the earliest
            // exit.
            const double t = q[k] / p[k];
            if (p[k] < 0.0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
        }
        if (t0 > t1) return;
        // The new start waits in nx1 and ny1 because the new end is still worked out from the old
        // x1 and y1. On a 640-wide buffer, (0, 0) to (10000, 0) gets t1 = 0.4736 and ends at x =
        // 4736.
        const long long nx1 = std::llround(static_cast<double>(x1) + t0 * dx);
        const long long ny1 = std::llround(static_cast<double>(y1) + t0 * dy);
        x2 = std::llround(static_cast<double>(x1) + t1 * dx);
        y2 = std::llround(static_cast<double>(y1) + t1 * dy);
        x1 = nx1;
        y1 = ny1;
    }
    const long long dx = std::llabs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    // dy is kept negative, so a single error term serves every slope and direction.
    const long long dy = -std::llabs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    long long err = dx + dy;
    for (;;) {
        put(static_cast<int>(x1), static_cast<int>(y1), c);
        if (x1 == x2 && y1 == y2) break;
        // Both tests use the error from before the step, so x and y can move together. (0, 0) to
        // (3, 1) gives (0, 0), (1, 0), (2, 1), (3, 1).
        const long long e2 = 2 * err;
        if (e2 >= dy) { err += dy; x1 += sx; }
        if (e2 <= dx) { err += dx; y1 += sy; }
    }
}

// The top bits are repeated at the bottom so that full scale stays full: 31 becomes 248 | 7 = 255,
// where a plain shift would stop at 248.
std::uint8_t expand5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
std::uint8_t expand6(unsigned v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

}  // namespace

Colour make_colour(int r, int g, int b) {
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    // Keeps the top 5, 6 and 5 bits: (255, 128, 0) packs to 0xFC00.
    return static_cast<Colour>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

void clear_screen() {
    std::fill(surface().px.begin(), surface().px.end(), std::uint16_t{0});
}

// Corners may come in either order. After sorting, x2 and y2 are exclusive, so 0 to 3 covers
// columns 0 to 2, and a box without width or height draws nothing.
void draw_box(int x1, int y1, int x2, int y2, Colour c, int fill) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x1 == x2 || y1 == y2) return;
    if (fill) {
        // Rows are clamped before the loop, so a very tall box costs only its visible rows.
        const int r0 = std::max(y1, 0), r1 = std::min(y2, surface().h);
        for (int y = r0; y < r1; ++y) span(x1, x2, y, c);
        return;
    }
    span(x1, x2, y1, c);
    span(x1, x2, y2 - 1, c);
    const int r0 = std::max(y1 + 1, 0), r1 = std::min(y2 - 1, surface().h);
    for (int y = r0; y < r1; ++y) {
        put(x1, y, c);
        put(x2 - 1, y, c);
    }
}

void draw_line(int x1, int y1, int x2, int y2, Colour c, int thickness) {
    if (thickness <= 1) {
        thin_line(x1, y1, x2, y2, c);
        return;
    }
    // A square-capped band of the given width around the centre line through the pixel
    // centres, stretched half a pixel past both ends so that it covers the end pixels.
    const double ax = x1 + 0.5, ay = y1 + 0.5, bx = x2 + 0.5, by = y2 + 0.5;
    double ux = bx - ax, uy = by - ay;
    const double len = std::hypot(ux, uy);
    // A single point has no direction, so it is treated as horizontal: thickness 5 gives a bar one
    // pixel wide and five tall.
    if (len == 0.0) {
        ux = 1.0;
        uy = 0.0;
    } else {
        ux /= len;
        uy /= len;
    }
    const double half = thickness / 2.0;
    // (nx, ny) reaches half the thickness sideways, (ex, ey) half a pixel lengthways. From (2, 5)
    // to (6, 5) at thickness 3, the band covers columns 2 to 6 and rows 4 to 6.
    const double nx = -uy * half, ny = ux * half;
    const double ex = ux * 0.5, ey = uy * 0.5;
    const double xs[4] = {ax - ex + nx, bx + ex + nx, bx + ex - nx, ax - ex - nx};
    const double ys[4] = {ay - ey + ny, by + ey + ny, by + ey - ny, ay - ey - ny};
    fill_convex(xs, ys, 4, c);
}

void draw_circle(int cx, int cy, int r, Colour c, int fill) {
    // Radius 0 still draws its centre pixel, filled or not.
    if (r < 0) return;
    const long long rr = static_cast<long long>(r) * r;
    // Half-width of the disc dx^2 + dy^2 <= r^2 on row dy, -1 outside it.
    auto half_width = [&](long long dy) -> long long {
        if (dy < -r || dy > r) return -1;
        const long long rest = rr - dy * dy;
        // The rounded root may be one off; the two loops settle on the largest w with w * w <=
        // rest. Radius 5 at dy = 3 leaves 16, so w = 4.
        long long w = std::llround(std::sqrt(static_cast<double>(rest)));
        while ((w + 1) * (w + 1) <= rest) ++w;
        while (w * w > rest) --w;
        return w;
    };
    // Only rows and columns on the buffer are visited, so huge radii stay cheap.
    const detail::Surface& s = surface();
    const long long y0 = std::max(0LL, static_cast<long long>(cy) - r);
    const long long y1 = std::min(s.h - 1LL, static_cast<long long>(cy) + r);
    for (long long y = y0; y <= y1; ++y) {
        const long long dy = y - cy;
        const long long w = half_width(dy);
        const long long x0 = std::max(0LL, cx - w), x1 = std::min(s.w - 1LL, cx + w);
        if (fill) {
            if (x0 <= x1) span(static_cast<int>(x0), static_cast<int>(x1) + 1, static_cast<int>(y), c);
            continue;
        }
        // Outline: the disc's pixels that have a 4-neighbour outside it.
        const long long solid = std::min({w - 1, half_width(dy - 1), half_width(dy + 1)});
        // Pixels within solid of the centre have all four neighbours in the disc. For radius 5 at
        // dy = 3 the limits are 3, 4 and 3, so only dx = -4 and 4 are drawn.
        for (long long x = x0; x <= x1; ++x)
            if (std::llabs(x - cx) > solid) put(static_cast<int>(x), static_cast<int>(y), c);
    }
}

void draw_pixel(int x, int y, Colour c) { put(x, y, c); }

void set_transparent_colour(int r, int g, int b) {
    transparent_key = (static_cast<std::uint32_t>(std::clamp(r, 0, 255)) << 16) |
                      (static_cast<std::uint32_t>(std::clamp(g, 0, 255)) << 8) |
                      static_cast<std::uint32_t>(std::clamp(b, 0, 255));
}

// Returns -1 if there is no such picture, otherwise 0, even when it lies entirely off the buffer.
int draw_picture(int x, int y, int picture, int transparent) {
    const detail::Image* img = detail::find_image(picture);
    if (!img) return -1;
    detail::Surface& s = surface();
    const int r0 = std::max(0, -y), r1 = std::min(img->h, s.h - y);
    // Limits in picture columns: at x = -10 drawing starts from column 10 of the picture.
    const int c0 = std::max(0, -x), c1 = std::min(img->w, s.w - x);
    for (int r = r0; r < r1; ++r) {
        const std::uint32_t* src = img->px.data() + static_cast<size_t>(r) * img->w;
        std::uint16_t* dst = s.px.data() + static_cast<size_t>(y + r) * s.w + x;
        for (int col = c0; col < c1; ++col) {
            const std::uint32_t p = src[col] & 0xFFFFFFu;
            // Compared at full 24 bits, before reduction to RGB565, so a near shade that would
            // land on the same buffer value is still drawn.
            if (transparent && p == transparent_key) continue;
            dst[col] = static_cast<std::uint16_t>(
                make_colour(static_cast<int>(p >> 16), static_cast<int>((p >> 8) & 0xFF),
                            static_cast<int>(p & 0xFF)));
        }
    }
    return 0;
}

// x2 and y2 are exclusive. Returns 0 once the file is written in full, otherwise -1.
int save_screen_rect_bmp(int x1, int y1, int x2, int y2, const char* path) {
    // Limits match what the loader accepts, so a figure can always be read back.
    const long long w = static_cast<long long>(x2) - x1, h = static_cast<long long>(y2) - y1;
    if (!path || !*path || w <= 0 || h <= 0 || w > 32768 || h > 32768 || w * h > (64LL << 20))
        return -1;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(w),
                                                      static_cast<int>(h), 24,
                                                      SDL_PIXELFORMAT_BGR24);
    if (!out) return -1;
    for (int r = 0; r < h; ++r) {
        // Rows are stepped by pitch, as SDL may pad them beyond 3 * w bytes.
        auto* row = static_cast<std::uint8_t*>(out->pixels) + static_cast<size_t>(r) * out->pitch;
        for (int col = 0; col < w; ++col) {
            // Outside the buffer counts as black, so the file keeps the requested size.
            const unsigned p = surface_pixel(x1 + col, y1 + r);
            // Bytes go in as blue, green, red, the order of the BGR24 surface.
            row[3 * col + 0] = expand5(p & 0x1F);
            row[3 * col + 1] = expand6((p >> 5) & 0x3F);
            row[3 * col + 2] = expand5((p >> 11) & 0x1F);
        }
    }
    // SDL does not report every short write, so the size of what was written is checked.
    const long expected = static_cast<long>(54 + ((w * 3 + 3) / 4 * 4) * h);
    // The expected size is a 54-byte header plus rows padded to four bytes: 5x2 pixels give 54 + 2
    // * 16 = 86.
    const bool ok = write_file_atomically(path, [out, expected](std::FILE* file) {
        // SDL_FALSE keeps SDL from closing the FILE with its wrapper, because fflush and ftell
        // still need it after the save.
        SDL_RWops* rw = SDL_RWFromFP(file, SDL_FALSE);
        if (!rw) return false;
        const bool saved = SDL_SaveBMP_RW(out, rw, 1) == 0;
        return saved && std::fflush(file) == 0 && std::ftell(file) == expected;
    });
    // The callback reads out, so it is freed only after the write has returned.
    SDL_FreeSurface(out);
    return ok ? 0 : -1;
}

int surface_width() { return surface().w; }
int surface_height() { return surface().h; }

// Reads outside the buffer give 0, black, which save_screen_rect_bmp() relies on for rectangles
// that overhang.
std::uint16_t surface_pixel(int x, int y) {
    const detail::Surface& s = surface();
    if (x < 0 || y < 0 || x >= s.w || y >= s.h) return 0;
    return s.px[static_cast<size_t>(y) * s.w + x];
}

}  // namespace kb

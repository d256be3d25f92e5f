/*
 * Draws four small pictures pixel by pixel into a caller's vector, from geometry and a glyph table
 * instead of image data. resource_picture picks size and background by id, fills the whole buffer,
 * then lets paint_shape or badge overwrite only the pixels they cover. Those helpers index px
 * without resizing it, so the fill must come first. The aircraft test works in logo coordinates,
 * which lets one shape serve both the logo and the icons.
 */
#include "resources/resources.hpp"

#include <cstddef>
#include <initializer_list>

namespace kb {

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u;  // the transparent key of the pictures
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

struct Pt {
    double x, y;
};

// Even-odd rule: each edge that crosses the horizontal through y to the right of x flips the
// result. Horizontal edges fail the first test, so the division never has a zero divisor.
bool inside(const Pt* poly, int n, double x, double y) {
    bool in = false;
    for (int a = 0, b = n - 1; a < n; b = a++) {
        if ((poly[a].y > y) != (poly[b].y > y) &&
            x < poly[a].x + (y - poly[a].y) * (poly[b].x - poly[a].x) / (poly[b].y - poly[a].y))
            in = !in;
    }
    return in;
}

// Top view of a jet pointing right, in logo coordinates (421 x 153).
bool aircraft(double x, double y) {
    // The body is an ellipse spanning x 37 to 393 and y 64 to 89. The wing and tail roots at y 72
    // lie inside it, so the parts join without a gap.
    const double fx = (x - 215.0) / 178.0, fy = (y - 76.5) / 12.5;
    if (fx * fx + fy * fy <= 1.0) return true;
    const double my = y < 76.5 ? y : 153.0 - y;  // the shape is mirrored about the axis
    static const Pt wing[] = {{258, 72}, {208, 72}, {148, 10}, {174, 10}};
    static const Pt tail[] = {{100, 72}, {72, 72}, {44, 42}, {60, 42}};
    return inside(wing, 4, x, my) || inside(tail, 4, x, my);
}

// Pixels of fill colour where the shape lies, then an outline of the given width around it.
void paint_shape(int w, int h, double sx, double sy, std::uint32_t fill, std::uint32_t edge,
                 int edge_width, std::vector<std::uint32_t>* px) {
    // The whole mask is built before painting because the outline test also looks at rows below
    // the current one.
    std::vector<char> mask(static_cast<std::size_t>(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            mask[static_cast<std::size_t>(r) * w + c] = aircraft((c + 0.5) * sx, (r + 0.5) * sy);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            if (mask[static_cast<std::size_t>(r) * w + c]) {
                (*px)[static_cast<std::size_t>(r) * w + c] = fill;
                continue;
            }
            bool near = false;
            for (int dr = -edge_width; dr <= edge_width && !near; ++dr)
                for (int dc = -edge_width; dc <= edge_width && !near; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    near = rr >= 0 && cc >= 0 && rr < h && cc < w &&
                           mask[static_cast<std::size_t>(rr) * w + cc];
                }
            if (near) (*px)[static_cast<std::size_t>(r) * w + c] = edge;
        }
    }
}

// 3 x 5 digit glyphs, one row per 3 bits, top row first.
constexpr unsigned kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

void badge(std::vector<std::uint32_t>* px) {
    constexpr int w = 48;
    for (int r = 6; r < 20; ++r)
        for (int c = 0; c < w; ++c) (*px)[static_cast<std::size_t>(r) * w + c] = kBlack;
    int k = 0;
    for (int d : {0, 4, 0, 0, 0, 0}) {
        // Glyphs are 6 pixels wide on a pitch of 8, so the six digits start at columns 2, 10 ...
        // 42 and the last ends at column 47, the picture's edge. Bit 4 is the left column: a row
        // value of 6 lights the left and middle cells.
        const int x0 = 2 + 8 * k++, y0 = 8;
        for (int gr = 0; gr < 5; ++gr)
            for (int gc = 0; gc < 3; ++gc)
                if (kDigits[d][gr] & (4u >> gc))
                    for (int s = 0; s < 4; ++s)  // each glyph cell is 2 x 2 pixels
                        (*px)[static_cast<std::size_t>(y0 + 2 * gr + s / 2) * w + x0 + 2 * gc + s % 2] =
                            kWhite;
    }
}

}  // namespace

bool resource_picture(int id, int* w, int* h, std::vector<std::uint32_t>* px) {
    switch (id) {
    case kLogoPicture:
        *w = 421;
        *h = 153;
        px->assign(static_cast<std::size_t>(*w) * *h, kRed);
        paint_shape(*w, *h, 1.0, 1.0, kBlack, kWhite, 2, px);
        return true;
    case kBadgePicture:
        *w = 48;
        *h = 26;
        px->assign(static_cast<std::size_t>(*w) * *h, kRed);
        badge(px);
        return true;
    case kIconRunning:
    case kIconWaiting:
        // Running icon white on blue; the waiting (minimised) one amber on dark grey.
        *w = 32;
        *h = 32;
        // The icons squeeze the logo area unevenly: column 16 samples x = 16.5 * 13.16, about 217.
        px->assign(32 * 32, id == kIconRunning ? 0xFF10308Cu : 0xFF303030u);
        paint_shape(32, 32, 421.0 / 32.0, 153.0 / 32.0, id == kIconRunning ? kWhite : 0xFFFFB000u,
                    kBlack, 1, px);
        return true;
    default:
        return false;
    }
}

}  // namespace kb

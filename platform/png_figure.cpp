// PNG figures of the back buffer; apart from the PNG codec, which the solver library's
// picture reader shares.
#include <cstdint>
#include <vector>

#include "platform/kit.hpp"
#include "platform/png.hpp"

namespace kb {

namespace {

// The same widening of RGB565 that the BMP figures use, so both files hold equal pixels.
std::uint8_t expand5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
std::uint8_t expand6(unsigned v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

}  // namespace

int save_screen_rect_png(int x1, int y1, int x2, int y2, const char* path) {
    const long long w = static_cast<long long>(x2) - x1, h = static_cast<long long>(y2) - y1;
    if (!path || !*path || w <= 0 || h <= 0 || w > 32768 || h > 32768 || w * h > (64LL << 20))
        return -1;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3));
    for (int r = 0; r < h; ++r) {
        std::uint8_t* row = rgb.data() + static_cast<std::size_t>(r) * w * 3;
        for (int col = 0; col < w; ++col) {
            const unsigned p = surface_pixel(x1 + col, y1 + r);
            row[3 * col + 0] = expand5((p >> 11) & 0x1F);
            row[3 * col + 1] = expand6((p >> 5) & 0x3F);
            row[3 * col + 2] = expand5(p & 0x1F);
        }
    }
    return write_png_rgb(path, static_cast<int>(w), static_cast<int>(h), rgb.data()) ? 0 : -1;
}

}  // namespace kb

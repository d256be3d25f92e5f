// A small BMP writer for test fixtures: any depth the loader must read, either row order.
#pragma once

#include <cstdint>
#include <vector>

namespace kbbmp {


struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The low byte goes first, so the output is little-endian whatever the host, and bits above the
// sixteenth are masked away.
inline void put16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
inline void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// pixels: w*h colours, row 0 at the top. Depths 1, 4 and 8 index the palette, which must
// hold every colour used; 24 and 32 store the colours directly.
inline std::vector<std::uint8_t> make_bmp(int w, int h, const std::vector<Rgb>& pixels, int bpp,
                                          bool top_down, const std::vector<Rgb>& palette = {}) {
    // Rows are padded to a multiple of four bytes: w = 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
    // bytes for 9 bytes of colour.
    const int stride = (w * bpp + 31) / 32 * 4;
    const int colours = bpp <= 8 ? static_cast<int>(palette.size()) : 0;
    const std::uint32_t off = 14 + 40 + 4 * colours;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, off + static_cast<std::uint32_t>(stride) * h);
    put32(out, 0);
    put32(out, off);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(w));
    // A negative height marks top-down row order; the cast stores it in two's complement.
    put32(out, static_cast<std::uint32_t>(top_down ? -h : h));
    put16(out, 1);
    put16(out, static_cast<unsigned>(bpp));
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(stride) * h);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, static_cast<std::uint32_t>(colours));
    put32(out, 0);
    for (const Rgb& c : palette) {
        // At 24 and 32 bits the pixel offset counts no palette entries, so writing a palette that
        // was passed anyway would shift the pixels.
        if (bpp > 8) break;
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int k = 0; k < h; ++k) {
        // Bottom-up files start with the last row: for h = 3, k = 0 picks row 2.
        const int row = top_down ? k : h - 1 - k;
        std::vector<std::uint8_t> bytes(static_cast<size_t>(stride), 0);
        for (int x = 0; x < w; ++x) {
            const Rgb c = pixels[static_cast<size_t>(row) * w + x];
            if (bpp >= 24) {
                const int at = x * (bpp / 8);
                bytes[at] = c.b;
                bytes[at + 1] = c.g;
                bytes[at + 2] = c.r;
                if (bpp == 32) bytes[at + 3] = 255;
                continue;
            }
            // The first equal entry wins, so a colour listed twice gets its lower index.
            unsigned index = 0;
            while (!(palette[index] == c)) ++index;
            const int bit = x * bpp;
            // The leftmost pixel takes the highest bits. At 4 bits, x = 1 gives bit 4 and shift 0,
            // the low half of byte 0. The OR relies on the row starting at zero.
            bytes[bit / 8] |= static_cast<std::uint8_t>(index << (8 - bpp - bit % 8));
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace kbbmp

// Writes the desktop icons from the program's own running-window icon: PNGs at each size
// given (nearest-pixel enlargements, the icon being pixel art) and an SVG of its pixels.
// Usage: kb_make_icons OUT_DIR SIZE...
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/resources.hpp"

namespace {

// Scales the w by h picture to a square of size pixels. px holds the rows one after another, each
// pixel packed with alpha in the top byte, then red, green and blue.
bool write_png(const std::string& path, int size, int w, int h,
               const std::vector<std::uint32_t>& px) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error callback given, libpng jumps back to this point when a later call fails, so
    // one branch serves both failed creation and failed writing. Either pointer may still be null
    // here, which the destroy call accepts.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Integer division picks the source pixel: enlarging 16 columns to 48, output columns
            // 0 to 2 read column 0 and column 47 reads column 15.
            const std::uint32_t p = px[static_cast<std::size_t>(y * h / size) * w + x * w / size];
            png_byte* o = &row[static_cast<std::size_t>(x) * 4];
            // Shifts rather than a memory copy give PNG's red, green, blue, alpha order whatever
            // the machine's byte order.
            o[0] = static_cast<png_byte>(p >> 16);
            o[1] = static_cast<png_byte>(p >> 8);
            o[2] = static_cast<png_byte>(p);
            o[3] = static_cast<png_byte>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, so a full disk may show up only here.
    return std::fclose(f) == 0;
}

// One rectangle per run of equal pixels in a row.
bool write_svg(const std::string& path, int w, int h, const std::vector<std::uint32_t>& px) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    // The viewBox is in icon pixels, so the rectangles below use plain pixel coordinates while the
    // nominal size is 8 times larger.
    std::fprintf(f,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                 "viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">\n",
                 w * 8, h * 8, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            const std::uint32_t p = px[static_cast<std::size_t>(y) * w + x];
            int run = 1;
            while (x + run < w && px[static_cast<std::size_t>(y) * w + x + run] == p) ++run;
            // A run with alpha 0 draws nothing and leaves the background showing, but x still
            // moves past it.
            if (p >> 24)
                std::fprintf(f, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%06X\"/>\n",
                             x, y, run, static_cast<unsigned>(p & 0xFFFFFF));
            x += run;
        }
    std::fprintf(f, "</svg>\n");
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // At least one size is required besides the folder.
    if (argc < 3) {
        std::fprintf(stderr, "usage: kb_make_icons OUT_DIR SIZE...\n");
        return 64;
    }
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    if (!kb::resource_picture(kb::kIconRunning, &w, &h, &px)) return 1;
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A folder that already exists is no error, so ec decides here rather than the call's return
    // value.
    if (ec) {
        std::fprintf(stderr, "kb_make_icons: cannot create %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // Text that is not a number becomes 0 in atoi and is refused by the lower bound. The first
        // failure ends the run and leaves the icons already written in place.
        if (size < 1 || size > 4096 ||
            !write_png(dir + "/kestrelbay-" + argv[i] + ".png", size, w, h, px)) {
            std::fprintf(stderr, "kb_make_icons: cannot write the %s pixel icon\n", argv[i]);
            return 1;
        }
    }
    if (!write_svg(dir + "/kestrelbay.svg", w, h, px)) {
        std::fprintf(stderr, "kb_make_icons: cannot write kestrelbay.svg\n");
        return 1;
    }
    return 0;
}

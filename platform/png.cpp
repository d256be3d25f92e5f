/*
 * Converts between PNG data and tightly packed 8-bit rows through libpng. The public functions
 * handle paths, file handles and messages, and pass an open FILE to the private codec functions.
 * Those keep to the order libpng needs: create the structs, set the jump target, attach the file,
 * settle header and conversions, then move rows. An error inside libpng jumps back to that target
 * and comes out as false. One decoder gives RGB under a fixed side limit, the other RGBA under
 * limits set by the caller.
 */
#include "platform/png.hpp"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.hpp"

namespace kb {

namespace {

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Also runs on the early returns; libpng's destroy call accepts null pointers, so a half-made
    // holder is released correctly.
    ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;  // made before the setjmp, so a longjmp skips no destructor
    ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

// libpng reports errors by longjmp back to the setjmp below; nothing created after it owns
// resources, and the structs are released by the holder's destructor either way.
bool encode(std::FILE* out, int w, int h, const std::uint8_t* rgb) {
    PngWrite s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return false;
    // setjmp returns 0 when first passed and non-zero after an error jump, so this has to stand
    // before the calls that may fail.
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, out);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(s.png, 6);
    png_write_info(s.png, s.info);
    // Rows have no padding: with w = 10, row 2 starts at byte 60.
    for (int r = 0; r < h; ++r)
        png_write_row(s.png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(r) * w * 3));
    png_write_end(s.png, nullptr);
    return true;
}

// On failure *w and *h keep their old values, but *rgb may already be resized and partly filled.
bool decode(std::FILE* in, int* w, int* h, std::vector<std::uint8_t>* rgb) {
    PngRead s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return false;
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, in);
    // A longer side makes png_read_info raise an error, so the call fails before any pixel buffer
    // is allocated.
    png_set_user_limits(s.png, 32768, 32768);
    png_read_info(s.png, s.info);
    const png_uint_32 width = png_get_image_width(s.png, s.info);
    const png_uint_32 height = png_get_image_height(s.png, s.info);
    const int type = png_get_color_type(s.png, s.info);
    if (png_get_bit_depth(s.png, s.info) == 16) png_set_strip_16(s.png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        // Short grey samples are scaled to a byte, then copied to three channels: 4-bit 0xA
        // becomes 0xAA, then AA AA AA.
        png_set_expand_gray_1_2_4_to_8(s.png);
        png_set_gray_to_rgb(s.png);
    }
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(s.png);
    png_read_update_info(s.png, s.info);
    // png_read_row writes this many bytes for a row, so it has to equal the width * 3 spacing used
    // below or rows would overrun each other.
    if (png_get_rowbytes(s.png, s.info) != width * 3) return false;
    rgb->assign(static_cast<std::size_t>(width) * height * 3, 0);
    for (png_uint_32 r = 0; r < height; ++r)
        png_read_row(s.png, rgb->data() + static_cast<std::size_t>(r) * width * 3, nullptr);
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}

// Installed as the warning handler only: warnings are dropped, while errors still reach libpng's
// default handler and its longjmp.
void quiet(png_structp, png_const_charp) {}

// Every kind of PNG (palette, grey, 16 bit, interlaced, transparency) as 8-bit RGBA rows
// into `rgba`, which the caller owns so that a longjmp out of libpng leaves nothing to free.
bool decode_rgba(std::FILE* in, long long max_side, long long max_pixels, int* w, int* h,
                 std::vector<std::uint8_t>* rgba) {
    PngRead s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quiet);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return false;
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, in);
    // Clamped to 2^31 - 1, the longest side PNG allows, so a huge max_side survives the narrowing
    // cast.
    const png_uint_32 side = static_cast<png_uint_32>(std::min<long long>(max_side, 0x7FFFFFFF));
    png_set_user_limits(s.png, side, side);
    png_read_info(s.png, s.info);
    const png_uint_32 width = png_get_image_width(s.png, s.info);
    const png_uint_32 height = png_get_image_height(s.png, s.info);
    // Checked before the buffer is sized, and multiplied in 64 bits: 65536 x 65536 would wrap to 0
    // in 32.
    if (width == 0 || height == 0 || static_cast<long long>(width) * height > max_pixels)
        return false;
    const int type = png_get_color_type(s.png, s.info);
    // Turns palettes into RGB, short grey into bytes and a transparency chunk into alpha. The 0xFF
    // added below therefore reaches only pictures that still have no alpha.
    png_set_expand(s.png);
    png_set_strip_16(s.png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s.png);
    png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != static_cast<std::size_t>(width) * 4) return false;
    rgba->assign(static_cast<std::size_t>(width) * height * 4, 0);
    // png_read_image wants every row pointer at once, because an interlaced picture goes over the
    // rows in several passes.
    s.rows.resize(height);
    for (png_uint_32 r = 0; r < height; ++r)
        s.rows[r] = rgba->data() + static_cast<std::size_t>(r) * width * 4;
    png_read_image(s.png, s.rows.data());
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}

}  // namespace

bool write_png_rgb(const std::string& path, int w, int h, const std::uint8_t* rgb,
                   std::string* err) {
    if (w <= 0 || h <= 0) {
        if (err) *err = "empty picture";
        return false;
    }
    if (write_file_atomically(path, [&](std::FILE* out) { return encode(out, w, h, rgb); }))
        return true;
    if (err) *err = "cannot write " + path;
    return false;
}

bool read_png_rgb(const std::string& path, int* w, int* h, std::vector<std::uint8_t>* rgb) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    // decode returns normally even after a libpng error, so the file is closed on both outcomes.
    const bool ok = decode(in, w, h, rgb);
    std::fclose(in);
    return ok;
}

// Neither rewinds nor closes the file, which stays the caller's.
bool read_png_rgba(std::FILE* in, long long max_side, long long max_pixels, int* w, int* h,
                   std::vector<std::uint8_t>* rgba) {
    return decode_rgba(in, max_side, max_pixels, w, h, rgba);
}

}  // namespace kb

// PNG figures through libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kb {

// 8-bit RGB rows, top row first; written under a temporary name and renamed into place.
bool write_png_rgb(const std::string& path, int w, int h, const std::uint8_t* rgb,
                   std::string* err = nullptr);
// Any PNG, converted to 8-bit RGB rows (alpha dropped). False for a missing or broken file.
bool read_png_rgb(const std::string& path, int* w, int* h, std::vector<std::uint8_t>* rgb);
// Any PNG from an open file (read from its start) as 8-bit RGBA rows, top row first; false
// for a broken or truncated file or one beyond the size limits.
bool read_png_rgba(std::FILE* in, long long max_side, long long max_pixels, int* w, int* h,
                   std::vector<std::uint8_t>* rgba);
// The PNG twin of save_screen_rect_bmp: the same rectangle, the same colours.
int save_screen_rect_png(int x1, int y1, int x2, int y2, const char* path);

}  // namespace kb

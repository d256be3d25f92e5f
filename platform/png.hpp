// PNG figures through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kb {

// 8-bit RGB rows, top row first; written under a temporary name and renamed into place.
bool write_png_rgb(const std::string& path, int w, int h, const std::uint8_t* rgb,
                   std::string* err = nullptr);
// Any PNG, converted to 8-bit RGB rows (alpha dropped). False for a missing or broken file.
bool read_png_rgb(const std::string& path, int* w, int* h, std::vector<std::uint8_t>* rgb);
// The PNG twin of save_screen_rect_bmp: the same rectangle, the same colours.
int save_screen_rect_png(int x1, int y1, int x2, int y2, const char* path);

}  // namespace kb

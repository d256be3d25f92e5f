// The program's own pictures, drawn in code: 101 and 104 window icons, 102 logo, 103 badge.
#pragma once

#include <cstdint>
#include <vector>

namespace kb {

// Fills w, h and 0xAARRGGBB pixels (row 0 at the top); false for an unknown id.
bool resource_picture(int id, int* w, int* h, std::vector<std::uint32_t>* px);

}  // namespace kb

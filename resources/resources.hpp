// The program's own pictures, drawn in code: two window icons, the logo and the badge.
#pragma once

#include <cstdint>
#include <vector>

namespace kb {

// Resource ids, as the kit's picture and icon calls take them.
inline constexpr int kIconRunning = 101, kLogoPicture = 102, kBadgePicture = 103,
                     kIconWaiting = 104;

// Fills w, h and 0xAARRGGBB pixels (row 0 at the top); false for an unknown id.
bool resource_picture(int id, int* w, int* h, std::vector<std::uint32_t>* px);

}  // namespace kb

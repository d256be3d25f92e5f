// Reading images through the kit: the part of it that the case loaders may use, since it
// opens no window.
#pragma once

#include "platform/image_limits.hpp"  // what load_image refuses before decoding

namespace kb {

int load_image(const char* path);  // handle, or -1
int load_picture(const char* path, int flags);
int load_resource_picture(int id);  // ids in resources/resources.hpp
int get_image_size(int image, int* w, int* h);  // 0, or -1 for a bad handle
int read_image_pixel(int image, int x, int y, int* r, int* g, int* b, int* a);
void free_image(int image);
// Keeps the top-left w x h pixels of an image; the new handle, or -1 (the image is then kept).
int crop_image(int image, int w, int h);

}  // namespace kb

// What load_image accepts before decoding.
#pragma once

namespace kb {

// Pixels a side, pixels in all, and the pixels a run-length image may claim whatever its
// size. Lowered only by tests and the fuzz harness, which gain nothing from decoding
// megapixels per input.
struct ImageLimits {
    long long max_side = 32768;
    long long max_pixels = 64LL << 20;
    long long free_pixels = 1LL << 20;
};
void set_image_limits(const ImageLimits& limits);

}  // namespace kb

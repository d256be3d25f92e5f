// Condition images: any bytes as bc.bmp and ic.bmp, through loading, resampling onto a
// small grid and the cell classification.
#include <cstdint>

#include "casefiles/images.hpp"
#include "core/fields.hpp"
#include "fuzz_util.hpp"
#include "platform/image_limits.hpp"
#include "platform/kit.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kbfuzz::enter_scratch_dir();
    if (mkdir("case", 0700) != 0 || chdir("case") != 0) std::abort();
    kb::kit_use_headless(true);
    kb::set_screen_mode(64, 48, 16, 60);
    // The header checks run against these just as against the real limits; decoding a free
    // megapixel per input would only make every input a hundred times slower.
    kb::ImageLimits limits;
    limits.max_side = 256;
    limits.max_pixels = 16384;
    limits.free_pixels = 4096;
    kb::set_image_limits(limits);
    return kb::kit_init() == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kbfuzz::ReusedFile bc("../bc.bmp");
    bc.write(data, size);
    kb::Case c;
    c.nx = 9;
    c.ny = 5;
    kb::ImagePlanes img;
    img.ic_loaded = 0;  // the same loader; once per input is enough
    img.bc_w = img.ic_w = c.nx;
    img.bc_h = img.ic_h = c.ny;
    const kb::Issues found = kb::read_condition_images(c, false, img);
    if (found.blocked()) return 0;
    kb::resample_images(img, c.nx, c.ny);
    kb::Fields f;
    if (!kb::allocate_fields(f, c.nx, c.ny, 1, 1)) std::abort();
    kb::classify_cells(c, f, img);
    return 0;
}

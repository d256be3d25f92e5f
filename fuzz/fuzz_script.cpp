// Input scripts: any text, loaded and then played for a bounded number of pumps.
#include <cstdint>
#include <string>

#include "fuzz_util.hpp"
#include "platform/kit.hpp"

// The scratch folder comes first because each input is written to script.txt by a relative path.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kbfuzz::enter_scratch_dir();
    kb::kit_use_headless(true);
    kb::set_screen_mode(64, 48, 16, 60);
    return kb::kit_init() == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kbfuzz::write_bytes("script.txt", data, size);
    std::string err;
    if (kb::kit_load_input_script("script.txt", &err) != 0) return 0;
    // Each pass ends in queries because key and button state is sampled only when something asks
    // for it after a pump.
    for (int k = 0; k < 16; ++k) {
        kb::pump_messages();
        kb::present_frame();
        int x = 0, y = 0;
        kb::get_mouse_position(&x, &y);
        (void)kb::any_input(7);
    }
    return 0;
}

// The dump reader: any marker text, any seven files and any state file, in marked and older
// folders. Input: one flag byte, then the marker, the seven files and the state file
// separated by "|KB|".
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "casefiles/dumps.hpp"
#include "core/fields.hpp"
#include "fuzz_util.hpp"

namespace {

constexpr const char* kFiles[] = {"dump/step-000000001.ok", "dump/ru-000000001.dat",
                                  "dump/rv-000000001.dat",  "dump/r-000000001.dat",
                                  "dump/z-000000001.dat",   "dump/t-000000001.dat",
                                  "dump/p-000000001.dat",   "dump/x-000000001.dat",
                                  "dump/state-000000001.bin"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kbfuzz::enter_scratch_dir();
    return mkdir("dump", 0700);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const char* const& name : kFiles) {
        const std::size_t cut = rest.find("|KB|");
        const std::string_view part = rest.substr(0, cut);
        // Most mutations touch one part: the others stay as the last input left them.
        static std::string last[std::size(kFiles)];
        std::string& previous = last[&name - kFiles];
        const std::string wanted = part == "-" ? std::string("\0-", 2) : std::string(part);
        if (wanted != previous) {
            if (part == "-")
                unlink(name);
            else
                kbfuzz::write_bytes(name, reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
            previous = wanted;
        }
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 4);
    }
    if (flags & 1)
        kbfuzz::write_bytes("dump/markers", nullptr, 0);
    else
        unlink("dump/markers");
    kb::Case c;
    c.nx = 1 + (flags >> 2 & 3);
    c.ny = 1 + (flags >> 4 & 3);
    // One set of fields per grid size for the whole run: the reader fills every array it
    // reads first, and allocating the state per input cost more than the reading.
    static kb::Fields grids[4][4];
    kb::Fields& f = grids[c.nx - 1][c.ny - 1];
    if (f.size() == 0 && !kb::allocate_fields(f, c.nx, c.ny, 1, 1)) std::abort();
    kb::Issues issues = kb::load_dumps(c, f, 1, (flags & 2) != 0);
    const kb::StateBlock blocks[] = {{"p", f.p.data(), f.size()}, {"eps", &f.eps, 1}};
    (void)kb::load_solver_state(1, blocks, issues);
    (void)kb::list_dump_steps();
    return 0;
}

// The parameter file: reading, assigning and checking any text.
#include <cstdint>
#include <cstdio>

#include "casefiles/checks.hpp"
#include "casefiles/params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // fmemopen refuses an empty buffer; an empty file reads nothing either way.
    if (size == 0) return 0;
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!in) return 0;
    // The stream's own buffer would be a fresh 8 KiB allocation per input.
    static char buffer[1024];
    setvbuf(in, buffer, _IOFBF, sizeof buffer);
    kb::ParamFile file;
    file.reached = kb::parse_case_values(in, file.values);
    std::fclose(in);
    kb::Case c;
    kb::assign_case_values(c, file.values);
    // Both kinds of run, picked by the input so that each one is repeatable.
    (void)kb::check_case(c, (data[0] & 1) != 0);
    return 0;
}

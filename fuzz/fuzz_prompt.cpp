// The project prompt: any typed text as an entry.
#include <cstdint>
#include <string>

#include "app/project.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kb::RunState run;
    const std::string text(reinterpret_cast<const char*>(data), size);
    kb::parse_project_entry(text, run);
    std::string reason;
    (void)kb::project_name_allowed(run.project_name, &reason);
    return 0;
}

// run.json: what a run is, for the tools that read its files.
#pragma once

#include <string>
#include <vector>

#include "core/case.hpp"

namespace kb {

struct DumpEntry {
    int step = 0;
    double time = 0;
};

struct RunInfo {
    std::string version, command_line, case_name;
    std::vector<DumpEntry> dumps;
};

// One dumped field: its file prefix, the quantity it holds and its unit.
struct DumpFieldInfo {
    const char* prefix;
    const char* name;
    const char* meaning;
    const char* unit;
};
// The seven dump files of a case of this mode, in file order.
std::vector<DumpFieldInfo> dump_field_infos(int mode);

// The JSON text of run.json.
std::string run_description_json(const Case& c, const RunInfo& info);

// Writes text under a temporary name in the same folder and renames it into place, so a
// reader never sees half a file. False with a reason on failure (the old file stays).
bool write_file_atomically(const std::string& path, const std::string& text, std::string* err);

}  // namespace kb

// run.json: what a run is, for the tools that read its files.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "casefiles/coefficients.hpp"
#include "casefiles/params.hpp"
#include "core/case.hpp"

namespace kb {

struct DumpEntry {
    int step = 0;
    double time = 0;
};

struct ProbeInfo {
    double x = 0, y = 0;
    std::vector<std::string> columns;  // its columns in probes.csv
};

// The end-of-run statistics of the force coefficients over a window of the run.
struct CoefficientSummary {
    bool available = false;  // a body was there and at least one step recorded
    double from_time = 0, to_time = 0;
    std::size_t samples = 0;
    SeriesStats cd, cl, cm;
    bool st_found = false;
    double st = 0, st_uncertainty = 0, frequency = 0, frequency_uncertainty = 0;
};

struct RunInfo {
    std::string version, commit, command_line, case_name, host, date;
    int threads = 1;
    std::vector<DumpEntry> dumps;
    // grid.txt as the file holds it (empty when it could not be read again).
    std::vector<double> read_values;
    std::array<NamedValue, kNamedValueCount> named{};
    std::vector<std::pair<const char*, long long>> cells;
    std::vector<ProbeInfo> probes;
    Reference reference;
    bool has_body = false;
    CoefficientSummary coefficients;
    // How the run went: "running" until it ends, then "finished", "diverged", "closed" or
    // "stopped"; exit_code -1 while none is known.
    std::string status = "running";
    int exit_code = -1;
    int last_step = 0;
    long long unconverged = 0;
    double setup_seconds = 0, loop_seconds = 0, total_seconds = 0;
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

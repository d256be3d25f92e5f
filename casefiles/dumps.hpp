// Raw field dumps: dump/ru-%09d.dat and six companions, then dump/step-%09d.ok.
#pragma once

#include <vector>

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/run_state.hpp"

namespace kb {

// Writes the seven files of `step` under temporary names, renames them, and then writes the
// step's marker (grid size and a hash of each file). Each file that cannot be written is a
// blocking issue.
Issues save_dumps(const Case& c, Fields& f, int step);
// Reads the seven files of `step`. A normal run refuses a missing or short file; a replay
// goes on with what it has and warns once. Either refuses a step that has no marker in a
// folder that has markers, a dump of another grid, and files not written together.
Issues load_dumps(const Case& c, Fields& f, int step, bool analysis_mode);

// The steps in dump/, from one scan of the folder, ascending. A folder written before the
// markers existed has none: its steps are those whose first file exists.
struct DumpSteps {
    std::vector<int> readable;    // marked (or legacy) steps
    std::vector<int> incomplete;  // first file present, marker missing in a marked folder
    bool marked = false;
};
DumpSteps list_dump_steps();

// Hash of a dump file's bytes as the marker records it.
std::uint64_t dump_hash(const double* values, std::size_t n);

}  // namespace kb

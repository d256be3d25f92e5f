// Raw field dumps: dump/ru-%09d.dat and six companions, then dump/step-%09d.ok.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/run_state.hpp"

namespace kb {

// Solver state that lives from step to step but is not in the seven files (pressure at full
// precision, density history, the sealed solver's fluxes ...): named runs of doubles the
// caller owns, written to dump/state-STEP.bin so that a restart repeats the first run.
struct StateBlock {
    const char* name;
    double* data;
    std::size_t n;
};
using SolverState = std::span<const StateBlock>;

// Writes the seven files of `step` (and the state file, when `state` is not empty) under
// temporary names, renames them, and then writes the step's marker (grid size and a hash of
// each file). Each file that cannot be written is a blocking issue.
Issues save_dumps(const Case& c, Fields& f, int step, SolverState state = {});
// Reads the seven files of `step`. A normal run refuses a missing or short file; a replay
// goes on with what it has and warns once. Either refuses a step that has no marker in a
// folder that has markers, a dump of another grid, and files not written together.
Issues load_dumps(const Case& c, Fields& f, int step, bool analysis_mode);
// Fills every block of `state` from the state file of `step`, read after load_dumps. False,
// blocks untouched, when the step has none (older runs) or it does not match the marker or
// the blocks (a warning then says the restart will not repeat the first run exactly).
bool load_solver_state(int step, SolverState state, Issues& issues);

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

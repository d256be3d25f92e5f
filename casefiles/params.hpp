// The positional parameter file grid.txt.
#pragma once

#include "app/run_state.hpp"
#include "casefiles/case.hpp"

namespace kb {

// Reads ../grid.txt (bkup/grid.txt in analysis mode) into the case, echoes the values and,
// for a normal run, copies the file into bkup. A missing file shows the blocking screen.
void read_case_parameters(Case& c, RunState& run, Issues& issues);

}  // namespace kb

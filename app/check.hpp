// --check: the case's parameter table, cell counts and problems, without running anything.
#pragma once

#include "app/driver.hpp"

namespace kb {

// Prints the table and what is wrong to stdout; 0 when nothing is, kExitInputProblem
// otherwise. Writes nothing.
int run_check(const ProgramOptions& options);

}  // namespace kb

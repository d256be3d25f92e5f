// Defaults, derived values and consistency checks of a freshly read case.
#pragma once

#include "core/case.hpp"
#include "core/run_state.hpp"

namespace kb {

// Fills in defaults and derived values (grid spacing, time step, stage count, densities)
// and returns what is wrong with the case, in the order found. A replay (analysis_mode)
// skips the physical checks: its fields come from the dumps.
Issues check_case(Case& c, bool analysis_mode);

}  // namespace kb

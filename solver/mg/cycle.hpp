// The V-cycle: level l's x from its b, starting at 0.
#pragma once

#include <cstddef>

#include "solver/mg/tuning.hpp"
#include "solver/multigrid.hpp"

namespace kb::mg {

void vcycle(Multigrid& mg, std::size_t l, const CycleShape& shape);

}  // namespace kb::mg

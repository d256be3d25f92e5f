// Boundary conditions of every mode: edges, clipping, object motion, solids, walls, sources.
#pragma once

#include "casefiles/case.hpp"
#include "solver/fields.hpp"

namespace kb {

// once_per_step = 1 also advances the moving object; 0 never moves it.
void apply_boundary_conditions(const Case& c, Fields& f, int once_per_step);

}  // namespace kb

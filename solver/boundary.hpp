// Boundary conditions of every mode: edges, clipping, object motion, solids, walls, sources.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// once_per_step = 1 also advances the moving object; 0 never moves it.
void apply_boundary_conditions(const Case& c, Fields& f, int once_per_step);

// One step of object travel: adds |uobj|*dt and |vobj|*dt to the accumulators and moves the
// code-40 cells of obj_code by at most one cell per direction. work1 is scratch.
void advance_objects(const Case& c, Fields& f);

}  // namespace kb

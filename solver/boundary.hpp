// Boundary conditions of every mode: edges, clipping, object motion, solids, walls, sources.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// once_per_step: the end-of-step call, which also advances the moving object.
void apply_boundary_conditions(const Case& c, Fields& f, bool once_per_step);

// Rebuilds obj_code with every object cell moved by (di, dj); other codes become 0. Targets
// off the grid wrap when objwrap is 1 and are dropped otherwise, so a move of k cells gives
// the same map as k single moves. work1 is scratch.
void move_objects(const Case& c, Fields& f, int di, int dj);

}  // namespace kb

// Set-up of a case: object placement, fresh-start fields, velocity perturbation.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// Moves the object cells of obj_code as far as they travel until step nstart (or `step`).
void shift_objects_to_start(const Case& c, Fields& f);
void shift_objects_to_step(const Case& c, Fields& f, int step);
// Uniform integer in 0 ... max inclusive; the amplitudes of perturbation type 3 come from it.
using RandomInt = int (*)(int max);

// Fresh-start fill of every state array (regions from ic_code when ic_loaded, else bc_code).
void init_fields(Case& c, Fields& f, int ic_loaded, RandomInt random_int);
// Adds the velocity perturbation of type c.ptype (types 2 and 3 halve c.pwave).
void perturb_velocity(Case& c, Fields& f, RandomInt random_int);

}  // namespace kb

// Placeholder until this unit lands.
#include "solver/init.hpp"

namespace kb {

void shift_objects_to_start(const Case&, Fields&) {}
void init_fields(Case&, Fields&, int) {}
void perturb_velocity(Case&, Fields&) {}

}  // namespace kb

// Placeholder until this unit lands.
#include "compressible/boundary.hpp"

namespace kb {

void apply_boundary_conditions(const Case&, Fields&, int) {}

}  // namespace kb

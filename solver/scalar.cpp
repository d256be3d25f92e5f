// Placeholder until this unit lands.
#include "solver/scalar.hpp"

namespace kb {

void scalar_rhs(const Case&, Fields&, Field&, Field&, int) {}
void update_properties(const Case&, Fields&) {}

}  // namespace kb

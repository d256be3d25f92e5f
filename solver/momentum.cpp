// Placeholder until this unit lands.
#include "solver/momentum.hpp"

namespace kb {

void momentum_rhs(const Case&, Fields&) {}

}  // namespace kb

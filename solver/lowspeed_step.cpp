// Placeholder until this unit lands.
#include "solver/lowspeed_step.hpp"

namespace kb {

void lowspeed_step(const Case&, Fields&) {}

}  // namespace kb

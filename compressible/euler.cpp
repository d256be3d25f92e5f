// Placeholder until this unit lands.
#include "compressible/euler.hpp"

namespace kb {

void euler_mass_rhs(const Case&, Fields&) {}
void euler_momentum_rhs(const Case&, Fields&) {}
void euler_energy_rhs(const Case&, Fields&) {}
void euler_primitives(const Case&, Fields&) {}
void compressible_step(const Case&, Fields&) {}

}  // namespace kb

// Compressible (Euler) right-hand sides, equation of state and the stage loop of a step.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// Flux derivatives by opset: 2 fourth-order central, 3 Steger-Warming WENO, 4 Lax-Friedrichs
// WENO (wave_speeds first), any other value second-order central.
void euler_mass_rhs(const Case& c, Fields& f);
void euler_momentum_rhs(const Case& c, Fields& f);
void euler_energy_rhs(const Case& c, Fields& f);
void euler_primitives(const Case& c, Fields& f);
// Every stage of one mode-3 step, each ending with the per-stage boundary call.
void compressible_step(const Case& c, Fields& f);

}  // namespace kb

// The stage loop of one low-speed time step (modes 0, 1, 2).
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// Runs every Runge-Kutta stage of one step, ending each with the per-stage boundary call.
// Filtering and the end-of-step boundary call are the caller's.
void lowspeed_step(const Case& c, Fields& f);

}  // namespace kb

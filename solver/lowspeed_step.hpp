// The stage loop of one low-speed time step (modes 0, 1, 2).
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"
#include "solver/pressure.hpp"

namespace kb {

// Runs every Runge-Kutta stage of one step, ending each with the per-stage boundary call.
// Filtering and the end-of-step boundary call are the caller's.
// hooks reach the pressure iteration of every stage.
void lowspeed_step(const Case& c, Fields& f, const PressureHooks& hooks = {});

}  // namespace kb

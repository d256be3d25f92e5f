// The stage loop of one low-speed time step (modes 0, 1, 2).
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"
#include "solver/pressure.hpp"
#include "solver/projection.hpp"

namespace kb {

// Runs every Runge-Kutta stage of one step, ending each with the per-stage boundary call.
// Filtering and the end-of-step boundary call are the caller's.
// hooks reach the pressure iteration of every stage.
void lowspeed_step(const Case& c, Fields& f, const PressureHooks& hooks = {});

// The same with the case's pressure treatment: the sealed one (see projection.hpp) when the
// case asks for it, else exactly the step above. s.step reports the step's pressure solves.
void lowspeed_step(const Case& c, Fields& f, Sealed& s, const PressureHooks& hooks = {});

}  // namespace kb

// The stage loop of one low-speed time step (modes 0, 1, 2).
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/pressure_treatment.hpp"
#include "solver/pressure.hpp"
#include "solver/projection.hpp"

namespace kb {

// Runs every Runge-Kutta stage of one step under the standard pressure treatment, ending each
// with the per-stage boundary call. Filtering and the end-of-step boundary call are the
// caller's. hooks reach the pressure solve of every stage.
PressureReport lowspeed_step(const Case& c, Fields& f, const PressureHooks& hooks = {});

// The same under the case's pressure treatment: the sealed one (see projection.hpp) when the
// case asks for it, else exactly the step above.
PressureReport lowspeed_step(const Case& c, Fields& f, Sealed& s, const PressureHooks& hooks = {});

}  // namespace kb

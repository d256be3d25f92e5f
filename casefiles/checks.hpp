// Defaults, derived values and consistency checks of a freshly read case.
#pragma once

#include <string>

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/run_state.hpp"

namespace kb {

// Fills in defaults and derived values (grid spacing, time step, stage count, densities)
// and returns what is wrong with the case, in the order found. A replay (analysis_mode)
// skips the physical checks: its fields come from the dumps.
Issues check_case(Case& c, bool analysis_mode);

// Stability limits of the explicit low-speed step, each already divided by dtdiv: the
// convective one, the viscous one (visc over the smallest density) and the scalar-diffusion
// one (infinite when the term is absent). The sealed treatment takes the smallest.
struct LowspeedLimits {
    double convective, viscous, diffusive, reaction;
};
LowspeedLimits lowspeed_dt_limits(const Case& c);
// "convective", "viscous", "diffusive" or "reaction": the limit that set a sealed case's dt.
const char* lowspeed_dt_limit_name(const Case& c);
// The pressure treatment for a summary line: ", projection sealed, dt limit LIMIT" or
// ", projection standard" in modes 0-2, nothing in mode 3.
std::string pressure_treatment_summary(const Case& c);

// The time step for the flow as it is now: the start's rules with the largest speed of the
// fluid cells (plus the local sound speed in mode 3) in place of the painted one, never
// above `cap` (the start's dt), so a flow that slows down keeps the step it started with.
double flow_time_step(const Case& c, const Fields& f, double cap);

}  // namespace kb

// Defaults, derived values and consistency checks of a freshly read case.
#pragma once

#include "app/run_state.hpp"
#include "casefiles/case.hpp"
#include "view/view_state.hpp"

namespace kb {

void check_case_parameters(Case& c, RunState& run, ViewState& view, Issues& issues);
// Stage count and operator set of a scheme; false (outputs untouched) for unknown schemes.
bool scheme_stages(int scheme, int* nstages, int* opset);

// Stability limits of the explicit low-speed step, each already divided by dtdiv: the
// convective one, the viscous one (visc over the smallest density) and the scalar-diffusion
// one (infinite when the term is absent). The sealed treatment takes the smallest.
struct LowspeedLimits {
    double convective, viscous, diffusive;
};
LowspeedLimits lowspeed_dt_limits(const Case& c);
// "convective", "viscous" or "diffusive": the limit that set a sealed case's dt.
const char* lowspeed_dt_limit_name(const Case& c);

}  // namespace kb

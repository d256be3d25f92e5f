// Defaults, derived values and consistency checks of a freshly read case.
#pragma once

#include "app/run_state.hpp"
#include "casefiles/case.hpp"
#include "view/view_state.hpp"

namespace kb {

void check_case_parameters(Case& c, RunState& run, ViewState& view, Issues& issues);
// Stage count and operator set of a scheme; false (outputs untouched) for unknown schemes.
bool scheme_stages(int scheme, int* nstages, int* opset);

}  // namespace kb

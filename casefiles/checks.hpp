// Defaults, derived values and consistency checks of a freshly read case.
#pragma once

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "view/view_state.hpp"

namespace kb {

void check_case_parameters(Case& c, RunState& run, ViewState& view, Issues& issues);

}  // namespace kb

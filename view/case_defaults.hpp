// The view's starting state for a freshly checked case.
#pragma once

#include "core/case.hpp"
#include "view/view_state.hpp"

namespace kb {

// Overlay colours, background and colour-range choices from the case; profile points and
// user iso-levels of the previous case are dropped.
void reset_view_for_case(const Case& c, ViewState& view, bool analysis_mode);

}  // namespace kb

// The view's starting state for a freshly checked case.
#pragma once

#include "core/case.hpp"
#include "view/view_state.hpp"

namespace kb {

// Overlay colours, background and colour-range choices from the case; profile points and
// user iso-levels of the previous case are dropped.
void reset_view_for_case(const Case& c, ViewState& view, bool analysis_mode);

// Sizes the view's planes (kViewPlanes of them) for an nx x ny grid; false (planes
// released) when the memory cannot be had.
bool size_view_planes(ViewState& view, int nx, int ny);

}  // namespace kb

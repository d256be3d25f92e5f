// Mouse-driven analysis aids: probe, row/column profiles, user iso-levels.
#pragma once

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "core/fields.hpp"
#include "view/view_state.hpp"

namespace kb {

// These read the shown quantity from work8, as the display leaves it.
void draw_probe(const Case& c, const Fields& f, const ViewState& view, const RunState& run);
void draw_profiles(const Case& c, const Fields& f, ViewState& view, const FrameGeometry& frame);
void draw_paused_overlay(const Case& c, const Fields& f, ViewState& view, const RunState& run);

}  // namespace kb

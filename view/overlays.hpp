// Flow overlays: scalar iso-line, velocity arrows, tracer particles.
#pragma once

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "core/fields.hpp"
#include "view/view_state.hpp"

namespace kb {

// Iso-line at `level` of an nx x ny array in display rows.
void draw_isoline(const Case& c, const ViewState& view, const FrameGeometry& frame, int nx,
                  int ny, const double* rows, double level);
// Velocity arrows; work1 and work2 are scratch.
void draw_arrows(const Case& c, const Fields& f, ViewState& view, const FrameGeometry& frame);
void update_particles(const Case& c, Fields& f, ViewState& view, const RunState& run);

}  // namespace kb

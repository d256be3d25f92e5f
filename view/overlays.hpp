// Flow overlays: scalar iso-line, velocity arrows, tracer particles.
#pragma once

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "core/fields.hpp"
#include "view/view_state.hpp"

namespace kb {

void draw_isoline(const Case& c, Fields& f, const ViewState& view, const RunState& run,
                  const double* field, int divide, double level);
void draw_arrows(const Case& c, Fields& f, const ViewState& view, const RunState& run);
void update_particles(const Case& c, Fields& f, ViewState& view, const RunState& run);

}  // namespace kb

// Field display: colour picture of the chosen quantity, background and cell overlays.
#pragma once

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "platform/kit.hpp"
#include "core/fields.hpp"
#include "view/view_state.hpp"

namespace kb {

void draw_display(Case& c, Fields& f, ViewState& view, RunState& run);
// divide 1: the field as stored; 2: field / rho per cell.
void draw_colour_field(const Case& c, Fields& f, ViewState& view, const RunState& run,
                       const double* field, int divide);
void draw_bg_overlay(const Case& c, ViewState& view, const RunState& run);
void draw_cell_overlay(const Case& c, Fields& f, const RunState& run);
// Colour maps: number of levels K and the colour of level h (clamped to 0..K).
int map_levels(int cmap);
// Level of a value on a map of K levels spanning lo..hi: truncated, clamped to 0..K, 0 when
// hi = lo or the value is not a number.
int colour_level(double value, double lo, double hi, int K);
Colour map_colour(int cmap, int h);

}  // namespace kb

// Field display: colour picture of the chosen quantity, background and cell overlays.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/run_state.hpp"
#include "platform/kit.hpp"
#include "view/view_state.hpp"

namespace kb {

// The chosen quantity with its overlays and the panel. The quantity is left in work8 in
// display rows, where the probe and the profiles read it.
void draw_display(const Case& c, Fields& f, ViewState& view, const RunState& run);
// Maps with a neutral middle colour (blue-white-red).
bool diverging_map(int cmap);
// Colour maps: number of levels K and the colour of level h (clamped to 0..K).
int map_levels(int cmap);
// Level of a value on a map of K levels spanning lo..hi: truncated, clamped to 0..K, 0 when
// hi = lo or the value is not a number.
int colour_level(double value, double lo, double hi, int K);
Colour map_colour(int cmap, int h);

}  // namespace kb

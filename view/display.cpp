// Placeholder until this unit lands.
#include "view/display.hpp"

namespace kb {

void draw_display(Case&, Fields&, ViewState&, RunState&) {}
void draw_colour_field(const Case&, Fields&, ViewState&, const RunState&, const double*, int) {}
void draw_bg_overlay(const Case&, ViewState&, const RunState&) {}
void draw_cell_overlay(const Case&, Fields&, const RunState&) {}
int map_levels(int) { return 765; }
Colour map_colour(int, int) { return 0; }

}  // namespace kb

// Placeholder until this unit lands.
#include "view/panel.hpp"

namespace kb {

void draw_panel(const Case&, const Fields&, ViewState&, const RunState&, int) {}
void save_figure(const RunState&) {}

}  // namespace kb

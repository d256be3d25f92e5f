// Placeholder until this unit lands.
#include "view/overlays.hpp"

namespace kb {

void draw_isoline(const Case&, Fields&, const ViewState&, const RunState&, const double*, int, double) {}
void draw_arrows(const Case&, Fields&, const ViewState&, const RunState&) {}
void update_particles(const Case&, Fields&, ViewState&, const RunState&) {}

}  // namespace kb

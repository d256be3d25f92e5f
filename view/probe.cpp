// Placeholder until this unit lands.
#include "view/probe.hpp"

namespace kb {

void draw_probe(const Case&, Fields&, ViewState&, const RunState&) {}
void draw_profiles(const Case&, Fields&, ViewState&, const RunState&) {}
void draw_paused_overlay(const Case&, Fields&, ViewState&, const RunState&) {}

}  // namespace kb

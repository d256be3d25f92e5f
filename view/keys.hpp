// Keyboard control and the pause menu.
#pragma once

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "view/view_state.hpp"

namespace kb {

void handle_keys(Case& c, ViewState& view, RunState& run);
void pause_menu(RunState& run);

}  // namespace kb

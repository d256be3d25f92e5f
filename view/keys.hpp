// Keyboard control and the pause menu.
#pragma once

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "view/view_state.hpp"

namespace kb {

void handle_keys(Case& c, ViewState& view, RunState& run);
// over_last_frame: drawn over what the window shows (the back buffer holds no picture).
void pause_menu(RunState& run, bool over_last_frame = false);

}  // namespace kb

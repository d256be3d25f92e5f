// Analysis mode: stepping through the dumps of a finished case.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/run_state.hpp"
#include "view/view_state.hpp"

namespace kb {

// Moves run.step to the next (Page Up, or first) or previous (Page Down) dumped step and
// loads it, announcing the search on screen. `given`: start from the step typed after -a.
void search_dump(bool first, bool given, const Case& c, Fields& f, RunState& run,
                 ViewState& view);
// Shows the dumps until the window is closed (headless: until the input script is spent).
void analysis_loop(Case& c, Fields& f, RunState& run, ViewState& view);
// A headless run whose script has ended can never be resumed or closed by hand.
bool input_gone();

}  // namespace kb

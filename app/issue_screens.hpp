// The two full-window issue screens: blocking (the case will not run) and warning.
#pragma once

#include "core/run_state.hpp"

namespace kb {

// Both draw the three lines, blank them, and wait for Enter (headless: print them to stderr
// and return at once). The blocking screen sets run.case_abort.
void show_blocking_issue(RunState& run, Issues& issues);
void show_warning_issue(RunState& run, Issues& issues);

}  // namespace kb

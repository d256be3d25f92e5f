// The two full-window issue screens: blocking (the case will not run) and warning.
#pragma once

#include "core/run_state.hpp"

namespace kb {

// Draws the issue's lines and waits for Enter (headless: prints them to stderr and returns
// at once). A blocking issue sets run.case_abort.
void show_issue(RunState& run, const Issue& issue);
// Shows each issue in the order found; false when any of them blocks the case.
bool show_issues(RunState& run, const Issues& issues);

}  // namespace kb

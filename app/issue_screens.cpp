// Placeholder until this unit lands.
#include "app/issue_screens.hpp"

namespace kb {

void show_blocking_issue(RunState& run, Issues& issues) { issues = Issues{}; run.case_abort = 1; }
void show_warning_issue(RunState&, Issues& issues) { issues = Issues{}; }

}  // namespace kb

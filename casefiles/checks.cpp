// Placeholder until this unit lands.
#include "casefiles/checks.hpp"

namespace kb {

void check_case_parameters(Case&, RunState&, ViewState&, Issues&) {}
bool scheme_stages(int, int*, int*) { return false; }

}  // namespace kb

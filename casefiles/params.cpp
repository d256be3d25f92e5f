// Placeholder until this unit lands.
#include "casefiles/params.hpp"

namespace kb {

void read_case_parameters(Case&, RunState&, Issues&) {}

}  // namespace kb

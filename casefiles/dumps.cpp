// Placeholder until this unit lands.
#include "casefiles/dumps.hpp"

namespace kb {

void save_dumps(const Case&, Fields&, RunState&, Issues&) {}
void load_dumps(const Case&, Fields&, RunState&, Issues&) {}
void search_dump(int, int, const Case&, Fields&, RunState&, ViewState&, Issues&) {}

}  // namespace kb

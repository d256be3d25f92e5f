// Placeholder until this unit lands.
#include "view/keys.hpp"

namespace kb {

void handle_keys(Case&, ViewState&, RunState&) {}
void pause_menu(RunState&) {}

}  // namespace kb

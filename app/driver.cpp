// Placeholder until this unit lands.
#include "app/driver.hpp"

namespace kb {

int run_program(const ProgramOptions&) { return 0; }

}  // namespace kb

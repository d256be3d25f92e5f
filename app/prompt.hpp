// Project prompt, confirmation screen and case directories.
#pragma once

#include <string>

#include "app/project.hpp"
#include "core/run_state.hpp"
#include "core/case.hpp"

namespace kb {

// Shows the prompt and the confirmation screen; returns once a case directory is entered.
// A non-empty first_reason is shown in red on the first prompt (a refused --case text).
void select_project(RunState& run, int logo_picture, int badge_picture,
                    const std::string& first_reason = std::string());

}  // namespace kb

// Project prompt, confirmation screen and case directories.
#pragma once

#include <string>

#include "core/run_state.hpp"
#include "core/case.hpp"

namespace kb {

// Parses the typed text into run.project_name and the option flags (run.entry_text keeps
// the text with a trailing -p cut off).
void parse_project_entry(const std::string& text, RunState& run);
// A name that would leave the program directory, or that is empty: false with a reason.
bool project_name_allowed(const std::string& name, std::string* reason);
// Creates and enters the case directory with figs, dump and bkup. False (working directory
// unchanged, reason set when given) when that is impossible.
bool enter_case_directory(const std::string& name, std::string* reason = nullptr);
// Shows the prompt and the confirmation screen; returns once a case directory is entered.
// A non-empty first_reason is shown in red on the first prompt (a refused --case text).
void select_project(Case& c, RunState& run, int logo_picture, int badge_picture,
                    const std::string& first_reason = std::string());

}  // namespace kb

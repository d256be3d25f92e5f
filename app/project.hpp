// The project entry: what the typed text means, which names are allowed, and the case
// directory it leads to.
#pragma once

#include <string>

#include "core/run_state.hpp"

namespace kb {

// Longest entry the prompt takes.
inline constexpr int kEntryMax = 30;

// Parses the typed text into run.project_name and the option flags (run.entry_text keeps
// the text with a trailing -p cut off).
void parse_project_entry(const std::string& text, RunState& run);
// A name that would leave the program directory, or that is empty: false with a reason.
bool project_name_allowed(const std::string& name, std::string* reason);
// Creates and enters the case directory with figs, dump and bkup. False (working directory
// unchanged, reason set when given) when that is impossible.
bool enter_case_directory(const std::string& name, std::string* reason = nullptr);

}  // namespace kb

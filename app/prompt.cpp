// Placeholder until this unit lands.
#include "app/prompt.hpp"

namespace kb {

void parse_project_entry(const std::string& text, RunState& run) { run.entry_text = run.project_name = text; }
bool project_name_allowed(const std::string&, std::string*) { return true; }
bool enter_case_directory(const std::string&) { return false; }
void select_project(Case&, RunState&, int, int) {}

}  // namespace kb

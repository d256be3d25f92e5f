// The case loop and the time loops.
#pragma once

#include <string>

namespace kb {

struct ProgramOptions {
    bool headless = false;
    bool have_case = false;  // --case given: run that one case, skipping the prompt
    std::string case_text;
    std::string input_script;
};

// Runs the program; returns the process exit status.
int run_program(const ProgramOptions& options);

}  // namespace kb

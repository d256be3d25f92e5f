// The case loop and the time loops.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kb {

struct ProgramOptions {
    bool headless = false;
    bool have_case = false;  // --case given: run that one case, skipping the prompt
    std::string case_text;
    std::string input_script;
};

// Exit statuses of the program.
constexpr int kExitCaseDone = 0;
// Status 1 (the window was closed) comes from kb::exit_closed.
constexpr int kExitInputProblem = 2;
constexpr int kExitDiverged = 3;
constexpr int kExitUsage = 64;
constexpr int kExitNoWindow = 255;

// Runs the program; returns the process exit status.
int run_program(const ProgramOptions& options);

// Surface of a case: the field picture centred when narrower than 512 pixels, panel below.
struct CaseWindow {
    int field_x0, win_w, win_h;
};
CaseWindow case_window(int nx, int ny, int scale);

// The timing log: a header, then one line per step nstart + 1 ... nend (0 for steps not run).
void write_timing_log(std::FILE* out, int nstart, int nend, const std::vector<int>& step_ms);

}  // namespace kb

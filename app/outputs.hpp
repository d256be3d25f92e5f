// Output options of the command line, the subcommands, and the per-step output hooks of a
// running case: run.json, ParaView files, probe and history logs, PNG and field-only figures.
#pragma once

#include <string>

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "core/fields.hpp"
#include "casefiles/images.hpp"

namespace kb {

struct OutputOptions {
    bool vtk = false;           // --vtk
    bool png = false;           // --png
    bool figure_field = false;  // --figure field
    // --stats-window FROM:TO (simulated seconds); an end not given is the default's.
    double window_from = 0, window_to = 0;
    bool window_from_given = false, window_to_given = false;
    std::string command_line;
};
OutputOptions& output_options();

// Keeps the command line for run.json.
void remember_command_line(int argc, char** argv);
// Takes an output option at argv[*i] (advancing *i past its value): 1 taken, 0 not an
// output option, -1 refused with a message.
int parse_output_option(int argc, char** argv, int* i, std::string* message);
// Help lines of the output options, and of the subcommands and output files.
const char* output_option_help();
const char* output_subcommand_help();

// argv[1] names a subcommand (render, export-vtk).
bool is_subcommand(int argc, char** argv);
int run_subcommand(int argc, char** argv);

// Driver hooks of a normal run (working directory: the case directory). mark: the case's
// set-up starts (for run.json's wall times). begin also records the start state (and the
// step-0 files of a fresh start, after the dumps).
void mark_case_setup_start();
void begin_case_outputs(const Case& c, const Fields& f, const RunState& run,
                        const CellCounts& cells);
// Every step, before the interaction pass; the flags say whether a figure or dump of this
// step is being written.
void step_outputs(const Case& c, const Fields& f, const RunState& run, bool figure, bool dump);
// A dump written outside the schedule (a run stopped by a signal): run.json and the VTK
// series list it, and every log is written out.
void extra_dump_outputs(const Case& c, const Fields& f, const RunState& run);
// The case ended: how ("finished", "diverged", "closed", "stopped") and the exit status a
// headless run returns (-1: none, the program goes on); computes the end-of-run statistics
// into run.json.
void finish_case_outputs(const RunState& run, const char* status, int exit_code);
// Closes the logs; a case not finished is recorded as closed.
void end_case_outputs();

// The figure of this pass as chosen on the command line (BMP or PNG, window or field only).
bool save_chosen_figure(const Case& c, const RunState& run);

}  // namespace kb

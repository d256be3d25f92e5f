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
// Creates and enters the case directory with figs, dump and bkup (with create false: enters
// an existing one and makes nothing). The folder and every output folder in it must be real
// folders, not links. False (working directory unchanged, reason set when given) when that
// is impossible.
bool enter_case_directory(const std::string& name, std::string* reason = nullptr,
                          bool create = true);

// Whether a fresh start (nstart 0 in the parameter file at `grid`, no -a) in the folder
// `project` would find an earlier run's figures, dumps or other outputs there.
bool fresh_start_moves_earlier_run(const std::string& project, const char* grid,
                                   bool analysis_mode);
// Inside the project folder: moves the earlier run's outputs (figs, dump, bkup, vtk, render,
// CompTime.txt, run.json, history.csv, probes.csv) into previous/<YYYYmmdd-HHMMSS>/ and makes
// fresh figs, dump and bkup. Nothing is deleted. False, with a reason, when a move failed.
bool move_earlier_run(std::string* moved_to, std::string* reason);
// From the program directory: removes the project's figs, dump and bkup and the project
// folder itself where they are empty (a case refused before its first step).
void remove_empty_case_folders(const std::string& project);

}  // namespace kb

// `kestrelbay new`: a program directory made from one of the examples the program ships.
#pragma once

#include <string>
#include <vector>

namespace kb {

// The examples folder: beside the installed program (../share/kestrelbay/examples), the
// source tree's, or the install prefix's; "" when none is there.
std::string examples_dir();
// Example names in `dir` (folders holding a grid.txt), sorted.
std::vector<std::string> example_names(const std::string& dir);
// grid.txt with a short note after every value and a key after the last line read; the
// values, labels and heading lines are kept as they are, so the case reads the same.
std::string annotate_grid(const std::string& grid);
// argv holds what follows "new"; returns the exit status.
int new_command(int argc, char** argv);
extern const char kNewUsage[];

}  // namespace kb

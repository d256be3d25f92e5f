// The positional parameter file grid.txt.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "core/case.hpp"
#include "core/run_state.hpp"

namespace kb {

constexpr int kParamValueCount = 79;
constexpr int kHeadingLines[] = {1,  2,  11, 19, 27, 33, 39, 43, 45, 50,
                                 52, 58, 63, 66, 80, 86, 90, 94, 96, 97};

// The value lines: value k (counted from 0) stands on line value_line(k) and is called
// value_name(k) ("nx", "visc", ...); value_index(name) is the inverse (-1 if unknown).
bool is_heading_line(int line);
int value_line(int k);
const char* value_name(int k);
bool value_is_int(int k);
int value_index(const char* name);
constexpr std::size_t kParamLabelMax = 107;  // longer label words are cut to this length

// One value line as read: its label word and its number (0 when the line held none).
struct ParamValue {
    std::string label;
    double value = 0;
    bool number_read = false;  // a finite number followed the label
    std::string rest;          // the line after the label, as written (for messages)
    // A line longer than the reader takes was met on this value line or the heading just
    // before it: its line number (0: none). Its tail was read as the next line.
    int long_line = 0;
};
using ParamValues = std::array<ParamValue, kParamValueCount>;

// Values named by their label on the lines after line 99 ("ref_length 0.1"); any other
// line there is left alone.
constexpr int kNamedValueCount = 5;
const char* named_value_name(int k);
struct NamedValue {
    double value = 0;
    bool given = false;
    int line = 0;
};

// The file as read: its value lines and how many of them the file reached.
struct ParamFile {
    ParamValues values;
    int reached = 0;
    std::array<NamedValue, kNamedValueCount> named{};
};

// Reads ../grid.txt (bkup/grid.txt in analysis mode) into the case and, for a normal run,
// copies the file into bkup. A missing file is a blocking issue.
Issues read_case_parameters(Case& c, bool analysis_mode, ParamFile& file);

// Reads the positional layout of the parameter file from `in` (lines 1 to 99).
// Returns how many value lines were reached before the end of the input (the last one
// holding at least a label word).
int parse_case_values(std::FILE* in, ParamValues& out);
// Reads the named lines that follow line 99 (the reader's position after parse_case_values);
// first_line is the number of the line the reader stands on.
void parse_named_values(std::FILE* in, int first_line, ParamFile& file);
void assign_named_values(Case& c, const ParamFile& file);
// The case's current value of named value k.
double named_case_value(const Case& c, int k);
// The case's current value of value line k (after the checks: with defaults applied).
double case_value(const Case& c, int k);
// Stores the values in the case in line order, ints truncated toward zero.
void assign_case_values(Case& c, const ParamValues& values);
// What did not read cleanly: a value line without a number, a number with characters glued
// to it or a second number after it, a label that names another line (a shifted layout),
// a file that ends early, a line so long that its tail became the next line, a whole
// number outside the int range. Warnings only: the values stand as read.
Issues diagnose_case_values(const ParamFile& file);
// Reads a parameter file at `path` without copying it anywhere (for --check).
Issues read_parameter_file(const char* path, Case& c, ParamFile& file);

}  // namespace kb

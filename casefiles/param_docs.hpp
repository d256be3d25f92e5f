// The documentation columns of the parameter table: unit, meaning, default rule and the
// modes each value line of grid.txt matters in. The line numbers, names and types come
// from the reader's own table (casefiles/params.hpp), so docs/case-reference.md, which is
// rendered from both, cannot drift from what the reader does.
#pragma once

#include <string>

namespace kb {

struct ParamDoc {
    const char* name;     // must equal value_name(k) of the same value index
    const char* unit;     // SI unit, "" for a pure number or a switch
    const char* meaning;  // what the value does
    const char* rule;     // default or replacement the checks make, "" for none
    const char* modes;    // modes it matters in: "all", "0-2", "1", "3", "display", ...
};

// Documentation of value k (0 ... kParamValueCount - 1), nullptr outside that range.
const ParamDoc* param_doc(int k);

// Documentation of the value called `name` (nullptr if the reader has no such value).
const ParamDoc* param_doc(const char* name);

// docs/case-reference.md as it must read: every line 1 ... 99 of grid.txt.
std::string case_reference_markdown();

}  // namespace kb

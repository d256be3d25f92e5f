// Status panel under the field, and figure files.
#pragma once

#include <string>

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "core/fields.hpp"
#include "platform/kit.hpp"
#include "view/view_state.hpp"

namespace kb {

void draw_panel(const Case& c, const Fields& f, const ViewState& view, const RunState& run,
                int bar_wanted);
// Name of the next figure: the snapshot name (from now) when requested, else by step.
std::string figure_path(const RunState& run, const DateTime& now);
// Writes the whole surface to figs/ (snapshot name when requested); failures are ignored.
// figure_path with the given extension; a snapshot whose name is taken gets a suffix.
std::string unique_figure_path(const RunState& run, const DateTime& now, const char* ext);
// False when the figure could not be written.
bool save_figure(const RunState& run);

}  // namespace kb

// Raw field dumps: dump/ru-%09d.dat and six companions.
#pragma once

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "core/fields.hpp"
#include "view/view_state.hpp"

namespace kb {

void save_dumps(const Case& c, Fields& f, RunState& run, Issues& issues);
void load_dumps(const Case& c, Fields& f, RunState& run, Issues& issues);
// Moves run.step to the next (Page Up, or first = 1) or previous (Page Down) dumped step.
void search_dump(int first, int given, const Case& c, Fields& f, RunState& run,
                 ViewState& view, Issues& issues);

}  // namespace kb

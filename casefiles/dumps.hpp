// Raw field dumps: dump/ru-%09d.dat and six companions.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/run_state.hpp"

namespace kb {

// Writes the seven files of `step`; each file that cannot be written is a blocking issue.
Issues save_dumps(const Case& c, Fields& f, int step);
// Reads the seven files of `step`. A normal run refuses a missing or short file; a replay
// goes on with what it has and warns once.
Issues load_dumps(const Case& c, Fields& f, int step, bool analysis_mode);
// Whether the first file of a dumped step exists.
bool dump_exists(long long step);

}  // namespace kb

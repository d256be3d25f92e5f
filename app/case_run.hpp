// The solver's part of a case run, shared by the driver and the headless loader below
// (benchmarks): the start state and one time step, without screens or files.
#pragma once

#include <string>

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/pressure_treatment.hpp"
#include "core/run_state.hpp"
#include "solver/pressure.hpp"
#include "solver/projection.hpp"

namespace kb {

// Fresh start of classified cells: the initial fields and the two boundary calls.
void start_fields(Case& c, Fields& f, int ic_loaded);
// The density history starts from the present density (fresh start and restart alike).
void seed_density_history(Fields& f);
// One time step: every stage, the filter when due, the end-of-step boundary call. Reports
// the step's pressure solves (none in the compressible mode).
PressureReport advance_step(const Case& c, Fields& f, Sealed& sealed, int step,
                  const PressureHooks& hooks = {});

// A case read, checked and started as a headless run of it would, writing nothing: no
// backups, no moved earlier runs. `folder` holds grid.txt and the pictures; a case that
// starts from a dump (nstart > 0) reads it from folder/project/dump. Needs the kit started
// (the pictures are read through it).
struct QuietCase {
    Case c;
    Fields f;
    Sealed sealed;
};
Issues load_case_quietly(const std::string& folder, const std::string& project, QuietCase& q);

}  // namespace kb

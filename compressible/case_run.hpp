// The solver's part of a case run, shared by the driver and the headless loader below
// (benchmarks): the start state and one time step, without screens or files.
#pragma once

#include <string>
#include <vector>

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/pressure_treatment.hpp"
#include "core/run_state.hpp"
#include "casefiles/dumps.hpp"
#include "casefiles/images.hpp"
#include "solver/pressure.hpp"
#include "solver/init.hpp"
#include "solver/projection.hpp"

namespace kb {

// The steps of loading a case, in this order, shared by the driver (which shows what they
// find and draws between them) and the quiet loader below.
//   1. the arrays of a checked case: the fields, and the sealed solver's unless replaying;
Issues allocate_case(const Case& c, bool replay, Fields& f, Sealed& sealed);
//   2. the condition pictures (read by the caller) made into cell codes on the grid, then
//      (after the driver has counted the cells as painted) shift_objects_to_start;
void place_cells(Case& c, Fields& f, ImagePlanes& img);
//   3. the start state: start_fields for a fresh start, else restart_fields (then, for both,
//      seed_density_history).
// Fresh start of classified cells: the initial fields and the two boundary calls.
void start_fields(Case& c, Fields& f, int ic_loaded, RandomInt random);
// What a step leaves for the next one beyond the seven dump files, as blocks over the case's
// own arrays (bound once per case, after allocate_case) and a few values copied in and out.
struct CarriedState {
    double values[6] = {};
    std::vector<StateBlock> blocks;
    bool restored = false;  // the last restart found it
};
void bind_carried_state(CarriedState& cs, Fields& f, Sealed& s);
// The blocks to save with a dump, the sealed solver's flags copied in first.
SolverState carried_state(CarriedState& cs, const Sealed& s);
// Restart from the dumps of `step` in the working folder, the velocity perturbed when asked;
// the boundary call follows once they have been read. With `carried`, the state saved beside
// the dump is restored too; when it is there and no perturbation asked for, the fields are
// exactly those the first run had after the step, so neither the boundary call nor
// seed_density_history may touch them.
Issues restart_fields(Case& c, Fields& f, int step, bool perturb, RandomInt random,
                      CarriedState* carried = nullptr, Sealed* sealed = nullptr);
// The density history starts from the present density (fresh start and restart alike).
void seed_density_history(Fields& f);
// One time step: every stage, the filter when due, the end-of-step boundary call. Reports
// the step's pressure solves (none in the compressible mode).
PressureReport advance_step(const Case& c, Fields& f, Sealed& sealed, int step,
                  const PressureHooks& hooks = {});

// A case read, checked and started as a headless run of it would, writing nothing: no
// backups, no moved earlier runs. `folder` holds grid.txt and the pictures; a case that
// starts from a dump (nstart > 0) reads it from folder/project/dump. Needs the kit started
// (the pictures are read through it). `random` draws the start perturbation.
struct QuietCase {
    Case c;
    Fields f;
    Sealed sealed;
};
Issues load_case_quietly(const std::string& folder, const std::string& project, QuietCase& q,
                         RandomInt random);

}  // namespace kb

/*
 * Prepares a case for time stepping and advances it one step at a time. A case passes through
 * allocation, cell classification and either a fresh start or a restart from dumps, and
 * load_case_quietly runs that whole chain by itself. Problems gather in an Issues value, and a
 * blocking one ends the loader early. For exact restarts, bind_carried_state points blocks at the
 * live arrays, carried_state refreshes the copied values before a save, and restart_fields brings
 * both back.
 */
#include "compressible/case_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "casefiles/checks.hpp"
#include "casefiles/dumps.hpp"
#include "casefiles/images.hpp"
#include "casefiles/params.hpp"
#include "compressible/euler.hpp"
#include "solver/boundary.hpp"
#include "solver/init.hpp"
#include "solver/integrate.hpp"
#include "solver/lowspeed_step.hpp"
#include "solver/projection.hpp"

namespace kb {

Issues allocate_case(const Case& c, bool replay, Fields& f, Sealed& sealed) {
    Issues found;
    const std::string grid = std::to_string(c.nx) + " x " + std::to_string(c.ny) + " grid.";
    // Reset first, so a replay or a case without the sealed projection does not keep an earlier
    // case's solver state.
    sealed = Sealed{};
    if (!allocate_fields(f, c.nx, c.ny, c.np, std::max(c.nend, 0)))
        found.block("Not enough memory for the field arrays of a " + grid);
    else if (sealed_projection(c) && !replay && !sealed_allocate(sealed, c))
        found.block("Not enough memory for the pressure solver of a " + grid);
    return found;
}

void place_cells(Case& c, Fields& f, ImagePlanes& img) {
    resample_images(img, c.nx, c.ny);
    classify_cells(c, f, img);
}

// The blocks hold raw pointers into f, s and cs itself. They must be bound again after those
// arrays are reallocated, and a copied CarriedState would still point at the values of the one it
// came from.
void bind_carried_state(CarriedState& cs, Fields& f, Sealed& s) {
    cs = CarriedState{};
    const std::size_t n = f.size();
    // p - p0 in the dump is rounded when p0 is large; the rest is what the steps read before
    // they write it: the density history and the relaxed density (rhs_rho).
    cs.blocks = {
        {"p", f.p.data(), n},
        {"rhs_rho", f.rhs_rho.data(), n},
        {"rho_hist0", f.rho_hist0.data(), n},
        {"rho_hist1", f.rho_hist1.data(), n},
        {"rho_hist2", f.rho_hist2.data(), n},
        {"objshift", &f.objshift_x, 1},
        {"objshift_y", &f.objshift_y, 1},
        {"eps", &f.eps, 1},
        {"sealed", cs.values, std::size(cs.values)},
        {"sealed_fx", s.fx.data(), s.fx.size()},
        {"sealed_fy", s.fy.data(), s.fy.size()},
        {"sealed_pgauge", s.pgauge.data(), s.pgauge.size()},
    };
}

// restart_fields reads these six values back by index, so their order must change in both places
// together. Flags travel as 0 or 1.
SolverState carried_state(CarriedState& cs, const Sealed& s) {
    const double v[] = {double(s.faces_ready),  double(s.pressure_ready), double(s.thermo.ready),
                        double(s.thermo.closed), s.thermo.mass0,           s.thermo.p};
    static_assert(std::size(v) == std::size(CarriedState{}.values));
    std::copy(std::begin(v), std::end(v), cs.values);
    return cs.blocks;
}

Issues restart_fields(Case& c, Fields& f, int step, bool perturb, RandomInt random,
                      CarriedState* carried,
                      Sealed* sealed) {
    Issues found = load_dumps(c, f, step, false);
    bool restored = false;
    // Loading goes through the bound blocks straight into the fields and solver arrays; the six
    // values land in carried->values and still have to be copied into sealed.
    if (!found.blocked() && carried && sealed && load_solver_state(step, carried->blocks, found)) {
        const double* v = carried->values;
        sealed->faces_ready = v[0] != 0;
        sealed->pressure_ready = v[1] != 0;
        sealed->thermo.ready = v[2] != 0;
        sealed->thermo.closed = v[3] != 0;
        sealed->thermo.mass0 = v[4];
        sealed->thermo.p = v[5];
        restored = true;
        // The full-precision pressure only where it is the dump's own: a p0 changed for the
        // restart keeps the gauge pressure of the dump, as it did before the state existed.
        const std::size_t n = f.size();
        // With p0 unchanged at 100000, a saved p of 100005 and a gauge pressure of 5 agree, so p
        // stays. With p0 now 101325 the difference is -1320, not 5, and p becomes 101330.
        for (std::size_t k = 0; k < n; ++k)
            if (f.p[k] - c.p0 != f.pcorr[k]) f.p[k] = f.pcorr[k] + c.p0;
    }
    // A perturbed restart reports false even when the state was found, because its fields no
    // longer equal those of the first run.
    if (carried) carried->restored = restored && !perturb;
    if (perturb) perturb_velocity(c, f, random);
    if (!found.blocked() && !(restored && !perturb)) apply_boundary_conditions(c, f, false);
    return found;
}

// Passing false in both boundary calls keeps a moving object where it is.
void start_fields(Case& c, Fields& f, int ic_loaded, RandomInt random) {
    init_fields(c, f, ic_loaded, random);
    apply_boundary_conditions(c, f, false);
    apply_boundary_conditions(c, f, false);
}

// Three equal levels mean that differences between them start at zero.
void seed_density_history(Fields& f) {
    std::copy(f.rho.begin(), f.rho.end(), f.rho_hist2.begin());
    std::copy(f.rho.begin(), f.rho.end(), f.rho_hist1.begin());
    std::copy(f.rho.begin(), f.rho.end(), f.rho_hist0.begin());
}

PressureReport advance_step(const Case& c, Fields& f, Sealed& sealed, int step,
                            const PressureHooks& hooks) {
    PressureReport rep;
    // Any mode outside the low-speed ones takes the compressible step, as it always has.
    if (c.lowspeed())
        rep = lowspeed_step(c, f, sealed, hooks);
    else
        compressible_step(c, f);
    // nfilter = 0 turns the filter off and also guards the modulo; nfilter = 10 filters at steps
    // 10, 20 and so on. Filtering comes before the boundary call, so the conditions are imposed on
    // the filtered fields.
    if (c.nfilter != 0 && step % c.nfilter == 0) filter_step(c, f);
    // The true here moves the object once per step; the stages of compressible_step pass false, so
    // their number does not affect its speed.
    apply_boundary_conditions(c, f, true);
    return rep;
}

namespace {

// The dump reader works in the project folder, as the driver does; the caller's folder is
// restored whatever happens.
Issues load_dumps_in(const std::string& dir, Case& c, Fields& f, int step, RandomInt random) {
    char back[PATH_MAX];
    Issues found;
    // The working folder belongs to the whole process, so other threads must not resolve relative
    // paths during the load.
    if (!getcwd(back, sizeof back) || chdir(dir.c_str()) != 0) {
        found.block("Cannot enter " + dir + " to read its dumps.");
        return found;
    }
    found = restart_fields(c, f, step, false, random);
    // Blocks even after a good load, since later relative paths would resolve in the wrong folder.
    if (chdir(back) != 0) found.block("Cannot return to " + std::string(back) + ".");
    return found;
}

}  // namespace

Issues load_case_quietly(const std::string& folder, const std::string& project, QuietCase& q,
                         RandomInt random) {
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    q = QuietCase{};
    Case& c = q.c;
    Fields& f = q.f;
    ParamFile file;
    Issues found = read_parameter_file((dir + "grid.txt").c_str(), c, file);
    if (found.blocked()) return found;
    // The checks come before allocation because the array sizes are taken from the file's values.
    found.add(check_case(c, false));
    if (found.blocked()) return found;
    found.add(allocate_case(c, false, f, q.sealed));
    if (found.blocked()) return found;
    ImagePlanes img;
    found.add(read_condition_images_from(dir, c, img));
    if (found.blocked()) return found;
    place_cells(c, f, img);
    shift_objects_to_start(c, f);
    if (c.nstart == 0) {
        start_fields(c, f, img.ic_loaded, random);
    } else {
        found.add(load_dumps_in(dir + project, c, f, c.nstart, random));
        if (found.blocked()) return found;
    }
    // Needed on both routes: load_dumps_in passes no carried state, so no saved history is
    // restored.
    seed_density_history(f);
    return found;
}

}  // namespace kb

#include "solver/lowspeed_step.hpp"

#include "solver/boundary.hpp"
#include "solver/integrate.hpp"
#include "solver/momentum.hpp"
#include "solver/pressure.hpp"
#include "solver/scalar.hpp"

namespace kb {

namespace {

// Scalar right-hand sides of a stage: the progress variable (premixed) or the passive scalar,
// and the mixture fraction beside a premixed flame.
void scalar_rhs_of_stage(const Case& c, Fields& f) {
    if (c.scalar_on != 1) return;
    const bool premixed = c.is(Mode::Premixed);
    if (premixed && c.xi_on == 1) scalar_rhs(c, f, f.rhox, f.rhs_rhox, ScalarKind::Passive);
    scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, premixed ? ScalarKind::Reacting : ScalarKind::Passive);
}

// The stage update of momenta and scalars, then the properties of the reacting modes.
void update_stage(const Case& c, Fields& f, int k) {
    rk_stage(c, k, f.rhou, f.old_rhou, f.rhs_rhou);
    rk_stage(c, k, f.rhov, f.old_rhov, f.rhs_rhov);
    if (c.scalar_on == 1) rk_stage(c, k, f.rhoz, f.old_rhoz, f.rhs_rhoz);
    if (c.is(Mode::Premixed) && c.xi_on == 1) rk_stage(c, k, f.rhox, f.old_rhox, f.rhs_rhox);
    if (c.is(Mode::Premixed) || c.is(Mode::NonPremixed)) update_properties(c, f);
}

}  // namespace

PressureReport lowspeed_step(const Case& c, Fields& f, const PressureHooks& hooks) {
    PressureReport rep;
    rep.residual = f.eps;
    for (int k = 1; k <= c.nstages; ++k) {
        const double h = c.dt / c.nstages;
        momentum_rhs(c, f);
        scalar_rhs_of_stage(c, f);
        // One momentum update per stage, then the projection: updating again after it would
        // advance the flow further than the clock and, with two stages, rebuild the momentum
        // from the store and drop the projection.
        update_stage(c, f, k);
        rep.add(pressure_solve(c, f, h, hooks));
        project(c, f, h);
        apply_boundary_conditions(c, f, false);
    }
    return rep;
}

PressureReport lowspeed_step(const Case& c, Fields& f, Sealed& s, const PressureHooks& hooks) {
    if (pressure_settings(c).treatment != PressureTreatment::Sealed) return lowspeed_step(c, f, hooks);
    PressureReport rep;
    rep.residual = f.eps;
    for (int k = 1; k <= c.nstages; ++k) {
        sealed_momentum_rhs(c, f, s);
        scalar_rhs_of_stage(c, f);
        update_stage(c, f, k);
        rep.add(sealed_project(c, f, s, k, hooks));
        apply_boundary_conditions(c, f, false);
    }
    return rep;
}

}  // namespace kb

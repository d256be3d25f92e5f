#include "solver/lowspeed_step.hpp"

#include "solver/boundary.hpp"
#include "solver/buoyancy.hpp"
#include "solver/integrate.hpp"
#include "solver/momentum.hpp"
#include "solver/pressure.hpp"
#include "solver/reacting.hpp"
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

// The same under the sealed treatment: the scalars move with the projected face fluxes and
// the density follows the thermodynamic pressure, not the projection's.
void sealed_scalar_rhs_of_stage(const Case& c, Fields& f, const Sealed& s) {
    if (c.scalar_on != 1) return;
    if (c.mode == 0) {
        // The temperature crosses the faces the projection made, and meets walls on their
        // faces, where the no-slip holds too.
        if (boussinesq(c))
            sealed_scalar_rhs(c, f, s, f.rhoz, f.rhs_rhoz, ScalarKind::Passive);
        else
            scalar_rhs_of_stage(c, f);
        return;
    }
    if (c.mode == 1 && c.xi_on == 1) sealed_scalar_rhs(c, f, s, f.rhox, f.rhs_rhox, ScalarKind::Passive);
    sealed_scalar_rhs(c, f, s, f.rhoz, f.rhs_rhoz,
                      c.mode == 1 ? ScalarKind::Reacting : ScalarKind::Passive);
    sealed_continuity_rhs(c, f, s, f.work6);
}

void sealed_update_stage(const Case& c, Fields& f, Sealed& s, int k) {
    if (c.mode != 1 && c.mode != 2) {
        update_stage(c, f, k);
        return;
    }
    rk_stage(c, k, f.rhou, f.old_rhou, f.rhs_rhou);
    rk_stage(c, k, f.rhov, f.old_rhov, f.rhs_rhov);
    if (c.scalar_on == 1) rk_stage(c, k, f.rhoz, f.old_rhoz, f.rhs_rhoz);
    if (c.mode == 1 && c.xi_on == 1) rk_stage(c, k, f.rhox, f.old_rhox, f.rhs_rhox);
    // The density moves with the same fluxes as the scalars, so that Z = rhoz / rho stays a
    // mean of its neighbours' values; the equation of state then resets it.
    if (c.scalar_on == 1) rk_stage(c, k, f.rho, f.old_rho, f.work6);
    // The low-storage three-stage scheme builds each stage on the last increment: the store
    // must carry the increment the equation of state made, as it carries the projection's.
    const bool store = c.nstages == 3 && c.scalar_on == 1;
    if (store) {
        f.work7 = f.rho;
        f.work8 = f.rhoz;
        if (c.mode == 1 && c.xi_on == 1) f.work9 = f.rhox;
    }
    sealed_properties(c, f, s);
    if (store) sealed_store_increment(c, f, s, k);
}

}  // namespace

PressureReport lowspeed_step(const Case& c, Fields& f, const PressureHooks& hooks) {
    PressureReport rep;
    rep.residual = f.eps;
    for (int k = 1; k <= c.nstages; ++k) {
        const double h = c.dt / c.nstages;
        momentum_rhs(c, f);
        add_buoyancy(c, f, nullptr);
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
        add_buoyancy(c, f, s.kind.data());
        sealed_scalar_rhs_of_stage(c, f, s);
        sealed_update_stage(c, f, s, k);
        rep.add(sealed_project(c, f, s, k, hooks));
        apply_boundary_conditions(c, f, false);
    }
    return rep;
}

}  // namespace kb

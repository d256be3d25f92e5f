#include "solver/lowspeed_step.hpp"

#include "compressible/boundary.hpp"
#include "solver/integrate.hpp"
#include "solver/momentum.hpp"
#include "solver/pressure.hpp"
#include "solver/scalar.hpp"

namespace kb {

void lowspeed_step(const Case& c, Fields& f) {
    for (int k = 1; k <= c.nstages; ++k) {
        const double h = c.dt / c.nstages;
        momentum_rhs(c, f);
        if (c.scalar_on == 1) {
            if (c.mode == 1 && c.xi_on == 1) scalar_rhs(c, f, f.rhox, f.rhs_rhox, 2);
            scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, c.mode);
        }
        // One momentum update per stage, then the projection: updating again after it would
        // advance the flow further than the clock and, with two stages, rebuild the momentum
        // from the store and drop the projection.
        rk_stage(c, k, f.rhou, f.old_rhou, f.rhs_rhou);
        rk_stage(c, k, f.rhov, f.old_rhov, f.rhs_rhov);
        if (c.scalar_on == 1) rk_stage(c, k, f.rhoz, f.old_rhoz, f.rhs_rhoz);
        if (c.mode == 1 && c.xi_on == 1) rk_stage(c, k, f.rhox, f.old_rhox, f.rhs_rhox);
        if (c.mode == 1 || c.mode == 2) update_properties(c, f);
        pressure_solve(c, f, h);
        project(c, f, h);
        apply_boundary_conditions(c, f, 0);
    }
}

void lowspeed_step(const Case& c, Fields& f, Sealed& s) {
    if (!sealed_projection(c)) {
        lowspeed_step(c, f);
        return;
    }
    s.step = SealedReport{};
    for (int k = 1; k <= c.nstages; ++k) {
        sealed_momentum_rhs(c, f, s);
        if (c.scalar_on == 1) {
            if (c.mode == 1 && c.xi_on == 1) scalar_rhs(c, f, f.rhox, f.rhs_rhox, 2);
            scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, c.mode);
        }
        rk_stage(c, k, f.rhou, f.old_rhou, f.rhs_rhou);
        rk_stage(c, k, f.rhov, f.old_rhov, f.rhs_rhov);
        if (c.scalar_on == 1) rk_stage(c, k, f.rhoz, f.old_rhoz, f.rhs_rhoz);
        if (c.mode == 1 && c.xi_on == 1) rk_stage(c, k, f.rhox, f.old_rhox, f.rhs_rhox);
        if (c.mode == 1 || c.mode == 2) update_properties(c, f);
        sealed_project(c, f, s, k);
        apply_boundary_conditions(c, f, 0);
    }
}

}  // namespace kb

/*
 * Computes display quantities from the current fields and returns pointers into the fields' own
 * scratch arrays. Nothing is copied out, so a result lasts until the next use of its array:
 * flow_speed and vorticity share work5, while mach_number and the low-speed mass right-hand side
 * share disp_work.
 */
#include "compressible/diagnostics.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "compressible/euler.hpp"
#include "compressible/sealed_euler.hpp"
#include "solver/integrate.hpp"
#include "solver/operators.hpp"

namespace kb {

const double* flow_speed(Fields& f) {
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double u = f.rhou[k] / f.rho[k], v = f.rhov[k] / f.rho[k];
        f.work5[k] = std::sqrt(u * u + v * v);
    }
    return f.work5.data();
}

const double* vorticity(const Case& c, Fields& f) {
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) {
        f.work1[k] = f.rhou[k] / f.rho[k];
        f.work2[k] = f.rhov[k] / f.rho[k];
    }
    const Grid g = c.grid();
    deriv_y(c.opset, f.work1.data(), f.work3.data(), g, c.periodic);
    deriv_x(c.opset, f.work2.data(), f.work4.data(), g, c.periodic);
    for (std::size_t k = 0; k < n; ++k) f.work5[k] = f.work4[k] - f.work3[k];
    // The raw curl is already in work5 and is smoothed in place.
    filter_field(c, f, f.work5, 1.0);
    return f.work5.data();
}

const double* mach_number(const Case& c, Fields& f) {
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double m2 = f.rhou[k] * f.rhou[k] + f.rhov[k] * f.rhov[k];
        // Speed over sound speed, (|m|/rho) / sqrt(gamma*p/rho), reduces to |m| /
        // sqrt(gamma*p*rho), which saves a division. With gamma 1.4, p 1, rho 1.4 and |m| 0.7 it
        // gives 0.7 / 1.4 = 0.5.
        f.disp_work[k] = std::sqrt(m2 / (c.gamma * f.p[k] * f.rho[k]));
    }
    return f.disp_work.data();
}

const double* pressure_deviation(const Case& c, Fields& f) {
    for (std::size_t k = 0; k < f.size(); ++k) f.pcorr[k] = f.p[k] - c.p0;
    return f.pcorr.data();
}

const double* euler_rhs(const Case& c, Fields& f, Equation eq) {
    if (sealed_compressible(c)) {
        // the closed-wall step computes all four at once
        sealed_euler_rhs(c, f);
        switch (eq) {
            case Equation::Mass: return f.rhs_rho.data();
            case Equation::MomentumX: return f.rhs_rhou.data();
            case Equation::MomentumY: return f.rhs_rhov.data();
            case Equation::Energy: break;
        }
        // Energy leaves the switch by its break and is answered here.
        return f.rhs_rhox.data();
    }
    // Operator set 4 needs the wave speeds of the present state before any flux derivative, the
    // same order as in compressible_step.
    if (c.opset == 4) wave_speeds(c, f);
    switch (eq) {
        case Equation::Mass: {
            if (!c.lowspeed()) {
                euler_mass_rhs(c, f);
                return f.rhs_rho.data();
            }
            // euler_mass_rhs writes to rhs_rho, so the density memory is parked in disp_work
            // first. The swap then puts it back and leaves the new right-hand side in disp_work,
            // without a third array.
            std::copy(f.rhs_rho.begin(), f.rhs_rho.end(), f.disp_work.begin());
            euler_mass_rhs(c, f);
            std::swap_ranges(f.rhs_rho.begin(), f.rhs_rho.end(), f.disp_work.begin());
            return f.disp_work.data();
        }
        case Equation::MomentumX:
            // Computes both momentum components, x and y; the case just picks which one to return.
            euler_momentum_rhs(c, f);
            return f.rhs_rhou.data();
        case Equation::MomentumY:
            euler_momentum_rhs(c, f);
            return f.rhs_rhov.data();
        case Equation::Energy:
            break;
    }
    euler_energy_rhs(c, f);
    return f.rhs_rhox.data();
}

}  // namespace kb

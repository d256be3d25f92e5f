#include "solver/scalar.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "solver/integrate.hpp"
#include "solver/operators.hpp"

namespace kb {

void scalar_rhs(const Case& c, Fields& f, Field& q, Field& rhs, ScalarKind kind) {
    const Grid g = c.grid();
    const std::size_t n = f.size();
    const int per = c.periodic, op = c.opset;
    const double D = c.diff;
    double *w1 = f.work1.data(), *w2 = f.work2.data(), *w3 = f.work3.data(),
           *w4 = f.work4.data(), *w5 = f.work5.data(), *w7 = f.work7.data();
    const double *rho = f.rho.data(), *rhou = f.rhou.data(), *rhov = f.rhov.data();

    for (std::size_t k = 0; k < n; ++k) w1[k] = q[k] / rho[k];
    deriv_x(op, w1, w2, g, per);
    deriv_y(op, w1, w4, g, per);
    for (std::size_t k = 0; k < n; ++k) {
        w5[k] = D * rho[k] * w2[k];
        w7[k] = D * rho[k] * w4[k];
    }
    deriv_x(op, w5, w2, g, per);
    deriv_y(op, w7, w4, g, per);
    for (std::size_t k = 0; k < n; ++k) {
        rhs[k] = w2[k] + w4[k];
        w3[k] = rhou[k] * w1[k];
        w4[k] = rhov[k] * w1[k];
    }
    deriv_x(op, w3, w1, g, per);
    deriv_y(op, w4, w2, g, per);
    for (std::size_t k = 0; k < n; ++k) rhs[k] -= w1[k] + w2[k];

    if (kind != ScalarKind::Reacting) return;
    const bool xi = c.xi_on == 1;
    for (std::size_t k = 0; k < n; ++k) {
        if (f.bc_code[k] == CELL_WALL || f.obj_code[k] == CELL_OBJECT) {
            f.omega[k] = 0.0;
            continue;
        }
        const double r = rho[k], T = f.T[k];
        double w = c.A * r * (1.0 - q[k] / r) * std::pow(T, c.beta) * std::exp(-c.Ta / T);
        if (xi) w *= f.rhox[k] / r;
        f.omega[k] = w;
    }
    filter_field(c, f, f.omega, c.filter);
    filter_field(c, f, f.omega, c.filter);
    for (std::size_t k = 0; k < n; ++k) rhs[k] += f.omega[k];
}

// The temperature laws hold for 0 <= Z <= 1. The transported scalar overshoots that range
// between the clips (central differences, density changes without rescaling rhoz); taken as
// it is, a mixture fraction past 1 drives T below both streams, the relaxed density up, Z
// further past 1, and the run to negative temperatures within a few steps.
inline double bounded_fraction(double rhoz, double rho) {
    return std::clamp(rhoz / rho, 0.0, 1.0);
}

void update_properties(const Case& c, Fields& f) {
    const std::size_t n = f.size();
    if (c.mode == 1) {
        for (std::size_t k = 0; k < n; ++k) {
            const double Z = bounded_fraction(f.rhoz[k], f.rho[k]);
            f.T[k] = c.Tu + (c.Tb - c.Tu) * Z;
            f.rho[k] = f.p[k] / (c.R * f.T[k]);
        }
    } else if (c.mode == 2) {
        const bool first_low = c.scalar1 <= c.scalar2;
        const double T0 = first_low ? c.temp1 : c.temp2;
        const double T1 = first_low ? c.temp2 : c.temp1;
        for (std::size_t k = 0; k < n; ++k) {
            const double Z = bounded_fraction(f.rhoz[k], f.rho[k]);
            f.T[k] = Z <= c.Zst ? T0 + Z * (c.Tb - T0) / c.Zst
                                : c.Tb - (Z - c.Zst) * (c.Tb - T1) / (1.0 - c.Zst);
        }
        filter_field(c, f, f.T, c.filter);
        const double rr = c.rhorelax;
        for (std::size_t k = 0; k < n; ++k) {
            const double r = (1.0 - rr) * f.rhs_rho[k] + rr * f.p[k] / (c.R * f.T[k]);
            f.rho[k] = r;
            f.rhs_rho[k] = r;
        }
    }
}

}  // namespace kb

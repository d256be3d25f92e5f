#include "solver/momentum.hpp"

#include <cstddef>

#include "solver/operators.hpp"

namespace kb {

// The element-wise passes take restrict-qualified parameters: GCC honours restrict there,
// and without it these many-stream loops exceed its alias-check limit and stay scalar.
namespace {

void velocities(const double* __restrict rho, const double* __restrict ru,
                const double* __restrict rv, double* __restrict u, double* __restrict v,
                std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        u[k] = ru[k] / rho[k];
        v[k] = rv[k] / rho[k];
    }
}

// txx, txy, tyx (the same value) and tyy from the velocity gradients.
void stresses(double mu, const double* __restrict ux, const double* __restrict uy,
              const double* __restrict vx, const double* __restrict vy, double* __restrict txx,
              double* __restrict txy, double* __restrict tyx, double* __restrict tyy,
              std::size_t n) {
    const double two_mu = 2.0 * mu, two_thirds_mu = (2.0 / 3.0) * mu;
    for (std::size_t k = 0; k < n; ++k) {
        txx[k] = two_mu * ux[k] - two_thirds_mu * (ux[k] + vy[k]);
        txy[k] = mu * (uy[k] + vx[k]);
        tyx[k] = mu * (uy[k] + vx[k]);
        tyy[k] = two_mu * vy[k] - two_thirds_mu * (ux[k] + vy[k]);
    }
}

void sums(const double* __restrict a1, const double* __restrict a2, double* __restrict ra,
          const double* __restrict b1, const double* __restrict b2, double* __restrict rb,
          std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        ra[k] = a1[k] + a2[k];
        rb[k] = b1[k] + b2[k];
    }
}

// rho u u, rho u v (once for each equation) and rho v v.
void fluxes(const double* __restrict rho, const double* __restrict ru,
            const double* __restrict rv, double* __restrict uu, double* __restrict uv,
            double* __restrict vu, double* __restrict vv, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        uu[k] = ru[k] * ru[k] / rho[k];
        uv[k] = ru[k] * rv[k] / rho[k];
        vu[k] = ru[k] * rv[k] / rho[k];
        vv[k] = rv[k] * rv[k] / rho[k];
    }
}

void subtract(double* __restrict ra, const double* __restrict a1, const double* __restrict a2,
              double* __restrict rb, const double* __restrict b1, const double* __restrict b2,
              std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        ra[k] = ra[k] - a1[k] - a2[k];
        rb[k] = rb[k] - b1[k] - b2[k];
    }
}

}  // namespace

void momentum_rhs(const Case& c, Fields& f) {
    const Grid g = c.grid();
    const int per = c.periodic, ops = c.opset;
    const std::size_t n = f.size();
    double *u = f.rhs_rhou.data(), *v = f.rhs_rhov.data();
    double *w1 = f.work1.data(), *w2 = f.work2.data(), *w3 = f.work3.data(),
           *w4 = f.work4.data(), *w5 = f.work5.data(), *w6 = f.work6.data(),
           *w7 = f.work7.data(), *w8 = f.work8.data();

    // Velocities, held in the output arrays until the viscous force replaces them.
    velocities(f.rho.data(), f.rhou.data(), f.rhov.data(), u, v, n);
    deriv_x(ops, u, w1, g, per);
    deriv_y(ops, u, w2, g, per);
    deriv_x(ops, v, w3, g, per);
    deriv_y(ops, v, w4, g, per);

    stresses(c.visc, w1, w2, w3, w4, w5, w6, w7, w8, n);
    deriv_x(ops, w5, w1, g, per);
    deriv_x(ops, w6, w2, g, per);
    deriv_y(ops, w7, w3, g, per);
    deriv_y(ops, w8, w4, g, per);
    sums(w1, w3, u, w2, w4, v, n);

    fluxes(f.rho.data(), f.rhou.data(), f.rhov.data(), w3, w4, w7, w8, n);
    deriv_x(ops, w3, w1, g, per);
    deriv_y(ops, w4, w2, g, per);
    deriv_x(ops, w7, w5, g, per);
    deriv_y(ops, w8, w6, g, per);
    subtract(u, w1, w2, v, w5, w6, n);
}

}  // namespace kb

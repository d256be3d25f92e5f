#include "solver/momentum.hpp"

#include <cstddef>

#include "core/parallel.hpp"
#include "solver/operators.hpp"

namespace kb {

// Three passes over the grid, each split among the threads by rows:
//   1. velocities and the convective fluxes (element-wise),
//   2. the velocity gradients of a row, turned into its stresses at once,
//   3. the divergence of stresses and fluxes.
// Every value is formed by the same operations in the same order as differentiating whole
// fields one at a time would; only the passes over memory are fewer. txy and tyx (and
// rho u v of the two equations) are one array: they were equal by construction.
namespace {

KB_WIDE void velocities_and_fluxes(const double* __restrict rho, const double* __restrict ru,
                           const double* __restrict rv, double* __restrict u,
                           double* __restrict v, double* __restrict uu, double* __restrict uv,
                           double* __restrict vv, std::size_t k0, std::size_t k1) {
    for (std::size_t k = k0; k < k1; ++k) {
        u[k] = ru[k] / rho[k];
        v[k] = rv[k] / rho[k];
        uu[k] = ru[k] * ru[k] / rho[k];
        uv[k] = ru[k] * rv[k] / rho[k];
        vv[k] = rv[k] * rv[k] / rho[k];
    }
}

// In: the gradients in txx (ux), txy (uy), tyy (vx) and vy; out: the stresses in place.
KB_WIDE void stresses(double mu, double* txx, double* txy, double* tyy, const double* vy, int n) {
    const double two_mu = 2.0 * mu, two_thirds_mu = (2.0 / 3.0) * mu;
    for (int i = 0; i < n; ++i) {
        const double ux = txx[i], uy = txy[i], vx = tyy[i], vyi = vy[i];
        txx[i] = two_mu * ux - two_thirds_mu * (ux + vyi);
        txy[i] = mu * (uy + vx);
        tyy[i] = two_mu * vyi - two_thirds_mu * (ux + vyi);
    }
}

KB_WIDE void add(double* __restrict a, const double* __restrict b, int n) {
    for (int i = 0; i < n; ++i) a[i] = a[i] + b[i];
}

KB_WIDE void subtract2(double* __restrict a, const double* __restrict b, const double* __restrict c,
               int n) {
    for (int i = 0; i < n; ++i) a[i] = a[i] - b[i] - c[i];
}

}  // namespace

void momentum_rhs(const Case& c, Fields& f) {
    const Grid g = c.grid();
    const int per = c.periodic, ops = c.opset, nx = c.nx, ny = c.ny;
    const std::size_t n = f.size();
    if (n == 0) return;
    double *U = f.work1.data(), *V = f.work2.data(), *UU = f.work3.data(), *UV = f.work4.data(),
           *VV = f.work5.data(), *TXX = f.work6.data(), *TXY = f.work7.data(),
           *TYY = f.work8.data();
    double *ou = f.rhs_rhou.data(), *ov = f.rhs_rhov.data();
    const double *rho = f.rho.data(), *ru = f.rhou.data(), *rv = f.rhov.data();
    auto row = [nx](double* a, int j) { return a + static_cast<std::ptrdiff_t>(j) * nx; };
    auto dx = [&](const double* q, double* o, int j) {
        const double* r = q + static_cast<std::ptrdiff_t>(j) * nx;
        if (ops == 2) ddx4_row(r, o, g, per); else ddx_row(r, o, g, per);
    };
    auto dy = [&](const double* q, double* o, int j) {
        if (ops == 2) ddy4_row(q, o, j, g, per); else ddy_row(q, o, j, g, per);
    };

    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        velocities_and_fluxes(rho, ru, rv, U, V, UU, UV, VV, k0, k1);
    });
    // The output rows serve as scratch for the one gradient that has no stress row.
    parallel_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            double *txx = row(TXX, j), *txy = row(TXY, j), *tyy = row(TYY, j), *vy = row(ou, j);
            dx(U, txx, j);
            dy(U, txy, j);
            dx(V, tyy, j);
            dy(V, vy, j);
            stresses(c.visc, txx, txy, tyy, vy, nx);
        }
    });
    // U and V are spent: their rows hold the second and third terms.
    parallel_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            double *a = row(ou, j), *b = row(ov, j), *t1 = row(U, j), *t2 = row(V, j);
            dx(TXX, a, j);
            dy(TXY, t1, j);
            add(a, t1, nx);
            dx(UU, t1, j);
            dy(UV, t2, j);
            subtract2(a, t1, t2, nx);
            dx(TXY, b, j);
            dy(TYY, t1, j);
            add(b, t1, nx);
            dx(UV, t1, j);
            dy(VV, t2, j);
            subtract2(b, t1, t2, nx);
        }
    });
}

}  // namespace kb

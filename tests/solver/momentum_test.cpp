/*
 * Checks momentum_rhs, which turns density and momentum into the viscous and convective force on
 * each cell. Each test fills rho, rhou and rhov, calls the kernel and reads rhs_rhou and rhs_rhov.
 * Most tests use sines that fit the periodic grid, for which the discrete answer has a closed
 * form: wave gives the wave number and k_eff the factor the stencil puts in its place, so
 * agreement is expected to rounding and not just to truncation error. The last test uses irregular
 * fields instead and compares with reference_rhs, which builds the same result from whole-field
 * derivatives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/parallel.hpp"
#include "core_setup.hpp"
#include "solver/momentum.hpp"
#include "solver/operators.hpp"

namespace {

using kbtest::at;
using kbtest::field;
constexpr double kPi = std::numbers::pi;

// Wave number of a sine that runs n cells per period, so that the periodic wrap continues it.
double wave(int n, double h) { return 2.0 * kPi / (n * h); }

// What a central difference makes of the derivative of sin(k x): the factor k_eff.
double k_eff(int opset, double k, double h) {
    // The fourth-order stencil (8*(f[1] - f[-1]) - (f[2] - f[-2])) / (12h) applied to sin(k x)
    // gives this factor times cos(k x); the second-order one gives sin(k h) / h. For 24 cells per
    // period the two come to 0.99985 k and 0.9886 k.
    return opset == 2 ? (8.0 * std::sin(k * h) - std::sin(2.0 * k * h)) / (6.0 * h)
                      : std::sin(k * h) / h;
}

// Every flux and stress is constant here, so each derivative must cancel, at wrapped and bounded
// edges alike. The fluxes themselves are not zero (rho u u is about 5.73), so stencil weights that
// do not sum to zero would show. The tolerance leaves room for rounding divided by the small
// spacing.
TEST(MomentumRhs, UniformFlowHasNoForce) {
    for (int opset : {1, 2})
        for (int periodic : {0, 1, 2, 3}) {
            SCOPED_TRACE("opset " + std::to_string(opset) + " periodic " + std::to_string(periodic));
            kb::Case c = kbtest::small_case(9, 7, 0.1, 0.05);
            c.opset = opset;
            c.periodic = periodic;
            c.visc = 0.3;
            kb::Fields f = kbtest::allocated(c);
            f.rho.assign(f.size(), 1.3);
            f.rhou.assign(f.size(), 1.3 * 2.1);
            f.rhov.assign(f.size(), -1.3 * 0.7);
            kb::momentum_rhs(c, f);
            for (std::size_t k = 0; k < f.size(); ++k) {
                EXPECT_NEAR(f.rhs_rhou[k], 0.0, 1e-11) << k;
                EXPECT_NEAR(f.rhs_rhov[k], 0.0, 1e-11) << k;
            }
        }
}

TEST(MomentumRhs, ShearLayerViscousForceMatchesTheLaplacian) {
    // u = sin(k y), v = 0, uniform density: only d(tau_yx)/dy = mu u_yy remains.
    const int ny = 24;
    for (int opset : {1, 2}) {
        SCOPED_TRACE(opset);
        kb::Case c = kbtest::small_case(6, ny, 0.2, 0.05);
        c.opset = opset;
        c.periodic = 3;
        c.visc = 0.02;
        const double k = wave(ny, c.dy), rho = 1.25;
        kb::Fields f = kbtest::allocated(c);
        f.rho.assign(f.size(), rho);
        f.rhou = field(6, ny, [&](int, int j) { return rho * std::sin(k * j * c.dy); });
        f.rhov.assign(f.size(), 0.0);
        kb::momentum_rhs(c, f);
        const double ke = k_eff(opset, k, c.dy);
        // With 24 cells per period the squared factor is off by about 2.3 % at second order and
        // 0.03 % at fourth, so both bounds hold with some margin. Fewer cells per period would
        // need looser ones.
        const double tol = opset == 2 ? 1e-3 : 3e-2;  // discretisation error, relative
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < 6; ++i) {
                const std::size_t n = at(6, i, j);
                const double s = std::sin(k * j * c.dy);
                // The viscous term is a first derivative taken twice, so the factor appears
                // squared. This check is exact for the stencil; the next one measures against the
                // true Laplacian.
                EXPECT_NEAR(f.rhs_rhou[n], -c.visc * ke * ke * s, 1e-12);
                EXPECT_NEAR(f.rhs_rhou[n], -c.visc * k * k * s, tol * c.visc * k * k);
                EXPECT_NEAR(f.rhs_rhov[n], 0.0, 1e-12);
            }
    }
}

TEST(MomentumRhs, CompressionCarriesFourThirdsViscosityAndConvection) {
    // u = sin(k x), v = 0: tau_xx = (4/3) mu u_x and the flux rho u u = rho (1 - cos 2kx) / 2.
    const int nx = 20;
    for (int opset : {1, 2}) {
        SCOPED_TRACE(opset);
        kb::Case c = kbtest::small_case(nx, 5, 0.1, 0.1);
        c.opset = opset;
        c.periodic = 1;
        c.visc = 0.05;
        const double k = wave(nx, c.dx), rho = 0.8;
        kb::Fields f = kbtest::allocated(c);
        f.rho.assign(f.size(), rho);
        f.rhou = field(nx, 5, [&](int i, int) { return rho * std::sin(k * i * c.dx); });
        f.rhov.assign(f.size(), 0.0);
        kb::momentum_rhs(c, f);
        // The squared velocity runs at wave number 2k and needs a factor of its own, as k_eff(2k)
        // is not 2 * k_eff(k): at second order, with 20 cells per period and h = 0.1, it is 5.88
        // against 6.18.
        const double ke = k_eff(opset, k, c.dx), ke2 = k_eff(opset, 2.0 * k, c.dx);
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < nx; ++i) {
                const double x = i * c.dx;
                // The 4/3 is what remains of 2 u_x - (2/3) u_x when v is zero. The constant half
                // of rho u u drops out under the derivative, leaving only the sin(2kx) part.
                const double expect = -(4.0 / 3.0) * c.visc * ke * ke * std::sin(k * x) -
                                      rho * ke2 * std::sin(2.0 * k * x) / 2.0;
                EXPECT_NEAR(f.rhs_rhou[at(nx, i, j)], expect, 1e-12) << i << "," << j;
                EXPECT_NEAR(f.rhs_rhov[at(nx, i, j)], 0.0, 1e-12);
            }
    }
}

TEST(MomentumRhs, CellularFlowExercisesEveryStressAndFluxTerm) {
    // u = 0, v = V sin(kx x) sin(ky y): the cross terms dv/dx in tau_xy and tau_yx, the
    // two-thirds dilatation in tau_xx and tau_yy and the flux rho v v all contribute.
    const int nx = 16, ny = 12;
    for (int opset : {1, 2}) {
        SCOPED_TRACE(opset);
        kb::Case c = kbtest::small_case(nx, ny, 0.1, 0.15);
        c.opset = opset;
        c.periodic = 3;
        c.visc = 0.04;
        // Cell counts and spacings differ between the directions, so kx is about 3.93 and ky about
        // 3.49, and a kernel that mixed up x and y would miss the expected values.
        const double kx = wave(nx, c.dx), ky = wave(ny, c.dy), rho = 1.2, V = 0.7;
        kb::Fields f = kbtest::allocated(c);
        f.rho.assign(f.size(), rho);
        f.rhou.assign(f.size(), 0.0);
        f.rhov = field(nx, ny, [&](int i, int j) {
            return rho * V * std::sin(kx * i * c.dx) * std::sin(ky * j * c.dy);
        });
        kb::momentum_rhs(c, f);
        const double ex = k_eff(opset, kx, c.dx), ey = k_eff(opset, ky, c.dy);
        const double ey2 = k_eff(opset, 2.0 * ky, c.dy);
        const double mu = c.visc;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double x = i * c.dx, y = j * c.dy;
                const double sx = std::sin(kx * x), cx = std::cos(kx * x);
                const double sy = std::sin(ky * y), cy = std::cos(ky * y);
                // With u = 0 the x force has two parts, both proportional to v_xy: +1 from the
                // shear stress and -2/3 from the dilatation in tau_xx. Their sum is the 1/3 here.
                const double fu = mu * V * ex * ey * cx * cy / 3.0;
                const double fv = -mu * V * (ex * ex + 4.0 / 3.0 * ey * ey) * sx * sy -
                                  rho * V * V * sx * sx * ey2 * std::sin(2.0 * ky * y) / 2.0;
                EXPECT_NEAR(f.rhs_rhou[at(nx, i, j)], fu, 1e-12) << i << "," << j;
                EXPECT_NEAR(f.rhs_rhov[at(nx, i, j)], fv, 1e-12) << i << "," << j;
            }
    }
}

TEST(MomentumRhs, WithoutViscosityOnlyConvectionRemains) {
    // Uniform u = U carrying v = V sin(k x): d(rho v)/dt = -U d(rho v)/dx, and
    // d(rho u)/dt = 0 because rho u v varies along x only.
    const int nx = 16;
    for (int opset : {1, 2}) {
        SCOPED_TRACE(opset);
        kb::Case c = kbtest::small_case(nx, 6, 0.125, 0.3);
        c.opset = opset;
        c.periodic = 3;
        // Any viscosity would add a term in sin(k x) to the rhov force, which the pure cosine
        // expected below does not contain.
        c.visc = 0.0;
        const double k = wave(nx, c.dx), rho = 1.1, U = 2.0, V = 0.5;
        kb::Fields f = kbtest::allocated(c);
        f.rho.assign(f.size(), rho);
        f.rhou.assign(f.size(), rho * U);
        f.rhov = field(nx, 6, [&](int i, int) { return rho * V * std::sin(k * i * c.dx); });
        kb::momentum_rhs(c, f);
        const double ke = k_eff(opset, k, c.dx);
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < nx; ++i) {
                const std::size_t n = at(nx, i, j);
                EXPECT_NEAR(f.rhs_rhou[n], 0.0, 1e-12);
                EXPECT_NEAR(f.rhs_rhov[n], -rho * U * V * ke * std::cos(k * i * c.dx), 1e-12);
            }
    }
}

TEST(MomentumRhs, BoundedEdgesGetNoDerivativeAcrossThem) {
    // Second order, periodic 0: a profile in x gives zero force on the first and last
    // columns, a profile in y on the first and last rows.
    kb::Case c = kbtest::small_case(8, 7, 0.1, 0.1);
    c.opset = 1;
    c.periodic = 0;
    c.visc = 0.1;
    kb::Fields f = kbtest::allocated(c);
    f.rho.assign(f.size(), 1.0);
    // The phase reaches 4.9 at the last column, which is no whole period, so a stencil that
    // wrapped by mistake would find a jump at the edge. The nonzero check on column 3 keeps an
    // all-zero result from passing.
    f.rhou = field(8, 7, [](int i, int) { return std::sin(0.7 * i); });
    f.rhov.assign(f.size(), 0.0);
    kb::momentum_rhs(c, f);
    for (int j = 0; j < 7; ++j) {
        EXPECT_EQ(f.rhs_rhou[at(8, 0, j)], 0.0);
        EXPECT_EQ(f.rhs_rhou[at(8, 7, j)], 0.0);
        EXPECT_NE(f.rhs_rhou[at(8, 3, j)], 0.0);
    }
    // The fields are reused, so the x profile has to be cleared before the y profile is tested
    // alone.
    f.rhou.assign(f.size(), 0.0);
    f.rhov = field(8, 7, [](int, int j) { return std::sin(0.7 * j); });
    kb::momentum_rhs(c, f);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.rhs_rhov[at(8, i, 0)], 0.0);
        EXPECT_EQ(f.rhs_rhov[at(8, i, 6)], 0.0);
        EXPECT_NE(f.rhs_rhov[at(8, i, 3)], 0.0);
    }
}

// The right-hand side as whole fields, one derivative at a time: what the one-sweep kernel
// must reproduce bit for bit.
void reference_rhs(const kb::Case& c, const kb::Fields& f, std::vector<double>& ou,
                   std::vector<double>& ov) {
    const std::size_t n = f.size();
    const kb::Grid g = c.grid();
    const int per = c.periodic, op = c.opset;
    std::vector<double> u(n), v(n), uu(n), uv(n), vv(n), ux(n), uy(n), vx(n), vy(n);
    std::vector<double> txx(n), txy(n), tyy(n), a(n), b(n), d(n), e(n);
    for (std::size_t k = 0; k < n; ++k) {
        u[k] = f.rhou[k] / f.rho[k];
        v[k] = f.rhov[k] / f.rho[k];
        // The fluxes are formed from the momenta and divided once, not as u times rhou. The two
        // agree in exact arithmetic but may round differently, and the comparison allows no
        // difference; the same goes for the way the stresses are written below.
        uu[k] = f.rhou[k] * f.rhou[k] / f.rho[k];
        uv[k] = f.rhou[k] * f.rhov[k] / f.rho[k];
        vv[k] = f.rhov[k] * f.rhov[k] / f.rho[k];
    }
    kb::deriv_x(op, u.data(), ux.data(), g, per);
    kb::deriv_y(op, u.data(), uy.data(), g, per);
    kb::deriv_x(op, v.data(), vx.data(), g, per);
    kb::deriv_y(op, v.data(), vy.data(), g, per);
    const double mu = c.visc, two_mu = 2.0 * mu, two_thirds_mu = (2.0 / 3.0) * mu;
    for (std::size_t k = 0; k < n; ++k) {
        txx[k] = two_mu * ux[k] - two_thirds_mu * (ux[k] + vy[k]);
        txy[k] = mu * (uy[k] + vx[k]);
        tyy[k] = two_mu * vy[k] - two_thirds_mu * (ux[k] + vy[k]);
    }
    ou.assign(n, 0.0);
    ov.assign(n, 0.0);
    // Stresses are differentiated again after the velocity gradients, so a force depends on
    // velocities up to two cells away at second order and four at fourth. The one-sweep kernel has
    // to match this near the edges too.
    kb::deriv_x(op, txx.data(), a.data(), g, per);
    kb::deriv_y(op, txy.data(), b.data(), g, per);
    kb::deriv_x(op, uu.data(), d.data(), g, per);
    kb::deriv_y(op, uv.data(), e.data(), g, per);
    // Evaluated left to right: floating-point sums depend on their order, so regrouping the terms
    // could change the last bits.
    for (std::size_t k = 0; k < n; ++k) ou[k] = a[k] + b[k] - d[k] - e[k];
    kb::deriv_x(op, txy.data(), a.data(), g, per);
    kb::deriv_y(op, tyy.data(), b.data(), g, per);
    kb::deriv_x(op, uv.data(), d.data(), g, per);
    kb::deriv_y(op, vv.data(), e.data(), g, per);
    for (std::size_t k = 0; k < n; ++k) ov[k] = a[k] + b[k] - d[k] - e[k];
}

TEST(MomentumRhs, SameBitsAsWholeFieldDerivatives) {
    kbtest::for_each_sweep_case([](int nx, int ny, int opset, int periodic) {
        kb::Case c = kbtest::small_case(nx, ny, 0.013, 0.029);
        c.opset = opset;
        c.periodic = periodic;
        c.visc = 0.0173;
        kb::Fields f = kbtest::allocated(c);
        // Density stays between 0.8 and 1.4, so the divisions are well defined, and it varies so
        // that velocity is not just scaled momentum.
        f.rho = field(nx, ny, [](int i, int j) { return 1.1 + 0.3 * std::sin(0.7 * i + 0.2 * j); });
        f.rhou = field(nx, ny, [](int i, int j) { return std::cos(0.31 * i * j + 0.5); });
        f.rhov = field(nx, ny, [](int i, int j) { return std::sin(1.3 * i - 0.41 * j); });
        std::vector<double> ou, ov;
        reference_rhs(c, f, ou, ov);
        kb::momentum_rhs(c, f);
        // Mismatches of both components are counted, giving one failure per case rather than one
        // per cell. A NaN counts as a mismatch, because it is unequal even to itself.
        std::size_t differ = 0;
        for (std::size_t k = 0; k < f.size(); ++k)
            differ += (f.rhs_rhou[k] != ou[k]) + (f.rhs_rhov[k] != ov[k]);
        EXPECT_EQ(differ, 0u);
    });
}

}  // namespace

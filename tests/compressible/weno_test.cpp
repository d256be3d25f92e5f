#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include "compressible/weno.hpp"

namespace {

using kb::Case;
using kb::Field;
using kb::Fields;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Grid2 {
    Case c;
    Fields f;
    Grid2(int nx, int ny, int periodic) {
        c.mode = 3;
        c.nx = nx;
        c.ny = ny;
        c.dx = 0.01;
        c.dy = 0.02;
        c.periodic = periodic;
        c.gamma = 1.4;
        c.R = 287.14;
        EXPECT_TRUE(kb::allocate_fields(f, nx, ny, 0, 0));
    }
    std::size_t at(int i, int j) const { return static_cast<std::size_t>(j) * c.nx + i; }
    // Random but physical state: positive density and pressure.
    void random_state(unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> r(0.5, 2.0), vel(-150.0, 150.0),
            pr(0.5e5, 2e5);
        for (std::size_t k = 0; k < f.size(); ++k) {
            f.rho[k] = r(gen);
            f.rhou[k] = f.rho[k] * vel(gen);
            f.rhov[k] = f.rho[k] * vel(gen);
            f.p[k] = pr(gen);
            f.rhox[k] = f.p[k] / 0.4 +
                        0.5 * (f.rhou[k] * f.rhou[k] + f.rhov[k] * f.rhov[k]) / f.rho[k];
        }
    }
};

TEST(WenoFace, IdealWeightsOnSmoothDataAndOneSidedAtJumps) {
    struct Row {
        double m, c, p, plus, minus, tol;
    };
    const Row rows[] = {
        {1, 2, 3, 2.5, 1.5, 1e-14},            // linear: both stencils exact
        {0, 1, 0, 5.0 / 6.0, 5.0 / 6.0, 1e-14},  // equal smoothness: ideal weights 1/3, 2/3
        // Cell before a jump: the downwind stencil gets (almost) no weight, so the face value
        // is the weight itself: plus = wR, minus = -vR.
        {0, 0, 1, 0.0, 0.0, 1e-11},
        // Cell after the jump: plus = 1 + wL, minus = 1 - vL.
        {0, 1, 1, 1.0, 1.0, 1e-11},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(kb::weno_face_plus(r.m, r.c, r.p), r.plus, r.tol) << r.m << r.c << r.p;
        EXPECT_NEAR(kb::weno_face_minus(r.m, r.c, r.p), r.minus, r.tol) << r.m << r.c << r.p;
    }
    // The jump weights vanish only like eps^2 / jump^2, not exactly.
    EXPECT_GT(kb::weno_face_plus(0, 0, 1), 0.0);
    EXPECT_LT(kb::weno_face_minus(0, 0, 1), 0.0);
}

TEST(WenoFace, LargeFluxJumpsStayFinite) {
    // Energy fluxes of strong shocks reach 1e8 and more; the weights must not overflow.
    EXPECT_NEAR(kb::weno_face_plus(0, 0, 1e12), 0.0, 1e-6);
    EXPECT_NEAR(kb::weno_face_minus(1e12, 1e12, 0), 1e12, 1e-6 * 1e12);
}

// Sum of out*h along every line of a periodic grid: the face values telescope away.
TEST(WenoDerivative, ConservesOnPeriodicLines) {
    Grid2 g(17, 11, 3);
    g.random_state(7);
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> any(-1e5, 1e5), speed(0.0, 500.0);
    Field flux(g.f.size()), out(g.f.size());
    for (std::size_t k = 0; k < g.f.size(); ++k) {
        flux[k] = any(gen);
        g.f.rho_hist1[k] = speed(gen);
        g.f.rho_hist0[k] = speed(gen);
    }
    for (int scheme = 0; scheme < 2; ++scheme) {
        for (int type = 1; type <= 4; ++type) {
            for (int dir = 0; dir < 2; ++dir) {
                if (scheme == 0 && dir == 0)
                    kb::weno_lfr_ddx(g.c, g.f, flux.data(), static_cast<kb::Equation>(type), out.data(), 3);
                else if (scheme == 0)
                    kb::weno_lfr_ddy(g.c, g.f, flux.data(), static_cast<kb::Equation>(type), out.data(), 3);
                else if (dir == 0)
                    kb::weno_sw_ddx(g.c, g.f, static_cast<kb::Equation>(type), out.data(), 3);
                else
                    kb::weno_sw_ddy(g.c, g.f, static_cast<kb::Equation>(type), out.data(), 3);
                const int lines = dir == 0 ? g.c.ny : g.c.nx;
                const int n = dir == 0 ? g.c.nx : g.c.ny;
                const double h = dir == 0 ? g.c.dx : g.c.dy;
                for (int l = 0; l < lines; ++l) {
                    double sum = 0, scale = 0;
                    for (int i = 0; i < n; ++i) {
                        const double v = out[dir == 0 ? g.at(i, l) : g.at(l, i)] * h;
                        sum += v;
                        scale += std::abs(v);
                    }
                    ASSERT_GT(scale, 0.0);
                    EXPECT_LT(std::abs(sum), 1e-13 * scale)
                        << "scheme " << scheme << " type " << type << " dir " << dir;
                }
            }
        }
    }
}

// A flux rising by 1 per cell with uniform conserved value and speed: both split parts are
// linear, so the derivative is exactly 1/h away from the ends. Next to a bounded end the face
// takes the first-order upwind value, and the end cells get 0.
TEST(WenoDerivative, LinearFluxAndBoundedEnds) {
    for (int dir = 0; dir < 2; ++dir) {
        Grid2 g(9, 8, 0);
        Field flux(g.f.size()), out(g.f.size(), kNaN);
        for (int j = 0; j < g.c.ny; ++j)
            for (int i = 0; i < g.c.nx; ++i) {
                const std::size_t k = g.at(i, j);
                flux[k] = 3.0 + (dir == 0 ? i : j);
                g.f.rho[k] = 1.7;
                g.f.rho_hist1[k] = g.f.rho_hist0[k] = 4.0;
            }
        if (dir == 0)
            kb::weno_lfr_ddx(g.c, g.f, flux.data(), kb::Equation::Mass, out.data(), 0);
        else
            kb::weno_lfr_ddy(g.c, g.f, flux.data(), kb::Equation::Mass, out.data(), 0);
        const int n = dir == 0 ? g.c.nx : g.c.ny, lines = dir == 0 ? g.c.ny : g.c.nx;
        const double h = dir == 0 ? g.c.dx : g.c.dy;
        for (int l = 0; l < lines; ++l) {
            auto o = [&](int i) { return out[dir == 0 ? g.at(i, l) : g.at(l, i)] * h; };
            EXPECT_EQ(o(0), 0.0);
            EXPECT_EQ(o(n - 1), 0.0);
            // Right-going part slope 1/2: its face 1/2 is cell 0's value, half a cell short.
            EXPECT_NEAR(o(1), 1.25, 1e-12);
            EXPECT_NEAR(o(n - 2), 1.25, 1e-12);
            for (int i = 2; i <= n - 3; ++i) EXPECT_NEAR(o(i), 1.0, 1e-12) << i;
        }
    }
}

// With x periodic only, the x derivative wraps (a shifted field gives the shifted result,
// bit for bit) and the y derivative treats the bottom and top rows as bounded ends.
TEST(WenoDerivative, PeriodicDirectionWrapsBoundedDirectionDoesNot) {
    const int nx = 12, ny = 6, shift = 5;
    Grid2 a(nx, ny, 1), b(nx, ny, 1);
    a.random_state(11);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const std::size_t ka = a.at(i, j), kb_ = b.at((i + shift) % nx, j);
            for (Field Fields::*q : {&Fields::rho, &Fields::rhou, &Fields::rhov, &Fields::p,
                                     &Fields::rhox})
                (b.f.*q)[kb_] = (a.f.*q)[ka];
        }
    Field outa(a.f.size(), kNaN), outb(b.f.size(), kNaN);
    for (int type = 1; type <= 4; ++type) {
        kb::weno_sw_ddx(a.c, a.f, static_cast<kb::Equation>(type), outa.data(), 1);
        kb::weno_sw_ddx(b.c, b.f, static_cast<kb::Equation>(type), outb.data(), 1);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                ASSERT_EQ(outa[a.at(i, j)], outb[b.at((i + shift) % nx, j)])
                    << "type " << type << " cell " << i << "," << j;
    }
    kb::weno_sw_ddy(a.c, a.f, kb::Equation::MomentumX, outa.data(), 1);
    for (int i = 0; i < nx; ++i) {
        EXPECT_EQ(outa[a.at(i, 0)], 0.0);
        EXPECT_EQ(outa[a.at(i, ny - 1)], 0.0);
        for (int j = 1; j < ny - 1; ++j) EXPECT_TRUE(std::isfinite(outa[a.at(i, j)]));
    }
}

// Steger-Warming at rest: the smoothed split gives non-zero parts of opposite sign; the
// momentum normal to the direction carries p/2 each way.
TEST(WenoStegerWarming, SplitAtRest) {
    Grid2 g(6, 6, 3);
    const double rho = 1.2, p = 1e5, gam = 1.4;
    for (std::size_t k = 0; k < g.f.size(); ++k) {
        g.f.rho[k] = rho;
        g.f.rhou[k] = g.f.rhov[k] = 0.0;
        g.f.p[k] = p;
        g.f.rhox[k] = p / (gam - 1.0);
    }
    const double c = std::sqrt(gam * p / rho), K = rho * 0.5 / gam, H = g.f.rhox[0] / rho + p / rho;
    const double mass = K * c * (0.1 * (gam - 1.0) + std::sqrt(1.01));
    struct Row {
        int type;
        bool x;
        double plus, minus;
    };
    const Row rows[] = {
        {1, true, mass, -mass},   {1, false, mass, -mass},
        {2, true, p / 2, p / 2},  {3, false, p / 2, p / 2},
        {2, false, 0.0, 0.0},     {3, true, 0.0, 0.0},
        {4, true, K * c * std::sqrt(1.01) * H, -K * c * std::sqrt(1.01) * H},
    };
    Field out(g.f.size(), kNaN);
    for (const Row& r : rows) {
        if (r.x)
            kb::weno_sw_ddx(g.c, g.f, static_cast<kb::Equation>(r.type), out.data(), 3);
        else
            kb::weno_sw_ddy(g.c, g.f, static_cast<kb::Equation>(r.type), out.data(), 3);
        const double tol = 1e-12 * (std::abs(r.plus) + p);
        for (std::size_t k = 0; k < g.f.size(); ++k) {
            ASSERT_NEAR(g.f.work3[k], r.plus, tol) << "type " << r.type << " x " << r.x;
            ASSERT_NEAR(g.f.work4[k], r.minus, tol) << "type " << r.type << " x " << r.x;
            ASSERT_EQ(out[k], 0.0);
        }
    }
}

// The two parts always add up to the physical flux of the equation.
TEST(WenoStegerWarming, PartsSumToPhysicalFlux) {
    Grid2 g(5, 5, 3);
    g.random_state(23);
    Field out(g.f.size());
    for (int type = 1; type <= 4; ++type)
        for (int dir = 0; dir < 2; ++dir) {
            if (dir == 0)
                kb::weno_sw_ddx(g.c, g.f, static_cast<kb::Equation>(type), out.data(), 3);
            else
                kb::weno_sw_ddy(g.c, g.f, static_cast<kb::Equation>(type), out.data(), 3);
            for (std::size_t k = 0; k < g.f.size(); ++k) {
                const double r = g.f.rho[k], u = g.f.rhou[k] / r, v = g.f.rhov[k] / r,
                             p = g.f.p[k], q = dir == 0 ? u : v;
                double flux = 0;
                switch (type) {
                    case 1: flux = r * q; break;
                    case 2: flux = r * u * q + (dir == 0 ? p : 0.0); break;
                    case 3: flux = r * v * q + (dir == 1 ? p : 0.0); break;
                    case 4: flux = (g.f.rhox[k] + p) * q; break;
                }
                ASSERT_NEAR(g.f.work3[k] + g.f.work4[k], flux, 1e-10 * (std::abs(flux) + p))
                    << "type " << type << " dir " << dir;
            }
        }
}

TEST(WenoLaxFriedrichs, WaveSpeedsAndSplit) {
    Grid2 g(5, 5, 3);
    const double rho = 2.0, p = 1e5, u = 120.0, v = -500.0;
    for (std::size_t k = 0; k < g.f.size(); ++k) {
        g.f.rho[k] = rho;
        g.f.rhou[k] = rho * u;
        g.f.rhov[k] = rho * v;
        g.f.p[k] = p;
    }
    kb::wave_speeds(g.c, g.f);
    const double c = std::sqrt(1.4 * p / rho);
    EXPECT_NEAR(g.f.rho_hist1[7], u + c, 1e-9);
    EXPECT_NEAR(g.f.rho_hist0[7], -v + c, 1e-9);

    Field flux(g.f.size(), 10.0), out(g.f.size());
    kb::weno_lfr_ddy(g.c, g.f, flux.data(), kb::Equation::MomentumX, out.data(), 3);
    EXPECT_NEAR(g.f.work3[7], 0.5 * (10.0 + (-v + c) * rho * u), 1e-9);
    EXPECT_NEAR(g.f.work4[7], 0.5 * (10.0 - (-v + c) * rho * u), 1e-9);
}

}  // namespace

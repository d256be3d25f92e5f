// Long runs of the sealed reacting modes against references computed independently: the
// planar premixed flame speed of scripts/flame_speed.py and the Burke-Schumann flame height
// of its Fourier-series solution. Labelled `validation`; `make validate` runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "solver/reacting_fixture.hpp"

namespace {

using kbtest::FlameGas;
using kbtest::Sim;

struct FlameRun {
    bool finite = false;
    int failed_at = 0;
    double speed = 0;       // burning rate / rho_u
    double grid_scale = 0;  // of T, relative to its range
};

// A planar flame in a tube 16 thicknesses long, cells_per_delta cells per thermal thickness:
// unburnt gas flows in on the left at the reference speed, burnt gas leaves on the right,
// the short side is periodic. The flame starts 8 thicknesses from the inlet, where its
// preheat tail (decay length D / S_L, 1.5 thicknesses) has fallen to 0.5 %.
FlameRun planar_flame(int cells_per_delta, int scheme, double seconds,
                      FlameRun* early = nullptr, double early_seconds = 0) {
    const FlameGas g;
    Sim m;
    const double dx = g.delta / cells_per_delta, dtdiv = 2;
    const int nx = 16 * cells_per_delta + 1, ny = 5;
    kbtest::reacting_case(m, 1, nx, ny, dx, 4 * dx, scheme, g, dtdiv);
    m.c.periodic = 2;
    m.c.u1 = g.SL;
    m.c.temp1 = g.Tu;
    m.c.scalar1 = 0;
    for (int j = 0; j < ny; ++j) m.f.bc_code[m.at(0, j)] = kb::CELL_INFLOW1;
    kbtest::reacting_dt(m);
    const double x0 = 8 * g.delta;
    kbtest::reacting_start(
        m, [&](double x, double) { return 0.5 * (1 + std::tanh((x - x0) / (0.5 * g.delta))); },
        [&](double z, double, double) { return g.Tu + (g.Tb - g.Tu) * z; }, g.rho_u() * g.SL, 0);
    auto measure = [&](FlameRun& r) {
        double burn = 0;
        for (int i = 0; i < nx; ++i) burn += m.f.omega[m.at(i, 2)] * dx;
        r.speed = burn / g.rho_u();
        r.grid_scale = kbtest::grid_scale_x(m, m.f.T);
    };
    FlameRun r;
    int done = 0;
    if (early) {
        done = static_cast<int>(std::ceil(early_seconds / m.c.dt));
        early->finite = kbtest::run_finite(m, done, &early->failed_at);
        if (!early->finite) return *early;
        measure(*early);
    }
    const int steps = static_cast<int>(std::ceil(seconds / m.c.dt)) - done;
    r.finite = kbtest::run_finite(m, steps, &r.failed_at);
    if (r.finite) measure(r);
    return r;
}

// The speed within 1 % of the one-dimensional eigenvalue at three resolutions and with the
// three multi-stage schemes.
TEST(PlanarFlame, SpeedMatchesTheEigenvalueSolve) {
    const FlameGas g;
    for (int scheme : {1, 2, 3})
        for (int n : {10, 20, 40}) {
            const FlameRun r = planar_flame(n, scheme, 4.0);
            ASSERT_TRUE(r.finite) << "scheme " << scheme << ", " << n << " cells: diverged at step "
                                  << r.failed_at;
            const double err = r.speed / g.SL - 1;
            std::printf("scheme %d, %2d cells per thickness: S_L %.6f m/s (%+.3f %%), grid-scale T %.2e\n",
                        scheme, n, r.speed, 100 * err, r.grid_scale);
            EXPECT_LT(std::fabs(err), 0.01) << "scheme " << scheme << ", " << n << " cells";
        }
}

}  // namespace

namespace {

// Over 60 s (80 flame times) at the coarsest resolution the two-cell content of T stays at
// what the resolved profile has and the speed holds. (It moves a little with where the
// front sits between cell centres: 4.7e-4 at 4 s, 5.0e-4 at 60 s measured; a mode growing
// from rounding at x3.4 every 2 s would have come up by many orders.)
TEST(PlanarFlame, NoTwoCellModeGrowsOverSixtySeconds) {
    const FlameGas g;
    for (int scheme : {0, 1, 2, 3}) {
        FlameRun early;
        const FlameRun r = planar_flame(10, scheme, 60.0, &early, 4.0);
        ASSERT_TRUE(early.finite && r.finite) << "scheme " << scheme;
        std::printf("scheme %d over 60 s: grid-scale T %.2e at 4 s, %.2e at 60 s; S_L %+.3f %%\n",
                    scheme, early.grid_scale, r.grid_scale, 100 * (r.speed / g.SL - 1));
        EXPECT_LT(r.grid_scale, 1.5 * early.grid_scale) << "scheme " << scheme;
        EXPECT_LT(std::fabs(r.speed / g.SL - 1), 0.01) << "scheme " << scheme;
    }
}

// Burke-Schumann flame without heat release: a row of fuel slots (Z = 1, width b) in a
// co-flow of air (Z = 0), all at speed U, periodic across the stream with period L. With
// the uniform density the mixture fraction obeys U Z_x = D (Z_xx + Z_yy); separating
// variables, Z = sum_n a_n exp(lambda_n x) cos(k_n y) with k_n = 2 pi n / L and the
// decaying root lambda_n = (U - sqrt(U^2 + 4 D^2 k_n^2)) / (2 D). The inlet face (x = 0,
// half a cell past the inflow cells' centres) passes the inflow's flux:
// U Z_in = U Z - D Z_x, so a_n = U c_n / (U - D lambda_n), with c_0 = b / L and
// c_n = 2 sin(n pi b / L) / (n pi) the Fourier coefficients of the slot. The flame height is
// where Z = Zst on the slot's centreline.
double burke_schumann_height(double U, double D, double L, double b, double Zst) {
    auto Z = [&](double x) {
        double s = b / L;
        for (int n = 1; n < 20000; ++n) {
            const double k = 2 * M_PI * n / L;
            const double lam = (U - std::sqrt(U * U + 4 * D * D * k * k)) / (2 * D);
            const double term = U * 2 * std::sin(n * M_PI * b / L) / (n * M_PI) / (U - D * lam) *
                                std::exp(lam * x);
            s += term;
            if (std::fabs(term) < 1e-16 && lam * x < -40) break;
        }
        return s;
    };
    double lo = 0, hi = 1;
    for (int it = 0; it < 100; ++it) {
        const double mid = 0.5 * (lo + hi);
        (Z(mid) > Zst ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST(BurkeSchumann, FlameHeightMatchesTheFourierSolution) {
    const double U = 0.2, D = 5e-5, h = 0.5e-3, Zst = 0.3;
    const int ny = 40, slot = 9, nx = 200, jc = ny / 2;
    const double L = ny * h, b = slot * h;
    const double expected = burke_schumann_height(U, D, L, b, Zst);
    for (int scheme : {1, 2}) {
        Sim m;
        FlameGas g;
        g.Tb = 300;  // no heat release
        g.D = D;
        kbtest::reacting_case(m, 2, nx, ny, h, h, scheme, g, 2);
        kb::Case& c = m.c;
        c.periodic = 2;
        c.u1 = c.u2 = U;
        c.visc = 1e-5;
        c.Zst = Zst;
        c.scalar1 = 0;
        c.scalar2 = 1;
        c.temp1 = c.temp2 = 300;
        for (int j = 0; j < ny; ++j)
            m.f.bc_code[m.at(0, j)] =
                std::abs(j - jc) <= slot / 2 ? kb::CELL_INFLOW2 : kb::CELL_INFLOW1;
        kbtest::reacting_dt(m);
        kbtest::reacting_start(
            m, [](double, double) { return 0.0; }, [](double, double, double) { return 300.0; },
            c.rho1 * U, 0);
        const int steps = static_cast<int>(std::ceil(2.5 * nx * h / U / m.c.dt));
        int failed = 0;
        ASSERT_TRUE(kbtest::run_finite(m, steps, &failed)) << "diverged at step " << failed;
        // Zst crossing on the centreline row, between cell centres; x from the inlet face
        double height = -1;
        for (int i = 1; i + 1 < nx; ++i) {
            const double z0 = m.f.rhoz[m.at(i, jc)] / m.f.rho[m.at(i, jc)];
            const double z1 = m.f.rhoz[m.at(i + 1, jc)] / m.f.rho[m.at(i + 1, jc)];
            if (z0 >= Zst && z1 < Zst) {
                height = (i + (z0 - Zst) / (z0 - z1)) * h - 0.5 * h;
                break;
            }
        }
        std::printf("scheme %d: flame height %.5f m, Fourier series %.5f m (%+.2f %%)\n", scheme,
                    height, expected, 100 * (height / expected - 1));
        EXPECT_NEAR(height, expected, 0.03 * expected) << "scheme " << scheme;
    }
}

}  // namespace

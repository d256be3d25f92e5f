// Natural convection in a differentially heated square cavity against the benchmark
// solution of de Vahl Davis, Int. J. Numer. Meth. Fluids 3 (1983): Pr 0.71, mean Nusselt
// number of the hot wall and the largest mid-plane velocities in units of alpha / L.
// Labelled `validation`; `make validate` runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "solver/buoyancy.hpp"
#include "solver/sealed_fixture.hpp"

namespace {

using kbtest::Sim;

struct Reference {
    double ra;
    int n;          // fluid cells per side
    double t_end;   // in diffusion times L^2 / alpha, an upper bound
    double nu, u_max, y_u, v_max, x_v;
    double nu_tol = 0.01;
};

// Largest value of a sampled profile, refined by the parabola through the best sample and
// its two neighbours; returns where it lies too.
double peak(const std::vector<double>& a, double x0, double h, double* where) {
    std::size_t m = 0;
    for (std::size_t k = 1; k < a.size(); ++k)
        if (a[k] > a[m]) m = k;
    *where = x0 + m * h;
    if (m == 0 || m + 1 >= a.size()) return a[m];
    const double l = a[m - 1], c = a[m], r = a[m + 1];
    const double den = l - 2 * c + r;
    if (den >= 0) return c;
    const double s = 0.5 * (l - r) / den;
    *where = x0 + (m + s) * h;
    return c - 0.25 * (l - r) * s;
}

struct Result {
    double nu_hot, nu_cold, u_max, y_u, v_max, x_v;
};

// Unit cavity of n x n fluid cells: the left edge an inflow at rest held at +1/2, the right
// one at -1/2, insulated objects above and below. alpha = 1, nu = Pr, beta dT = 1, g = Ra Pr.
Result run_cavity(const Reference& r) {
    Sim m;
    const int n = r.n, N = n + 2;
    const double h = 1.0 / n, pr = 0.71;
    kbtest::setup(m, N, N, h, h, 1.2 * r.v_max, pr);
    kb::Case& c = m.c;
    c.diff = 1.0;
    c.scalar_on = 1;
    c.thermal_beta = 1.0;
    c.theta_ref = 0.0;
    c.gy = -r.ra * pr;
    c.scalar1 = 0.5;
    c.scalar2 = -0.5;
    c.rhow = c.rhoobj = 1.0;
    c.tol = 1e-8;
    c.itmax = 60;
    c.dtdiv = 1.5;
    c.dt = std::min(c.dt, 1.0 / (2.0 * c.diff * 2.0 / (h * h)) / c.dtdiv);
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            double code = kb::CELL_FLUID;
            if (j == 0 || j == N - 1) code = kb::CELL_OBJECT;
            else if (i == 0) code = kb::CELL_INFLOW1;
            else if (i == N - 1) code = kb::CELL_INFLOW2;
            m.f.bc_code[m.at(i, j)] = code;
        }
    kbtest::start(m);
    const int chunk = std::max(1, static_cast<int>(0.01 / c.dt));
    double last = 0;
    for (double t = 0; t < r.t_end; t += chunk * c.dt) {
        kbtest::run_steps(m, chunk);
        if (::testing::Test::HasFatalFailure()) return {};
        const double nu = kb::wall_heat(c, m.f).nu_hot;
        // Steady: both walls pass the same heat and it has stopped changing.
        const kb::WallHeat w = kb::wall_heat(c, m.f);
        if (t > 0.1 && std::fabs(nu - last) < 1e-6 * nu &&
            std::fabs(w.nu_hot - w.nu_cold) < 1e-4 * nu)
            break;
        last = nu;
    }
    Result out{};
    const kb::WallHeat w = kb::wall_heat(c, m.f);
    out.nu_hot = w.nu_hot;
    out.nu_cold = w.nu_cold;
    // Mid-planes lie between cells n/2 and n/2 + 1 (cell i's centre at (i - 1/2) h).
    std::vector<double> u(n), v(n);
    const int a = n / 2, b = n / 2 + 1;
    for (int k = 1; k <= n; ++k) {
        u[k - 1] = 0.5 * (m.u(a, k) + m.u(b, k));
        v[k - 1] = 0.5 * (m.v(k, a) + m.v(k, b));
    }
    out.u_max = peak(u, 0.5 * h, h, &out.y_u);
    out.v_max = peak(v, 0.5 * h, h, &out.x_v);
    return out;
}

class Cavity : public ::testing::TestWithParam<Reference> {};

TEST_P(Cavity, MatchesBenchmark) {
    const Reference r = GetParam();
    const Result got = run_cavity(r);
    if (HasFatalFailure()) return;
    std::printf("Ra %.0e on %d^2: Nu %.4f (cold %.4f, ref %.3f), u_max %.3f at y %.3f (ref %.3f),"
                " v_max %.3f at x %.4f (ref %.3f)\n",
                r.ra, r.n, got.nu_hot, got.nu_cold, r.nu, got.u_max, got.y_u, r.u_max,
                got.v_max, got.x_v, r.v_max);
    EXPECT_NEAR(got.nu_hot, r.nu, r.nu_tol * r.nu);
    EXPECT_NEAR(got.nu_cold, r.nu, r.nu_tol * r.nu);
    EXPECT_NEAR(got.u_max, r.u_max, 0.02 * r.u_max);
    EXPECT_NEAR(got.v_max, r.v_max, 0.02 * r.v_max);
}

INSTANTIATE_TEST_SUITE_P(
    DeVahlDavis, Cavity,
    ::testing::Values(Reference{1e3, 48, 2.0, 1.118, 3.649, 0.813, 3.697, 0.178},
                      Reference{1e4, 64, 1.0, 2.243, 16.178, 0.823, 19.617, 0.119},
                      Reference{1e5, 96, 0.6, 4.519, 34.73, 0.855, 68.59, 0.066},
                      Reference{1e6, 160, 0.3, 8.800, 64.63, 0.850, 219.36, 0.0379, 0.02}),
    [](const auto& info) { return "Ra" + std::to_string(static_cast<int>(info.param.ra)); });

}  // namespace

namespace {

// Rayleigh-Benard between rigid plates held at +1/2 (a wall below) and -1/2 (a resting
// inflow row above), periodic sideways over one critical wavelength 2.016 (Ra_c 1708,
// rigid-rigid). A small roll-shaped disturbance of the conduction profile decays below
// onset and grows above it; returns the kinetic energy at t1 and t2.
void benard(double ra, double t1, double t2, double* e1, double* e2, double* nu) {
    Sim m;
    const int n = 24, cols = 48, N = n + 2;
    const double h = 1.0 / n, wave = 2.016, hx = wave / cols, pr = 0.71;
    kbtest::setup(m, cols, N, hx, h, 1.0, pr);
    kb::Case& c = m.c;
    c.periodic = 1;
    c.diff = 1.0;
    c.scalar_on = 1;
    c.thermal_beta = 1.0;
    c.tempw = 0.5;
    c.scalar2 = -0.5;
    c.rhow = 1.0;
    c.gy = -ra * pr;
    c.tol = 1e-9;
    c.dtdiv = 1.5;
    c.dt = std::min(c.dt, 1.0 / (2.0 * (1 / (hx * hx) + 1 / (h * h))) / c.dtdiv);
    const double pi = 3.141592653589793;
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < cols; ++i) {
            const std::size_t k = m.at(i, j);
            if (j == 0) m.f.bc_code[k] = kb::CELL_WALL;
            if (j == N - 1) m.f.bc_code[k] = kb::CELL_INFLOW2;
            const double y = (j - 0.5) * h, x = (i + 0.5) * hx;
            m.f.rhoz[k] = 0.5 - y + 0.01 * std::cos(2 * pi * x / wave) * std::sin(pi * y);
        }
    kbtest::start(m);
    auto energy = [&] {
        double e = 0;
        for (int j = 1; j <= n; ++j)
            for (int i = 0; i < cols; ++i) e += m.u(i, j) * m.u(i, j) + m.v(i, j) * m.v(i, j);
        return e * hx * h;
    };
    kbtest::run_steps(m, static_cast<int>(t1 / c.dt));
    *e1 = energy();
    kbtest::run_steps(m, static_cast<int>((t2 - t1) / c.dt));
    *e2 = energy();
    *nu = kb::wall_heat(c, m.f).nu_hot;
}

TEST(RayleighBenard, OnsetNearTheCriticalRayleighNumber) {
    double e1, e2, nu;
    benard(0.9 * 1708, 1.0, 3.0, &e1, &e2, &nu);
    if (HasFatalFailure()) return;
    std::printf("Ra 0.9 Ra_c: kinetic energy %.3e at t 1, %.3e at t 3, Nu %.4f\n", e1, e2, nu);
    EXPECT_LT(e2, 0.1 * e1);
    EXPECT_NEAR(nu, 1.0, 1e-3);
    benard(1.1 * 1708, 1.0, 3.0, &e1, &e2, &nu);
    if (HasFatalFailure()) return;
    std::printf("Ra 1.1 Ra_c: kinetic energy %.3e at t 1, %.3e at t 3, Nu %.4f\n", e1, e2, nu);
    EXPECT_GT(e2, 10 * e1);
}

}  // namespace

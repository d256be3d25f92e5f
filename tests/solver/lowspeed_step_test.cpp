#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "solver/lowspeed_step.hpp"
#include "solver/momentum.hpp"
#include "solver/operators.hpp"
#include "solver/core_setup.hpp"

namespace {

using namespace kb;

Case make_case(int n, double length) {
    Case c;
    c.nx = c.ny = n;
    c.lx = c.ly = length;
    // The spacing counts n - 1 cells, while the periodic grid repeats after n: with n = 32 and
    // length 1, dx is 1/31 and the period 32/31. A wave that must fit the wrap needs nx * dx, not
    // lx.
    c.dx = c.dy = length / (n - 1);
    c.mode = 0;
    c.periodic = 3;
    c.nstages = 3;  // the high-order scheme: three stages, fourth-order operators
    c.opset = 2;
    c.prelax = 1.7;
    c.itmax = 100;
    c.tol = 1e-12;
    c.filter = 0;
    c.p0 = 1e5;
    return c;
}

Fields make_fields(const Case& c) {
    Fields f;
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void; a failed allocation
    // is reported and the function goes on.
    EXPECT_TRUE(allocate_fields(f, c.nx, c.ny, 0, 1));
    std::fill(f.rho.begin(), f.rho.end(), 1.0);
    std::fill(f.p.begin(), f.p.end(), c.p0);
    f.rho_hist0 = f.rho_hist1 = f.rho_hist2 = f.rhs_rho = f.rho;
    return f;
}

using kbtest::at;
using kbtest::max_divergence;

// The start-up vortex pattern, phases over nx - 1 cells.
void add_vortex(const Case& c, Fields& f, double amp, double pwave) {
    // For a whole pwave, column nx - 1 has the phase of column 0, so the pattern repeats a column
    // at the wrap and does not quite fit the periodic grid. It is added to the momentum, keeping
    // any flow already there.
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            const double tx = 2 * M_PI * i * pwave / (c.nx - 1);
            const double ty = 2 * M_PI * j * pwave / (c.nx - 1);
            const std::size_t k = at(c, i, j);
            f.rhou[k] += f.rho[k] * amp * std::sin(tx) * std::cos(ty);
            f.rhov[k] -= f.rho[k] * amp * std::cos(tx) * std::sin(ty);
        }
}

double kinetic_energy(const Fields& f) {
    double e = 0;
    for (std::size_t k = 0; k < f.size(); ++k)
        e += 0.5 * (f.rhou[k] * f.rhou[k] + f.rhov[k] * f.rhov[k]) / f.rho[k];
    return e;
}

TEST(LowspeedStep, TaylorGreenVortexDecaysAtTheViscousRate) {
    // The periodic grid is nx*dx long, so the decaying mode has k = 2*pi*pwave/(nx*dx) in
    // each direction; energy falls as exp(-2*nu*(kx^2 + ky^2)*t).
    Case c = make_case(32, 1.0);
    c.visc = 0.01;
    c.dt = 0.005;
    Fields f = make_fields(c);
    const double pwave = 1;
    add_vortex(c, f, 0.01, pwave);

    const double k = 2 * M_PI * pwave / (c.nx * c.dx);
    // Density is 1, so visc serves as nu. With k = 2*pi*31/32 = 6.087 the rate is 0.04 * 37.05 =
    // 1.48, and over the 0.8 time units between the samples the energy should fall to about 0.31.
    const double expected_rate = 2 * c.visc * (2 * k * k);
    const int start = 40, end = 200;  // t = 0.2 and 1.0
    double e_start = 0;
    for (int step = 1; step <= end; ++step) {
        lowspeed_step(c, f);
        // Sampling only after step 40 keeps the start-up of the imperfectly periodic pattern out
        // of the rate.
        if (step == start) e_start = kinetic_energy(f);
    }
    const double rate = std::log(e_start / kinetic_energy(f)) / ((end - start) * c.dt);
    RecordProperty("decay_rate_relative_error",
                   std::to_string(rate / expected_rate - 1.0));
    EXPECT_NEAR(rate / expected_rate, 1.0, 0.02) << "rate " << rate << " expected "
                                                   << expected_rate;
}

TEST(LowspeedStep, EveryStageEndsProjected) {
    // A strong vortex, exactly periodic on the grid: its momentum right-hand side is mostly a
    // gradient, so the unprojected prediction q + dt*R carries divergence. Updating again after
    // the projection would hand back (nearly) that prediction.
    for (int nstages : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << nstages << " stages");
        Case c = make_case(32, 1.0);
        c.nstages = nstages;
        c.opset = 1;
        c.visc = 1e-3;
        c.dt = 0.005;
        c.itmax = 1000;
        Fields f = make_fields(c);
        const double k = 2 * M_PI / (c.nx * c.dx);
        for (int j = 0; j < c.ny; ++j)
            for (int i = 0; i < c.nx; ++i) {
                const double x = i * c.dx, y = j * c.dy;
                f.rhou[at(c, i, j)] = std::sin(k * x) * std::cos(k * y);
                f.rhov[at(c, i, j)] = -std::cos(k * x) * std::sin(k * y);
            }
        // The prediction works on a copy, so that lowspeed_step still starts from the untouched
        // field.
        Fields pred = f;
        momentum_rhs(c, pred);
        for (std::size_t n = 0; n < f.size(); ++n) {
            pred.rhou[n] += c.dt * pred.rhs_rhou[n];
            pred.rhov[n] += c.dt * pred.rhs_rhov[n];
        }
        const double unprojected = max_divergence(c, pred, 3);
        lowspeed_step(c, f);
        const double projected = max_divergence(c, f, 3);
        RecordProperty("ratio_" + std::to_string(nstages), std::to_string(projected / unprojected));
        EXPECT_LT(projected, 0.15 * unprojected);  // about 0.02-0.08 here, about 0.5-1 if not
    }
}

TEST(LowspeedStep, ReactingModesAdvanceTheScalarThenTheProperties) {
    // A uniform mixture at rest: transport vanishes, so one single-stage step adds dt*omega
    // to rhoz and then derives T and rho from it at the unchanged pressure.
    const double Tu = 300, Tb = 1800, R = 287, Z0 = 0.4;
    for (int mode : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Case c = make_case(8, 0.7);
        c.mode = mode;
        c.nstages = 1;
        c.dt = 1e-3;
        c.scalar_on = 1;
        c.xi_on = 1;
        c.Tu = Tu;
        c.Tb = Tb;
        c.R = R;
        c.A = 500;
        c.Ta = 2000;
        c.beta = 0;
        c.temp1 = Tu;
        c.temp2 = Tu;
        c.Zst = 0.5;
        c.rhorelax = 0.5;
        c.diff = 1e-3;
        c.drhofac = 0;
        Fields f = make_fields(c);
        const double T0 = Tu + (Tb - Tu) * Z0, rho0 = c.p0 / (R * T0);
        std::fill(f.rho.begin(), f.rho.end(), rho0);
        // make_fields left these copies at density 1; they must follow rho to rho0, or the step
        // would start from a density jump.
        f.rho_hist0 = f.rho_hist1 = f.rho_hist2 = f.rhs_rho = f.rho;
        std::fill(f.T.begin(), f.T.end(), T0);
        std::fill(f.rhoz.begin(), f.rhoz.end(), Z0 * rho0);
        std::fill(f.rhox.begin(), f.rhox.end(), 0.5 * rho0);
        lowspeed_step(c, f);

        double rhoz = Z0 * rho0, T, rho;
        if (mode == 1) {
            // The source is taken at the initial state: T0 = 900 gives about 6.29, so rhoz goes
            // from 0.1549 to 0.1612. T then uses the old density, giving about 924.4, and rho
            // follows without relaxation.
            rhoz += c.dt * c.A * rho0 * (1 - Z0) * std::exp(-c.Ta / T0) * 0.5;  // xi = 0.5
            T = Tu + (Tb - Tu) * rhoz / rho0;
            rho = c.p0 / (R * T);
        } else {
            // No source acts here, so rhoz stays put and T = 300 + 0.4 * 1500 / 0.5 = 1500. The
            // density is half old value, half gas law: about 0.310.
            T = Tu + Z0 * (Tb - Tu) / c.Zst;
            rho = 0.5 * rho0 + 0.5 * c.p0 / (R * T);
        }
        for (std::size_t k = 0; k < f.size(); ++k) {
            EXPECT_NEAR(f.rhoz[k], rhoz, 1e-12);
            EXPECT_NEAR(f.rhox[k], 0.5 * rho0, 1e-12);
            EXPECT_NEAR(f.T[k], T, 1e-9);
            EXPECT_NEAR(f.rho[k], rho, 1e-12);
            EXPECT_NEAR(f.p[k], c.p0, 1e-9);
        }
    }
}

}  // namespace

namespace {

// What tol, itmax and prelax mean comes from one place; the sealed tol is floored.
TEST(PressureSettings, EachTreatmentSaysWhatItsValuesMean) {
    struct Row {
        int mode;
        double line98, tol;
        kb::PressureTreatment treatment;
        double tol_used;
        bool uses_prelax;
    } rows[] = {
        {0, 0, 1e-3, PressureTreatment::Standard, 1e-3, true},
        {2, 0, 0, PressureTreatment::Standard, 0, true},
        {0, 2, 1e-3, PressureTreatment::Standard, 1e-3, true},  // only 1 selects the sealed one
        {1, 1, 1e-9, PressureTreatment::Sealed, 1e-9, false},
        {0, 1, 0, PressureTreatment::Sealed, 1e-13, false},
        {0, 1, -5, PressureTreatment::Sealed, 1e-13, false},
        {3, 1, 1e-3, PressureTreatment::NoSolve, 0, false},
    };
    for (const Row& r : rows) {
        Case c;
        c.mode = r.mode;
        c.line98 = r.line98;
        c.tol = r.tol;
        c.itmax = 40;
        c.prelax = 1.6;
        const PressureSettings s = pressure_settings(c);
        SCOPED_TRACE("mode " + std::to_string(r.mode) + ", line 98 " + std::to_string(r.line98));
        EXPECT_EQ(s.treatment, r.treatment);
        EXPECT_EQ(s.tol, r.tol_used);
        EXPECT_EQ(s.uses_prelax, r.uses_prelax);
        EXPECT_EQ(s.itmax, r.treatment == PressureTreatment::NoSolve ? 0 : 40);
        EXPECT_EQ(sealed_projection(c), r.treatment == PressureTreatment::Sealed);
    }
}

// Stages fold into a step and steps into a case: the longest solve, the last residual, every
// miss counted, and a diverged (nan) residual stays the worst.
TEST(PressureReport, FoldsSolvesInOrder) {
    PressureReport step;
    step.add(PressureReport::solve(30, 2e-4, false));
    step.add(PressureReport::solve(50, 1e-6, true));
    step.add(PressureReport::solve(20, 5e-4, false));
    EXPECT_EQ(step.sweeps, 50);
    EXPECT_EQ(step.residual, 5e-4);
    EXPECT_FALSE(step.converged);
    EXPECT_EQ(step.misses, 2);
    EXPECT_EQ(step.worst, 5e-4);

    PressureReport run;
    run.add(step);
    run.add(PressureReport::solve(10, NAN, false));
    run.add(PressureReport::solve(10, 1.0, false));
    EXPECT_EQ(run.misses, 4);
    EXPECT_TRUE(std::isnan(run.worst));
    EXPECT_EQ(run.residual, 1.0);

    PressureReport clean;
    clean.add(PressureReport::solve(10, 1e-9, true));
    EXPECT_TRUE(clean.converged);
    EXPECT_EQ(clean.misses, 0);
    EXPECT_EQ(clean.worst, 0.0);
}

void count_call(void* n) { ++*static_cast<int*>(n); }

// Both treatments run the caller's hooks (the window is kept alive through them, never by the
// solver itself) and report what their solves did.
TEST(LowspeedStep, BothTreatmentsRunTheHooksAndReportTheirSolves) {
    for (double line98 : {0.0, 1.0}) {
        SCOPED_TRACE("line 98 " + std::to_string(line98));
        Case c = make_case(17, 1.0);
        c.periodic = 0;
        c.line98 = line98;
        c.itmax = 30;
        c.dt = 1e-3;
        c.visc = 1e-3;
        c.rho0 = 1;
        Fields f = make_fields(c);
        add_vortex(c, f, 0.1, 1);
        Sealed s;
        ASSERT_TRUE(line98 == 0 || sealed_allocate(s, c));
        int calls = 0;
        const PressureReport rep = lowspeed_step(c, f, s, PressureHooks{count_call, &calls});
        EXPECT_EQ(rep.residual, f.eps);
        if (line98 == 1) {
            EXPECT_EQ(calls, 3);  // once before each stage's multigrid solve
            EXPECT_GE(rep.sweeps, 1);
            EXPECT_LE(rep.sweeps, 30);
            EXPECT_EQ(rep.converged, rep.misses == 0);
        } else {
            // tol 1e-12 is out of reach in 30 sweeps: three blocks a stage, every stage missed
            EXPECT_EQ(calls, 9);
            EXPECT_EQ(rep.sweeps, 30);
            EXPECT_FALSE(rep.converged);
            EXPECT_EQ(rep.misses, 3);
        }
    }
}

}  // namespace

// Per-step cost of the history row and four probes against one low-speed step, 256 x 128.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "casefiles/probes.hpp"
#include "core/fields.hpp"
#include "solver/lowspeed_step.hpp"

namespace {

// Points sit on both ends of each side, so the spacing divides by one less than the count: 2.0 /
// 255 across and 1.0 / 127 up. Both benchmarks take this one case, so their times can be set
// against each other.
kb::Case bench_case() {
    kb::Case c;
    c.mode = 0;
    c.nx = 256;
    c.ny = 128;
    c.lx = 2.0;
    c.ly = 1.0;
    c.dx = c.lx / (c.nx - 1);
    c.dy = c.ly / (c.ny - 1);
    c.dt = 1e-3;
    c.nstages = 3;
    c.opset = 2;
    c.periodic = 3;
    c.prelax = 1.7;
    c.itmax = 200;  // the usual pressure budget of a step
    c.tol = 1e-12;
    c.visc = 1e-3;
    c.p0 = 1e5;
    return c;
}

kb::Fields bench_fields(const kb::Case& c) {
    kb::Fields f;
    kb::allocate_fields(f, c.nx, c.ny, 0, 1);
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * c.nx + i;
            const double x = i * c.dx, y = j * c.dy;
            f.rho[k] = 1.0;
            // With rho = 1 the momenta are the velocities, and this cellular flow has no
            // divergence: its x derivative, 2 pi cos cos, cancels the y derivative of the line
            // below.
            f.rhou[k] = std::sin(2 * M_PI * x) * std::cos(2 * M_PI * y);
            f.rhov[k] = -std::cos(2 * M_PI * x) * std::sin(2 * M_PI * y);
            f.p[k] = c.p0;
            f.T[k] = 300;
        }
    // A square obstacle, so the force sum runs too.
    for (int j = 50; j < 70; ++j)
        for (int i = 60; i < 80; ++i) f.bc_code[static_cast<std::size_t>(j) * c.nx + i] = kb::CELL_WALL;
    // All stored density levels start from the same uniform rho, so they agree before the first
    // step.
    f.rho_hist0 = f.rho_hist1 = f.rho_hist2 = f.rhs_rho = f.rho;
    return f;
}

void BM_LowspeedStep(benchmark::State& state) {
    const kb::Case c = bench_case();
    kb::Fields f = bench_fields(c);
    // Each pass advances the same f, so a timed step starts from the result of the one before it.
    for (auto _ : state) kb::lowspeed_step(c, f);
}
BENCHMARK(BM_LowspeedStep)->Unit(benchmark::kMillisecond);

// What a step adds: integrals, four probes and their formatted lines in the buffers; the
// buffers reach the file at output steps (flushed here every 100 rows).
void BM_HistoryAndProbesPerStep(benchmark::State& state) {
    const kb::Case c = bench_case();
    kb::Fields f = bench_fields(c);
    // The obstacle map and the stencils do not change from row to row, so they are built once,
    // outside the timed loop.
    std::vector<unsigned char> obstacle;
    kb::find_obstacles(f, obstacle);
    std::vector<kb::Stencil> stencils;
    for (const kb::ProbePoint p : {kb::ProbePoint{0.3, 0.2}, kb::ProbePoint{1.0, 0.5},
                                   kb::ProbePoint{1.5, 0.7}, kb::ProbePoint{1.9, 0.9}})
        stencils.push_back(kb::probe_stencil(p, c));
    kb::CsvLog history, probes;
    // Rows go to /dev/null, so no disk speed enters the timing. The 100 in both sizes matches the
    // flush interval below.
    history.open("/dev/null", "", false, 100 * 200, nullptr);
    probes.open("/dev/null", "", false, 100 * 600, nullptr);
    int step = 0;
    for (auto _ : state) {
        const kb::Integrals in = kb::domain_integrals(c, f, obstacle);
        // Nine values fill ten columns: the doubled comma after eps leaves one column empty.
        history.line("%d,%.10e,%.15e,%.15e,%.10e,%.10e,%.6e,,%.10e,%.10e\n", step, step * c.dt,
                     in.mass, in.kinetic, in.flux_left, in.flux_right, f.eps, in.force_x,
                     in.force_y);
        // One probe row is put together from several calls: step and time, six values for each of
        // the four stencils, then the newline, 26 columns in all.
        probes.line("%d,%.10e", step, step * c.dt);
        for (const kb::Stencil& s : stencils) {
            const kb::ProbeSample p = kb::sample_probe(c, f, s);
            probes.line(",%.12e,%.12e,%.12e,%.12e,%.12e,%.12e", p.u, p.v, p.p_rel, p.rho, p.T,
                        p.scalar);
        }
        probes.line("\n");
        // step goes up before the test, so the first flush comes after rows 0 to 99.
        if (++step % 100 == 0) {
            history.flush();
            probes.flush();
        }
    }
}
BENCHMARK(BM_HistoryAndProbesPerStep)->Unit(benchmark::kMillisecond);

}  // namespace

// The SOR sweep (per interior cell) and one whole low-speed step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/fields.hpp"
#include "solver/lowspeed_step.hpp"
#include "solver/pressure.hpp"

namespace {

// p carries over from one pass to the next; the sweep count is fixed, so each pass asks for the
// same number of sweeps.
void BM_sor_sweep(benchmark::State& state) {
    const int nx = static_cast<int>(state.range(0)), ny = static_cast<int>(state.range(1));
    const int periodic = static_cast<int>(state.range(2));
    const kb::Grid g{nx, ny, 1.0 / (nx - 1), 0.5 / (ny - 1)};
    std::vector<double> p(static_cast<std::size_t>(nx) * ny, 0.0), rhs(p.size());
    // A nonzero source makes the sweeps move p off its zero start.
    for (std::size_t k = 0; k < rhs.size(); ++k) rhs[k] = std::sin(0.37 * k);
    const int sweeps = 10;
    for (auto _ : state) {
        kb::sor_sweeps(p.data(), rhs.data(), g, periodic, 1.7, sweeps);
        // Makes the compiler assume p is read here, so the stores of the sweeps cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Border cells are left out: 256 x 128 gives 254 * 126 = 32004 cells, or 320040 per pass of
    // ten sweeps. The product is taken in double, so it cannot overflow an int.
    const double cells = static_cast<double>(state.iterations()) * sweeps * (nx - 2) * (ny - 2);
    state.SetItemsProcessed(static_cast<long long>(cells));
    // The rate alone would be cells per second; kInvert turns it into seconds per cell.
    state.counters["s_per_cell"] =
        benchmark::Counter(cells, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// (nx, ny, periodic)
BENCHMARK(BM_sor_sweep)->Args({256, 128, 0})->Args({512, 256, 0})->Args({512, 256, 3});

// Mode 0 on 512 x 256 with itmax 100 (ten blocks, tol 0 so none ends early); scheme 0 has
// one stage with second-order operators, scheme 1 three stages with fourth-order ones.
void BM_lowspeed_step(benchmark::State& state) {
    kb::Case c;
    c.mode = 0;
    c.nx = 512;
    c.ny = 256;
    c.lx = 2.0;
    c.ly = 1.0;
    c.dx = c.lx / (c.nx - 1);
    c.dy = c.ly / (c.ny - 1);
    const bool high = state.range(0) == 1;
    c.nstages = high ? 3 : 1;
    c.opset = high ? 2 : 1;
    c.dt = 1e-4;
    c.visc = 1e-3;
    c.prelax = 1.7;
    c.itmax = 100;
    c.tol = 0;
    c.wait = 0;
    c.p0 = 1e5;
    kb::Fields f;
    // The return has to follow the error, or the fills and the loops below would index arrays that
    // were not allocated.
    if (!kb::allocate_fields(f, c.nx, c.ny, 0, 0)) {
        state.SkipWithError("allocation failed");
        return;
    }
    std::fill(f.rho.begin(), f.rho.end(), 1.0);
    std::fill(f.p.begin(), f.p.end(), c.p0);
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * c.nx + i;
            // A unit stream in x with ripples of a tenth; at rho = 1 the momenta equal the
            // velocities.
            f.rhou[k] = 1.0 + 0.1 * std::sin(0.05 * i) * std::cos(0.07 * j);
            f.rhov[k] = 0.1 * std::cos(0.05 * i) * std::sin(0.07 * j);
        }
    f.rho_hist0 = f.rho_hist1 = f.rho_hist2 = f.rhs_rho = f.rho;
    for (auto _ : state) {
        kb::lowspeed_step(c, f);
        benchmark::ClobberMemory();
    }
    // Counts f.size() cells per step, whereas BM_sor_sweep counts interior cells times sweeps.
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(f.size()));
}
BENCHMARK(BM_lowspeed_step)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

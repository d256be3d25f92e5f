// Whole steps on a 512 x 256 grid on 1, 2, 4 and 8 threads: the two pressure treatments of
// the low-speed step and the two WENO flux splittings of the compressible one. Wall time,
// since the threads share the work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "bench_states.hpp"
#include "compressible/euler.hpp"
#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/parallel.hpp"
#include "solver/boundary.hpp"
#include "solver/lowspeed_step.hpp"
#include "solver/projection.hpp"

namespace {

using kbbench::kNx;
using kbbench::kNy;

// A channel: inflow on the left column and on the top and bottom rows (moving with the
// stream), open on the right, a square block a quarter of the way along.
void lowspeed_case(kb::Case& c, kb::Fields& f, bool sealed) {
    c.mode = 0;
    c.line98 = sealed ? 1 : 0;
    c.nx = kNx;
    c.ny = kNy;
    c.lx = 2.0;
    c.ly = 1.0;
    c.dx = c.lx / (c.nx - 1);
    c.dy = c.ly / (c.ny - 1);
    c.nstages = 3;
    c.opset = 2;
    c.scheme = 1;
    c.u1 = 1.0;
    c.visc = 1e-3;
    c.rho0 = c.rho1 = c.rho2 = 1.0;
    c.prelax = 1.7;
    c.itmax = sealed ? 30 : 100;
    c.tol = sealed ? 1e-6 : 0;
    c.p0 = 1e5;
    c.dt = 0.5 * c.dx;
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * c.nx + i;
            if (i == 0 || j == 0 || j == c.ny - 1) f.bc_code[k] = kb::CELL_INFLOW1;
            if (std::abs(i - c.nx / 4) <= 8 && std::abs(j - c.ny / 2) <= 8) f.bc_code[k] = kb::CELL_WALL;
            f.rhou[k] = 1.0;
            f.rhov[k] = 0.05 * std::sin(0.05 * i) * std::cos(0.07 * j);
        }
    std::fill(f.rho.begin(), f.rho.end(), 1.0);
    std::fill(f.p.begin(), f.p.end(), c.p0);
    f.obj_code = f.bc_code;
    f.rho_hist0 = f.rho_hist1 = f.rho_hist2 = f.rhs_rho = f.rho;
}

void BM_lowspeed_step_threads(benchmark::State& state) {
    const bool sealed = state.range(0) == 1;
    kb::set_threads(static_cast<int>(state.range(1)));
    kb::Case c;
    kb::Fields f;
    kb::Sealed s;
    if (!kb::allocate_fields(f, kNx, kNy, 0, 0)) {
        state.SkipWithError("allocation failed");
        return;
    }
    lowspeed_case(c, f, sealed);
    if (sealed && !kb::sealed_allocate(s, c)) {
        state.SkipWithError("allocation failed");
        return;
    }
    kb::apply_boundary_conditions(c, f, 0);
    // a few steps first, so the timed ones start from a developing flow and a warm start
    for (int n = 0; n < 3; ++n) {
        if (sealed) kb::lowspeed_step(c, f, s);
        else kb::lowspeed_step(c, f);
        kb::apply_boundary_conditions(c, f, 1);
    }
    for (auto _ : state) {
        if (sealed) kb::lowspeed_step(c, f, s);
        else kb::lowspeed_step(c, f);
        kb::apply_boundary_conditions(c, f, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(f.size()));
    kb::set_threads(0);
}
// Arguments: treatment (0 SOR, 1 sealed), threads.
BENCHMARK(BM_lowspeed_step_threads)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_compressible_step_threads(benchmark::State& state) {
    kb::set_threads(static_cast<int>(state.range(1)));
    const kb::Case c = kbbench::euler_case(static_cast<int>(state.range(0)));
    kb::Fields f;
    if (!kbbench::smooth_euler_state(c, f)) {
        state.SkipWithError("allocation failed");
        return;
    }
    for (auto _ : state) {
        kb::compressible_step(c, f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(f.size()));
    kb::set_threads(0);
}
// Arguments: operator set (3 Steger-Warming WENO, 4 Lax-Friedrichs WENO), threads.
BENCHMARK(BM_compressible_step_threads)
    ->ArgsProduct({{3, 4}, {1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

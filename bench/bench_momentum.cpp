// Throughput of the low-speed momentum and scalar right-hand sides on a 512 x 256 grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

#include "core/fields.hpp"
#include "solver/momentum.hpp"
#include "solver/scalar.hpp"

namespace {

// 512 x 256 with the operator set and periodic rule of the benchmark's arguments, and a
// smooth variable-density flow on it. False when the fields cannot be had.
bool low_speed_flow(const benchmark::State& state, kb::Case& c, kb::Fields& f) {
    c.nx = 512;
    c.ny = 256;
    c.dx = 1.0 / (c.nx - 1);
    c.dy = 0.5 / (c.ny - 1);
    c.opset = static_cast<int>(state.range(0));
    c.periodic = static_cast<int>(state.range(1));
    if (!kb::allocate_fields(f, c.nx, c.ny, 0, 0)) return false;
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * c.nx + i;
            f.rho[k] = 1.0 + 0.1 * std::sin(0.02 * i);
            f.rhou[k] = f.rho[k] * std::cos(0.03 * j);
            f.rhov[k] = f.rho[k] * 0.2 * std::sin(0.04 * i + 0.01 * j);
            f.rhoz[k] = f.rho[k] * (0.5 + 0.5 * std::sin(0.05 * i + 0.07 * j));
        }
    return true;
}

void BM_momentum_rhs(benchmark::State& state) {
    kb::Case c;
    c.visc = 1e-3;
    kb::Fields f;
    if (!low_speed_flow(state, c, f)) {
        state.SkipWithError("allocation failed");
        return;
    }
    for (auto _ : state) {
        kb::momentum_rhs(c, f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(f.size()));
}
// (opset, periodic): second and fourth order, bounded and periodic.
BENCHMARK(BM_momentum_rhs)->Args({1, 0})->Args({2, 0})->Args({1, 3})->Args({2, 3});

// Transport of a passive scalar (the mode 0 and mode 3 scalar) on the same flow.
void BM_scalar_rhs(benchmark::State& state) {
    kb::Case c;
    c.diff = 1e-3;
    kb::Fields f;
    if (!low_speed_flow(state, c, f)) {
        state.SkipWithError("allocation failed");
        return;
    }
    for (auto _ : state) {
        kb::scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, kb::ScalarKind::Passive);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(f.size()));
}
BENCHMARK(BM_scalar_rhs)->Args({1, 0})->Args({2, 0})->Args({1, 3})->Args({2, 3});

}  // namespace

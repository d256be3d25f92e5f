// One compressible step on a 512 x 256 grid, per derivative operator set (1 and 2 central,
// 3 Steger-Warming WENO, 4 Lax-Friedrichs WENO).
#include <benchmark/benchmark.h>

#include "bench_states.hpp"
#include "compressible/euler.hpp"

namespace {

void BM_CompressibleStep(benchmark::State& state) {
    kb::Case c = kbbench::euler_case(static_cast<int>(state.range(0)));
    c.gy = -9.8;
    kb::Fields f;
    if (!kbbench::smooth_euler_state(c, f)) {
        state.SkipWithError("allocation failed");
        return;
    }
    for (auto _ : state) {
        kb::compressible_step(c, f);
        benchmark::DoNotOptimize(f.rho.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(f.size()));
}

BENCHMARK(BM_CompressibleStep)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace

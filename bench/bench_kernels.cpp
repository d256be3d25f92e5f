// The Steger-Warming WENO pass of the Euler right-hand sides, a hot kernel the step
// benchmarks only show inside a whole step; 512 x 256.
#include <benchmark/benchmark.h>

#include "bench_states.hpp"
#include "compressible/euler.hpp"
#include "compressible/weno.hpp"

namespace {

// The four Euler right-hand sides in one pass per direction (opset 3), on a smooth state.
void BM_weno_sw_rhs(benchmark::State& state) {
    const kb::Case c = kbbench::euler_case(3);
    kb::Fields f;
    if (!kbbench::smooth_euler_state(c, f)) {
        state.SkipWithError("allocation failed");
        return;
    }
    kb::euler_primitives(c, f);
    for (auto _ : state) {
        kb::weno_sw_rhs(c, f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(f.size()));
}
BENCHMARK(BM_weno_sw_rhs);

}  // namespace

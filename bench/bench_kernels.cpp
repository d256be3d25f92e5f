// The Steger-Warming WENO pass of the Euler right-hand sides, a hot kernel the step
// benchmarks only show inside a whole step; 512 x 256.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

#include "compressible/euler.hpp"
#include "compressible/weno.hpp"
#include "core/fields.hpp"

namespace {

constexpr int kNx = 512, kNy = 256;

kb::Case grid_case() {
    kb::Case c;
    c.nx = kNx;
    c.ny = kNy;
    c.lx = 1.0;
    c.ly = 0.5;
    c.dx = c.lx / (kNx - 1);
    c.dy = c.ly / (kNy - 1);
    return c;
}

// The four Euler right-hand sides in one pass per direction (opset 3), on a smooth state.
void BM_weno_sw_rhs(benchmark::State& state) {
    kb::Case c = grid_case();
    c.mode = 3;
    c.opset = 3;
    c.gamma = 1.4;
    c.R = 287.14;
    c.p0 = 1e5;
    kb::Fields f;
    if (!kb::allocate_fields(f, kNx, kNy, 0, 0)) {
        state.SkipWithError("allocation failed");
        return;
    }
    for (int j = 0; j < kNy; ++j)
        for (int i = 0; i < kNx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * kNx + i;
            const double x = i * c.dx, y = j * c.dy;
            const double rho = 1.2 + 0.1 * std::sin(6.0 * x) * std::cos(9.0 * y);
            const double u = 30.0, v = 5.0 * std::sin(4.0 * x);
            f.rho[k] = rho;
            f.rhou[k] = rho * u;
            f.rhov[k] = rho * v;
            f.rhox[k] = c.p0 / (c.gamma - 1.0) + 0.5 * rho * (u * u + v * v);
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

// One compressible step on a 512 x 256 grid, per derivative operator set (1 and 2 central,
// 3 Steger-Warming WENO, 4 Lax-Friedrichs WENO).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

#include "compressible/euler.hpp"
#include "core/fields.hpp"

namespace {

void BM_CompressibleStep(benchmark::State& state) {
    const int nx = 512, ny = 256;
    kb::Case c;
    c.mode = 3;
    c.nx = nx;
    c.ny = ny;
    c.lx = 1.0;
    c.ly = 0.5;
    c.dx = c.lx / (nx - 1);
    c.dy = c.ly / (ny - 1);
    c.opset = static_cast<int>(state.range(0));
    c.nstages = 2;
    c.scalar_on = 1;
    c.gamma = 1.4;
    c.R = 287.14;
    c.p0 = 1e5;
    c.gy = -9.8;
    c.rho_ref = 1.2;
    // A small step keeps the smooth state smooth over many repetitions.
    c.dt = 0.05 * c.dx / 400.0;
    kb::Fields f;
    if (!kb::allocate_fields(f, nx, ny, 0, 0)) {
        state.SkipWithError("allocation failed");
        return;
    }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * nx + i;
            const double x = i * c.dx, y = j * c.dy;
            const double rho = 1.2 + 0.1 * std::sin(6.0 * x) * std::cos(9.0 * y);
            const double u = 30.0, v = 5.0 * std::sin(4.0 * x);
            f.rho[k] = rho;
            f.rhou[k] = rho * u;
            f.rhov[k] = rho * v;
            f.p[k] = c.p0;
            f.rhox[k] = c.p0 / (c.gamma - 1.0) + 0.5 * rho * (u * u + v * v);
            f.rhoz[k] = rho * (x < 0.5 ? 1.0 : 0.0);
            f.T[k] = c.p0 / (c.R * rho);
        }
    for (auto _ : state) {
        kb::compressible_step(c, f);
        benchmark::DoNotOptimize(f.rho.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(nx) * ny);
}

BENCHMARK(BM_CompressibleStep)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace

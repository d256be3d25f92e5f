// One per-step boundary call on a 512 x 256 grid walled on all four edges, per mode.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "solver/boundary.hpp"
#include "core/fields.hpp"

namespace {

// The arrays get one uniform state, a wall code on the outer cells and a square object inside.
// Everything before the loop is untimed setup. The calls then run on the same arrays without a
// reset, so each starts from what the last one left.
void BM_BoundaryConditions(benchmark::State& state) {
    const int nx = 512, ny = 256;
    kb::Case c;
    c.mode = static_cast<int>(state.range(0));
    c.nx = nx;
    c.ny = ny;
    // 512 points leave 511 gaps, so the spacing is 1/511 across a unit length.
    c.dx = 1.0 / (nx - 1);
    c.dy = 0.5 / (ny - 1);
    c.dt = 1e-4;
    c.p0 = 101325;
    c.uobj = 1.0;
    c.objwrap = 1;
    kb::Fields f;
    if (!kb::allocate_fields(f, nx, ny, 0, 0)) {
        state.SkipWithError("allocation failed");
        return;
    }
    for (std::size_t k = 0; k < f.size(); ++k) {
        f.rho[k] = 1.2;
        f.rhou[k] = 1.2;
        f.p[k] = c.p0;
        f.rhoz[k] = 0.6;
        f.rhox[k] = 1.2;
        f.T[k] = 300;
    }
    for (int i = 0; i < nx; ++i) {
        // Cells are stored row by row at i + j * nx; the corners are written twice with the same
        // code.
        f.bc_code[static_cast<std::size_t>(i)] = kb::CELL_WALL;
        f.bc_code[static_cast<std::size_t>(i + (ny - 1) * nx)] = kb::CELL_WALL;
    }
    for (int j = 0; j < ny; ++j) {
        f.bc_code[static_cast<std::size_t>(j * nx)] = kb::CELL_WALL;
        f.bc_code[static_cast<std::size_t>(nx - 1 + j * nx)] = kb::CELL_WALL;
    }
    for (int j = 100; j < 140; ++j)
        for (int i = 100; i < 140; ++i) f.obj_code[static_cast<std::size_t>(i + j * nx)] = kb::CELL_OBJECT;
    for (auto _ : state) {
        kb::apply_boundary_conditions(c, f, true);
        benchmark::DoNotOptimize(f.rho.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BoundaryConditions)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

// The sealed pressure solve from zero to a relative residual of 1e-8, beside the cost of
// SOR sweeps on the same grid. Cost per cell should stay flat as the grid grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "bench/channel.hpp"
#include "core/parallel.hpp"
#include "solver/multigrid.hpp"
#include "solver/pressure.hpp"

namespace {

// Times each pass of `body` by wall clock (after `prepare`, untimed) and keeps the fastest
// as the counter `fastest_s`. On a shared machine the neighbours' memory traffic slows a
// large solve by up to a half at random; it can only add time, so the fastest pass is the
// code's own cost and the mean is the neighbours' as well. (Pausing the benchmark's timer
// costs more than a small solve.)
template <class Prepare, class Body>
void time_each(benchmark::State& state, Prepare&& prepare, Body&& body) {
    double fastest = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        prepare();
        benchmark::ClobberMemory();
        const auto t0 = std::chrono::steady_clock::now();
        body();
        benchmark::ClobberMemory();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        fastest = std::min(fastest, s);
    }
    state.counters["fastest_s"] = fastest;
}

// Arguments: nx, ny, threads (0: one per core). Closed: the channel's open edge a wall, so
// the box floats and the solve keeps its mean at zero.
void multigrid_solve(benchmark::State& state, bool closed) {
    const int nx = static_cast<int>(state.range(0)), ny = static_cast<int>(state.range(1));
    const int threads =
        kb::set_threads(state.range(2) > 0 ? static_cast<int>(state.range(2)) : kb::core_count());
    const auto role = kb::bench_channel_roles(nx, ny, closed);
    kb::Multigrid mg;
    if (!kb::multigrid_allocate(mg, nx, ny, false, false)) {
        state.SkipWithError("allocation failed");
        return;
    }
    kb::multigrid_set_operator(mg, role.data(), 2.0 / (nx - 1), 1.0 / (ny - 1));
    const std::vector<double> b = kb::bench_channel_source(nx, ny);
    std::vector<double> x(role.size());
    kb::MgReport rep;
    // Each solve starts from zero: clearing the caller's array is no part of it.
    time_each(
        state, [&] { std::fill(x.begin(), x.end(), 0.0); },
        [&] { rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-8, 200); });
    const double cells = static_cast<double>(nx) * ny;
    state.counters["cycles"] = rep.cycles;
    state.counters["residual"] = rep.residual;
    state.counters["ns_per_cell"] = benchmark::Counter(
        cells * 1e-9 * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["threads"] = threads;
    kb::set_threads(0);
}
void BM_multigrid_solve(benchmark::State& state) { multigrid_solve(state, false); }
void BM_multigrid_solve_closed(benchmark::State& state) { multigrid_solve(state, true); }
// This machine's speed also drifts by a half over minutes, which one short run per grid would
// read as cost growing or falling with the grid: the table's benchmarks run several times
// (the table script has them taken in random order) and it keeps the fastest pass of all.
constexpr int kTableRuns = 5;

// The grids of the benchmark table; with `threads`, each on one thread and on every core (0).
void table_grids(benchmark::internal::Benchmark* b, bool threads) {
    for (const auto& [nx, ny] : {std::pair{128, 64}, {256, 128}, {512, 256}, {1024, 512}}) {
        if (threads) {
            b->Args({nx, ny, 1});
            b->Args({nx, ny, 0});
        } else {
            b->Args({nx, ny});
        }
    }
    b->Repetitions(kTableRuns);
}

// The SOR sweep below is serial at any thread count; the solve is timed on one thread (like
// for like) and on every core (what a run does), by wall time.
BENCHMARK(BM_multigrid_solve)
    ->Apply([](benchmark::internal::Benchmark* b) { table_grids(b, true); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_multigrid_solve_closed)
    ->Apply([](benchmark::internal::Benchmark* b) { table_grids(b, true); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A large closed box beside the open one, on one thread and eight: a floating box must
// scale as the open one does.
void large_grids(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 8}) b->Args({2048, 1024, threads});
}
BENCHMARK(BM_multigrid_solve)->Apply(large_grids)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_multigrid_solve_closed)
    ->Apply(large_grids)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Building the operator of every level and the coarsest level's inverse, as a moving object
// does whenever it covers other cells (by wall time; threads 0: one per core).
void BM_multigrid_set_operator(benchmark::State& state) {
    const int nx = static_cast<int>(state.range(0)), ny = static_cast<int>(state.range(1));
    kb::set_threads(state.range(2) > 0 ? static_cast<int>(state.range(2)) : kb::core_count());
    const auto role = kb::bench_channel_roles(nx, ny);
    kb::Multigrid mg;
    if (!kb::multigrid_allocate(mg, nx, ny, false, false)) {
        state.SkipWithError("allocation failed");
        return;
    }
    time_each(
        state, [] {},
        [&] { kb::multigrid_set_operator(mg, role.data(), 2.0 / (nx - 1), 1.0 / (ny - 1)); });
    kb::set_threads(0);
}
BENCHMARK(BM_multigrid_set_operator)
    ->Apply([](benchmark::internal::Benchmark* b) { table_grids(b, true); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Twenty SOR sweeps of the same grid, the yardstick of the solve above.
void BM_sor_20_sweeps(benchmark::State& state) {
    const int nx = static_cast<int>(state.range(0)), ny = static_cast<int>(state.range(1));
    const kb::Grid g{nx, ny, 2.0 / (nx - 1), 1.0 / (ny - 1)};
    std::vector<double> p(static_cast<std::size_t>(nx) * ny, 0.0), rhs(p.size());
    for (std::size_t k = 0; k < rhs.size(); ++k) rhs[k] = std::sin(0.37 * k);
    time_each(state, [] {}, [&] { kb::sor_sweeps(p.data(), rhs.data(), g, 0, 1.7, 20); });
}
BENCHMARK(BM_sor_20_sweeps)
    ->Apply([](benchmark::internal::Benchmark* b) { table_grids(b, false); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

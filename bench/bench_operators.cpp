// Throughput of the difference operators, the filter and the stage update on a 512 x 256 grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "solver/integrate.hpp"
#include "solver/operators.hpp"

namespace {

// One smooth field on this grid is the input of all the benchmarks here. The four derivatives
// share a driver that takes the operator as a function pointer, while the filters and the stage
// update have loops of their own. Building the field and the work arrays stays outside the timed
// loops.
constexpr int kNx = 512, kNy = 256;

// Spacings divide by the number of gaps, not points: 1/511 in x and 0.5/255 in y.
kb::Grid grid() { return kb::Grid{kNx, kNy, 1.0 / (kNx - 1), 0.5 / (kNy - 1)}; }

std::vector<double> smooth_field() {
    std::vector<double> q(static_cast<std::size_t>(kNx) * kNy);
    for (int j = 0; j < kNy; ++j)
        for (int i = 0; i < kNx; ++i)
            q[static_cast<std::size_t>(j) * kNx + i] = std::sin(0.03 * i) * std::cos(0.05 * j);
    return q;
}

using Op = void (*)(const double*, double*, const kb::Grid&, int);

// The input is const and the output goes to a separate array, so every iteration does the same
// work on the same numbers.
void run_operator(benchmark::State& state, Op op) {
    const kb::Grid g = grid();
    const std::vector<double> q = smooth_field();
    std::vector<double> d(q.size());
    const int periodic = static_cast<int>(state.range(0));
    for (auto _ : state) {
        op(q.data(), d.data(), g, periodic);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(q.size()));
}

void BM_ddx(benchmark::State& s) { run_operator(s, kb::ddx); }
void BM_ddy(benchmark::State& s) { run_operator(s, kb::ddy); }
void BM_ddx4(benchmark::State& s) { run_operator(s, kb::ddx4); }
void BM_ddy4(benchmark::State& s) { run_operator(s, kb::ddy4); }
// 0 is a bounded grid and 3 a periodic one, as in the momentum benchmarks.
BENCHMARK(BM_ddx)->Arg(0)->Arg(3);
BENCHMARK(BM_ddy)->Arg(0)->Arg(3);
BENCHMARK(BM_ddx4)->Arg(0)->Arg(3);
BENCHMARK(BM_ddy4)->Arg(0)->Arg(3);

void BM_filter_field(benchmark::State& state) {
    const kb::Grid g = grid();
    // q is not refilled between iterations, so a pass starts from whatever the previous one left
    // in it.
    std::vector<double> q = smooth_field(), w1(q.size()), w2(q.size());
    const int periodic = static_cast<int>(state.range(0));
    for (auto _ : state) {
        kb::filter_field(q.data(), 0.2, g, periodic, w1.data(), w2.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(q.size()));
}
BENCHMARK(BM_filter_field)->Arg(0)->Arg(3);

void BM_filter_field_walls(benchmark::State& state) {
    const kb::Grid g = grid();
    std::vector<double> q = smooth_field(), w1(q.size()), w2(q.size()), bc(q.size(), 0.0);
    // Rows 64 to 127 and columns 128 to 255 make 8192 wall cells, a sixteenth of the grid.
    for (int j = kNy / 4; j < kNy / 2; ++j)  // a block of wall in the middle
        for (int i = kNx / 4; i < kNx / 2; ++i) bc[static_cast<std::size_t>(j) * kNx + i] = 10;
    for (auto _ : state) {
        kb::filter_field_walls(q.data(), 0.2, g, 0, bc.data(), w1.data(), w2.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(q.size()));
}
BENCHMARK(BM_filter_field_walls);

// A whole step of the given stage count on one field.
void BM_rk_stage(benchmark::State& state) {
    const int nstages = static_cast<int>(state.range(0));
    // R stays fixed, so only the update is timed and no right-hand side is computed; S starts at
    // zero and is handed from stage to stage.
    std::vector<double> q = smooth_field(), S(q.size()), R = smooth_field();
    for (auto _ : state) {
        // Stages count from 1: with three of them, one iteration calls s = 1, 2 and 3 in turn.
        for (int s = 1; s <= nstages; ++s)
            kb::rk_stage(s, nstages, 1e-6, q.data(), S.data(), R.data(), q.size());
        benchmark::ClobberMemory();
    }
    // Multiplying by the stage count makes the rate one per cell and stage, so the three variants
    // can be compared.
    state.SetItemsProcessed(state.iterations() * nstages * static_cast<long long>(q.size()));
}
BENCHMARK(BM_rk_stage)->Arg(1)->Arg(2)->Arg(3);

}  // namespace

// Steps per second of every example case, loaded as a headless run loads it, on one thread
// and on one thread per core. A case that reaches its nend starts again from its start
// state (outside the clock), so every timed step is one the case really takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/case_run.hpp"
#include "core/parallel.hpp"
#include "platform/kit.hpp"
#include "solver/health.hpp"

namespace {

namespace fs = std::filesystem;

bool kit_ready() {
    static const bool ready = [] {
        kb::kit_use_headless(true);
        return kb::kit_init() == 0;
    }();
    return ready;
}

bool load(const fs::path& folder, kb::QuietCase& q, std::string* why) {
    const kb::Issues found =
        kb::load_case_quietly(folder.string(), folder.filename().string(), q);
    if (!found.blocked()) return true;
    for (const kb::Issue& i : found.list)
        if (i.blocking) *why = i.line1;
    return false;
}

void BM_case(benchmark::State& state, const fs::path& folder) {
    std::string why;
    if (!kit_ready()) {
        state.SkipWithError("the headless kit did not start");
        return;
    }
    kb::QuietCase q;
    if (!load(folder, q, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const int threads = kb::set_threads(static_cast<int>(state.range(0)));
    int step = q.c.nstart;
    for (auto _ : state) {
        if (step >= q.c.nend) {
            state.PauseTiming();
            load(folder, q, &why);
            step = q.c.nstart;
            state.ResumeTiming();
        }
        ++step;
        kb::advance_step(q.c, q.f, q.sealed, step);
        benchmark::ClobberMemory();
    }
    kb::set_threads(0);
    if (kb::find_non_finite(q.c, q.f).field) {
        state.SkipWithError("the fields went non-finite");
        return;
    }
    const double cells = static_cast<double>(q.c.nx) * q.c.ny;
    state.SetItemsProcessed(state.iterations());
    state.counters["threads"] = threads;
    state.counters["cells"] = cells;
    state.counters["mode"] = q.c.mode;
    state.counters["ns_per_cell_step"] = benchmark::Counter(
        cells * 1e-9 * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One benchmark per example folder, registered before main runs.
const int registered = [] {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(KB_SOURCE_DIR) / "examples", ec))
        if (fs::exists(e.path() / "grid.txt")) folders.push_back(e.path());
    std::sort(folders.begin(), folders.end());
    const int cores = kb::core_count();
    for (const fs::path& folder : folders) {
        auto* b = benchmark::RegisterBenchmark(("BM_case/" + folder.filename().string()).c_str(),
                                               BM_case, folder);
        b->ArgName("threads")->Arg(1);
        if (cores > 1) b->Arg(cores);
        b->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    return static_cast<int>(folders.size());
}();

}  // namespace

// Writing the seven dump files of a 512 x 256 case.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/run_state.hpp"
#include "casefiles/dumps.hpp"
#include "core/fields.hpp"

namespace {

void BM_SaveDumps(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path old = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "kbbench-XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    fs::create_directory(dir / "dump");
    fs::current_path(dir);

    kb::Case c;
    c.nx = 512;
    c.ny = 256;
    c.p0 = 101325;
    kb::Fields f;
    kb::allocate_fields(f, c.nx, c.ny, 1000, 1);
    for (std::size_t k = 0; k < f.size(); ++k) f.p[k] = c.p0 + 0.001 * double(k);
    // The same step every time: each write replaces the previous files.
    for (auto _ : state) benchmark::DoNotOptimize(kb::save_dumps(c, f, 0));
    state.SetBytesProcessed(state.iterations() * 7 * 8 * int64_t(f.size()));

    fs::current_path(old);
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveDumps)->Unit(benchmark::kMillisecond);

}  // namespace

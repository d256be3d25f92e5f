// One revision's pressure solve, built into the comparison program under its own namespace
// (the build renames `kb`) and entry point (AB_ENTRY). A call times one solve from zero of
// bench_multigrid's channel; the grid is set up on the first call for its size.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/channel.hpp"
#include "core/parallel.hpp"
#include "solver/multigrid.hpp"

namespace {

struct Case {
    int nx = 0, ny = 0, closed = -1;
    kb::Multigrid mg;
    std::vector<double> b, x;
};

}  // namespace

// Milliseconds of one solve on `threads` threads (of the closed box where `closed`); `bits`
// gets a hash of the answer's bits and `cycles` the iterations taken. A negative time: the solver could not be set up.
extern "C" double AB_ENTRY(int nx, int ny, int threads, int closed, std::uint64_t* bits,
                           int* cycles) {
    static Case c;
    if (c.nx != nx || c.ny != ny || c.closed != closed) {
        c = Case{};
        const auto role = kb::bench_channel_roles(nx, ny, closed != 0);
        if (!kb::multigrid_allocate(c.mg, nx, ny, false, false)) return -1;
        kb::multigrid_set_operator(c.mg, role.data(), 2.0 / (nx - 1), 1.0 / (ny - 1));
        c.b = kb::bench_channel_source(nx, ny);
        c.x.resize(role.size());
        c.nx = nx;
        c.ny = ny;
        c.closed = closed;
    }
    kb::set_threads(threads);
    const auto t0 = std::chrono::steady_clock::now();
    std::fill(c.x.begin(), c.x.end(), 0.0);
    const kb::MgReport rep = kb::multigrid_solve(c.mg, c.x.data(), c.b.data(), 1e-8, 200);
    const auto t1 = std::chrono::steady_clock::now();
    kb::set_threads(0);
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the answer's bytes
    for (double v : c.x) {
        unsigned char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        for (unsigned char byte : bytes) h = (h ^ byte) * 1099511628211ull;
    }
    *bits = h;
    *cycles = rep.cycles;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

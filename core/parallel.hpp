// Row-parallel loops on a small pool of our own threads (core/parallel.cpp is the one
// backend). A loop splits [lo, hi) into a fixed set of chunks that depend only on the range
// and the thread count; whichever thread is free takes the next one, the calling thread
// too. A kernel whose rows (or cells) are independent therefore gives the same bits on any
// number of threads, and a thread that finds no core only delays the chunk it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>


// Hot row kernels are compiled for the wider vector units too and picked at load time. The
// build keeps floating-point contraction off (CMakeLists.txt), so every copy gives the
// same bits as the baseline one: IEEE division and square root round the same at any width.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(KB_NO_CLONES)
#define KB_CLONES 1
#define KB_WIDE __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define KB_WIDE
#endif

namespace kb {

// Below this much work (cells touched) a loop stays on the calling thread: waking the
// others costs a few microseconds, more than a small grid's pass.
inline constexpr std::size_t kParallelWork = 16384;

// Scratch of the calling thread, starting on a 64-byte boundary (a wide load of an aligned
// run never straddles two cache lines). It grows with the first call on a larger grid, then
// stays; the kernels share it, as none holds it across another's call.
template <class T = double>
inline T* thread_scratch(std::size_t count) {
    static_assert(64 % sizeof(T) == 0);
    thread_local std::vector<T> buf;
    const std::size_t extra = 64 / sizeof(T);
    if (buf.size() < count + extra) buf.resize(count + extra);
    const auto at = reinterpret_cast<std::uintptr_t>(buf.data());
    return buf.data() + ((64 - at % 64) % 64) / sizeof(T);
}

// Threads the loops use from now on; n <= 0 means the default (see default_threads).
// Returns the count set.
int set_threads(int n);
int thread_count();
// Cores this process may run on: its CPU affinity, capped by a cgroup's CPU quota.
int core_count();
// OMP_NUM_THREADS where it is set, else core_count(), capped by SLURM_CPUS_PER_TASK.
int default_threads();
// Whether the count in use was asked for (set_threads(n > 0), OMP_NUM_THREADS) rather than
// the default, which the driver may step down on a busy machine.
bool threads_chosen();
// The count for the loops from now on, leaving the default in charge (threads_chosen() is
// unchanged): the driver's step down on a busy machine and back.
int set_threads_for_now(int n);

namespace detail {
using RangeFn = void (*)(void* ctx, long long begin, long long end);
// Runs first over every chunk of [lo, hi), then (when `second` is set) second over the
// same chunks once all of the first are done. Serial when nested or the pool is in use.
void run_chunks(long long lo, long long hi, std::size_t work, RangeFn first, void* first_ctx,
                RangeFn second, void* second_ctx);

template <class Int, class Fn>
void call_range(void* ctx, long long b, long long e) {
    (*static_cast<Fn*>(ctx))(static_cast<Int>(b), static_cast<Int>(e));
}
}  // namespace detail

// fn(begin, end) over chunks of [lo, hi), shared among the threads, when `work` is worth it.
template <class Int, class Fn>
inline void parallel_for(Int lo, Int hi, std::size_t work, Fn&& fn) {
    if (work >= kParallelWork && hi - lo > 1 && thread_count() > 1) {
        using F = std::remove_reference_t<Fn>;
        detail::run_chunks(static_cast<long long>(lo), static_cast<long long>(hi), work,
                           &detail::call_range<Int, F>,
                           const_cast<void*>(static_cast<const void*>(&fn)), nullptr, nullptr);
        return;
    }
    fn(lo, hi);
}

// Element-wise: fn(begin, end) over blocks of the n cells.
template <class Fn>
inline void parallel_cells(std::size_t n, Fn&& fn) {
    parallel_for(std::size_t{0}, n, n, fn);
}

// Rows of an nx-wide grid: fn(j0, j1).
template <class Fn>
inline void parallel_rows(int nx, int ny, Fn&& fn) {
    const std::size_t work = nx > 0 && ny > 0 ? static_cast<std::size_t>(nx) * ny : 0;
    parallel_for(0, ny, work, fn);
}

// The work measure of a loop as light as a multigrid sweep (about a nanosecond a cell) over
// `cells`: such a loop repays the team's start and waits only with some thousands of cells
// per thread (on 15 threads a 192 x 96 pressure solve took 0.64 ms against 0.41 on one),
// so below that it counts as no work and stays on the calling thread.
inline constexpr std::size_t kLightCellsPerThread = 4096;
inline std::size_t light_work(std::size_t cells) {
    return cells >= static_cast<std::size_t>(thread_count()) * kLightCellsPerThread ? cells : 0;
}

// Rows in two phases with every thread between them: first(j0, j1) on each chunk, then,
// once all are done, second(j0, j1) on the same chunks. `work` as for parallel_for.
template <class First, class Second>
inline void parallel_blocks_two_phase(int ny, std::size_t work, First&& first,
                                      Second&& second) {
    if (work >= kParallelWork && ny > 1 && thread_count() > 1) {
        using F = std::remove_reference_t<First>;
        using S = std::remove_reference_t<Second>;
        detail::run_chunks(0, ny, work, &detail::call_range<int, F>,
                           const_cast<void*>(static_cast<const void*>(&first)),
                           &detail::call_range<int, S>,
                           const_cast<void*>(static_cast<const void*>(&second)));
        return;
    }
    first(0, ny);
    second(0, ny);
}

// The same over the rows of an nx-wide grid.
template <class First, class Second>
inline void parallel_rows_two_phase(int nx, int ny, First&& first, Second&& second) {
    const std::size_t work = nx > 0 && ny > 0 ? static_cast<std::size_t>(nx) * ny : 0;
    parallel_blocks_two_phase(ny, work, first, second);
}

}  // namespace kb

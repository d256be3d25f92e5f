// Row-parallel loops: OpenMP threads when the compiler provides them, the calling thread
// otherwise. A loop hands each thread one contiguous block of [lo, hi), so a kernel whose
// rows (or cells) are independent gives the same bits on any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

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

// Threads the loops use from now on; n <= 0 means the default (OMP_NUM_THREADS, else one
// per core). Returns the count set.
int set_threads(int n);
int thread_count();
int core_count();

// fn(begin, end) over blocks of [lo, hi), one per thread, when `work` is worth it.
template <class Int, class Fn>
inline void parallel_for(Int lo, Int hi, [[maybe_unused]] std::size_t work, Fn&& fn) {
#ifdef _OPENMP
    const int t = thread_count();
    if (t > 1 && work >= kParallelWork && hi - lo > 1 && !omp_in_parallel()) {
#pragma omp parallel num_threads(t)
        {
            const long long n = static_cast<long long>(hi - lo);
            const long long id = omp_get_thread_num(), nt = omp_get_num_threads();
            const Int b = lo + static_cast<Int>(n * id / nt);
            const Int e = lo + static_cast<Int>(n * (id + 1) / nt);
            if (b < e) fn(b, e);
        }
        return;
    }
#endif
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

// Rows in two phases with every thread between them: first(j0, j1) on each thread's block,
// then, once all are done, second(j0, j1) on the same blocks. Every thread takes part even
// with an empty block, so the wait cannot strand one. `work` as for parallel_for.
template <class First, class Second>
inline void parallel_blocks_two_phase(int ny, [[maybe_unused]] std::size_t work, First&& first,
                                      Second&& second) {
#ifdef _OPENMP
    const int t = thread_count();
    if (t > 1 && work >= kParallelWork && ny > 1 && !omp_in_parallel()) {
#pragma omp parallel num_threads(t)
        {
            const long long id = omp_get_thread_num(), nt = omp_get_num_threads();
            const int b = static_cast<int>(ny * id / nt), e = static_cast<int>(ny * (id + 1) / nt);
            if (b < e) first(b, e);
#pragma omp barrier
            if (b < e) second(b, e);
        }
        return;
    }
#endif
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

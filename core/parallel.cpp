#include "core/parallel.hpp"

#include <atomic>
#include <thread>

namespace kb {

namespace {
std::atomic<int> g_threads{0};
}

int core_count() {
#ifdef _OPENMP
    const int n = omp_get_num_procs();
#else
    const int n = static_cast<int>(std::thread::hardware_concurrency());
#endif
    return n > 0 ? n : 1;
}

// The default follows OMP_NUM_THREADS where it is set, else one thread per core.
int default_threads() {
#ifdef _OPENMP
    const int n = omp_get_max_threads();
    return n > 0 ? n : 1;
#else
    return core_count();
#endif
}

int set_threads(int n) {
    const int t = n > 0 ? n : default_threads();
    g_threads.store(t, std::memory_order_relaxed);
    return t;
}

int thread_count() {
    const int t = g_threads.load(std::memory_order_relaxed);
    return t > 0 ? t : default_threads();
}

}  // namespace kb

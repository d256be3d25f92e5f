// The loops' one backend: a pool of std::threads fed from a single atomic ticket.
//
// The ticket packs the job's epoch, the next unit to hand out and the number of units. A
// thread claims a unit by a compare-and-swap on the whole word, so a thread that wakes late
// (its job long done, the next one being written) can never claim a unit of a job whose
// description it did not read. The caller takes units too and waits only for the units
// claimed, never for a particular thread: a worker without a core costs nothing unless it
// holds a chunk. Waiting threads spin for a short while, then sleep on a futex.
#include "core/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/thread_limits.hpp"

#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#endif

namespace kb {

namespace {

using detail::RangeFn;

// One chunk per thread, claimed by whichever thread comes first: a worker that has no core
// (or wakes late) leaves its chunk to the others. Finer chunks balanced no better here and
// cost more: the row sweeps rebuild a few halo rows at every chunk's edges, and two threads
// on four chunks each ran the WENO step 20 to 40 % slower than on one each.
constexpr long long kChunksPerThread = 1;
// How long a waiting thread spins before it sleeps. A worker waits for the next loop: the
// gaps between a step's loops are mostly shorter, and a sleeping worker costs the caller a
// futex call and comes late (50 us cost the two-thread steps a third of their speed-up).
// The caller, and a thread at the two-phase barrier, wait for chunks that are running.
constexpr std::chrono::nanoseconds kWorkerSpin{1'000'000};
constexpr std::chrono::nanoseconds kJoinSpin{200'000};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until ready() holds or the spin time is up; true when it holds.
template <class Ready>
bool spin_until(std::chrono::nanoseconds spin, Ready&& ready) {
    const auto until = std::chrono::steady_clock::now() + spin;
    for (int n = 1;; ++n) {
        if (ready()) return true;
        cpu_relax();
        if (n % 64 == 0 && std::chrono::steady_clock::now() >= until) return ready();
    }
}

// Sleeps while `word` holds `old` (it may return early); wakes every sleeper on `word`.
// The futex directly: the waits are hot and their spinning is done above.
#ifdef __linux__
static_assert(sizeof(std::atomic<int>) == sizeof(int));
void sleep_while(std::atomic<int>& word, int old) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, old, nullptr, nullptr, 0);
}
void wake_all(std::atomic<int>& word) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}
#else
void sleep_while(std::atomic<int>& word, int old) { word.wait(old); }
void wake_all(std::atomic<int>& word) { word.notify_all(); }
#endif

thread_local bool t_in_loop = false;

struct Pool {
    // epoch (32 bits) | next unit (16) | units (16)
    std::atomic<std::uint64_t> ticket{0};
    std::uint32_t epoch = 0;  // the caller's copy
    std::atomic<int> wake{0};
    std::atomic<int> sleepers{0};
    std::atomic<int> done{0}, done_first{0};
    std::atomic<int> caller_sleeps{0}, first_sleepers{0};
    // The job. Atomics, as a late thread may read them while the caller writes the next job;
    // its claim then fails and it reads them again.
    std::atomic<RangeFn> first{nullptr}, second{nullptr};
    std::atomic<void*> first_ctx{nullptr}, second_ctx{nullptr};
    std::atomic<long long> lo{0}, n{0};
    std::atomic<int> chunks{0};
    // Workers with a smaller id take part; the others sleep on this word until it grows,
    // so that a smaller count leaves no spinning thread behind.
    std::atomic<int> helpers{0};

    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    std::mutex grow;
    std::vector<std::thread> workers;
    std::atomic<int> started{0};

    void ensure_workers(int count) {
        if (started.load(std::memory_order_acquire) >= count) return;
        const std::lock_guard<std::mutex> lock(grow);
        while (static_cast<int>(workers.size()) < count) {
            try {
                const int id = static_cast<int>(workers.size());
                workers.emplace_back([this, id] { work(id); });
                started.store(id + 1, std::memory_order_release);
            } catch (...) {
                return;  // fewer helpers; the caller does their share
            }
        }
    }

    static long long chunk_edge(long long lo, long long n, int chunks, int k) {
        return lo + n * k / chunks;
    }

    void run_unit(int unit, int units) {
        const int c = chunks.load(std::memory_order_relaxed);
        const long long l = lo.load(std::memory_order_relaxed);
        const long long m = n.load(std::memory_order_relaxed);
        if (unit < c) {
            first.load(std::memory_order_relaxed)(first_ctx.load(std::memory_order_relaxed),
                                                  chunk_edge(l, m, c, unit),
                                                  chunk_edge(l, m, c, unit + 1));
            if (units > c && done_first.fetch_add(1) + 1 == c && first_sleepers.load() > 0)
                wake_all(done_first);
        } else {
            // The second phase reads rows the first wrote in other chunks.
            auto all_first = [&] { return done_first.load(std::memory_order_acquire) == c; };
            if (!spin_until(kJoinSpin, all_first)) {
                first_sleepers.fetch_add(1);
                for (int d; (d = done_first.load()) != c;) sleep_while(done_first, d);
                first_sleepers.fetch_sub(1);
            }
            const int k = unit - c;
            second.load(std::memory_order_relaxed)(second_ctx.load(std::memory_order_relaxed),
                                                   chunk_edge(l, m, c, k),
                                                   chunk_edge(l, m, c, k + 1));
        }
        if (done.fetch_add(1) + 1 == units && caller_sleeps.load() > 0) wake_all(done);
    }

    // Claims and runs units of the current job until none is left.
    void take_units() {
        std::uint64_t t = ticket.load(std::memory_order_acquire);
        for (;;) {
            const int next = static_cast<int>((t >> 16) & 0xffff);
            const int units = static_cast<int>(t & 0xffff);
            if (next >= units) return;
            if (!ticket.compare_exchange_weak(t, t + 0x10000, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
                continue;
            run_unit(next, units);
            t = ticket.load(std::memory_order_acquire);
        }
    }

    void work(int id) {
        t_in_loop = true;  // a loop inside a chunk runs on its thread
        int seen = wake.load();
        for (;;) {
            for (int h; (h = helpers.load()) <= id;) sleep_while(helpers, h);
            auto woken = [&] { return wake.load(std::memory_order_acquire) != seen; };
            if (!spin_until(kWorkerSpin, woken)) {
                sleepers.fetch_add(1);
                while (wake.load() == seen) sleep_while(wake, seen);
                sleepers.fetch_sub(1);
            }
            seen = wake.load(std::memory_order_acquire);
            take_units();
        }
    }

    void run(long long l, long long m, RangeFn f, void* fc, RangeFn s,
             void* sc, int threads) {
        ensure_workers(threads - 1);
        const long long c = std::min({threads * kChunksPerThread, m, 0x7fffLL});
        const int units = static_cast<int>(s ? 2 * c : c);
        first.store(f, std::memory_order_relaxed);
        first_ctx.store(fc, std::memory_order_relaxed);
        second.store(s, std::memory_order_relaxed);
        second_ctx.store(sc, std::memory_order_relaxed);
        lo.store(l, std::memory_order_relaxed);
        n.store(m, std::memory_order_relaxed);
        chunks.store(static_cast<int>(c), std::memory_order_relaxed);
        if (helpers.load(std::memory_order_relaxed) != threads - 1) {
            helpers.store(threads - 1);
            wake_all(helpers);
        }
        done.store(0, std::memory_order_relaxed);
        done_first.store(0, std::memory_order_relaxed);
        ++epoch;
        ticket.store(static_cast<std::uint64_t>(epoch) << 32 | static_cast<std::uint64_t>(units),
                     std::memory_order_release);
        wake.fetch_add(1);
        if (sleepers.load() > 0) wake_all(wake);

        take_units();
        auto finished = [&] { return done.load(std::memory_order_acquire) == units; };
        if (!spin_until(kJoinSpin, finished)) {
            caller_sleeps.fetch_add(1);
            for (int d; (d = done.load()) != units;) sleep_while(done, d);
            caller_sleeps.fetch_sub(1);
        }
        (void)done.load(std::memory_order_acquire);
    }
};

// Never destroyed: a loop in another static's destructor still finds it, and the workers,
// asleep or spinning, end with the process.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

std::atomic<int> g_threads{0};
std::atomic<bool> g_chosen{false};

}  // namespace

namespace detail {

void run_chunks(long long lo, long long hi, std::size_t, RangeFn first, void* first_ctx,
                RangeFn second, void* second_ctx) {
    const int threads = thread_count();
    Pool& p = pool();
    // Nested, or another thread's loop in progress: this one runs where it is.
    if (threads <= 1 || t_in_loop || p.busy.test_and_set(std::memory_order_acquire)) {
        first(first_ctx, lo, hi);
        if (second) second(second_ctx, lo, hi);
        return;
    }
    t_in_loop = true;
    p.run(lo, hi - lo, first, first_ctx, second, second_ctx, threads);
    t_in_loop = false;
    p.busy.clear(std::memory_order_release);
}

}  // namespace detail

static const ThreadLimits& limits() {
    static const ThreadLimits l = read_thread_limits();
    return l;
}

int core_count() { return usable_cores(limits()); }

int default_threads() { return threads_from_limits(limits()); }

bool threads_chosen() {
    return g_chosen.load(std::memory_order_relaxed) || limits().omp_threads > 0;
}

int set_threads(int n) {
    const int t = n > 0 ? n : default_threads();
    g_chosen.store(n > 0, std::memory_order_relaxed);
    g_threads.store(t, std::memory_order_relaxed);
    if (t > 1) pool().ensure_workers(t - 1);
    return t;
}

int set_threads_for_now(int n) {
    const int t = std::max(n, 1);
    g_threads.store(t, std::memory_order_relaxed);
    if (t > 1) pool().ensure_workers(t - 1);
    return t;
}

int thread_count() {
    const int t = g_threads.load(std::memory_order_relaxed);
    return t > 0 ? t : default_threads();
}

}  // namespace kb

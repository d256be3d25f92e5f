// The loops' chunks cover the range exactly once, the second phase sees every row of the
// first, and results do not depend on the thread count, however the counts change.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "core/parallel.hpp"

namespace kb {
namespace {

struct ThreadsReset {
    ~ThreadsReset() { set_threads(0); }
};

// Rows of a grid wide enough to be split among threads.
constexpr int kWide = 8192;

TEST(ParallelLoops, EveryRowOnceForEveryThreadCountAndLength) {
    ThreadsReset reset;
    for (int threads : {1, 2, 3, 7, 8, 15, 40}) {
        set_threads(threads);
        for (int ny : {2, 3, 5, 17, 64, 1000}) {
            std::vector<std::atomic<int>> hits(static_cast<std::size_t>(ny));
            parallel_rows(kWide, ny, [&](int j0, int j1) {
                ASSERT_LT(j0, j1);
                for (int j = j0; j < j1; ++j) hits[static_cast<std::size_t>(j)]++;
            });
            for (int j = 0; j < ny; ++j)
                ASSERT_EQ(hits[static_cast<std::size_t>(j)].load(), 1)
                    << threads << " threads, " << ny << " rows, row " << j;
        }
    }
}

TEST(ParallelLoops, SecondPhaseSeesTheWholeFirstOnTheSameChunks) {
    ThreadsReset reset;
    for (int threads : {1, 2, 3, 8, 15}) {
        set_threads(threads);
        for (int ny : {2, 3, 31, 500}) {
            std::vector<int> a(static_cast<std::size_t>(ny), 0), b(a);
            std::vector<std::pair<int, int>> firsts, seconds;
            std::atomic_flag lock = ATOMIC_FLAG_INIT;
            auto note = [&](std::vector<std::pair<int, int>>& to, int j0, int j1) {
                while (lock.test_and_set()) {
                }
                to.emplace_back(j0, j1);
                lock.clear();
            };
            parallel_blocks_two_phase(
                ny, std::size_t{1} << 20,
                [&](int j0, int j1) {
                    note(firsts, j0, j1);
                    for (int j = j0; j < j1; ++j) a[static_cast<std::size_t>(j)] = j + 1;
                },
                [&](int j0, int j1) {
                    note(seconds, j0, j1);
                    // reads the rows beside the chunk, written by other chunks
                    for (int j = j0; j < j1; ++j) {
                        const int below = j > 0 ? a[static_cast<std::size_t>(j) - 1] : 0;
                        const int above = j + 1 < ny ? a[static_cast<std::size_t>(j) + 1] : 0;
                        b[static_cast<std::size_t>(j)] = below + above;
                    }
                });
            for (int j = 0; j < ny; ++j) {
                const int want = (j > 0 ? j : 0) + (j + 1 < ny ? j + 2 : 0);
                ASSERT_EQ(b[static_cast<std::size_t>(j)], want) << threads << " threads, row " << j;
            }
            std::sort(firsts.begin(), firsts.end());
            std::sort(seconds.begin(), seconds.end());
            EXPECT_EQ(firsts, seconds) << threads << " threads, " << ny << " rows";
        }
    }
}

// Many short loops back to back with the count changing under them, as the driver's step
// down does, and loops nested in loops: nothing is lost, nothing hangs.
TEST(ParallelLoops, ShortLoopsCountChangesAndNestingStayExact) {
    ThreadsReset reset;
    const int ny = 97;
    std::vector<long long> row(static_cast<std::size_t>(ny));
    for (int round = 0; round < 3000; ++round) {
        set_threads_for_now(1 + round % 9);
        parallel_rows(kWide, ny, [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j) {
                long long inner = 0;
                parallel_for(0, 4, kParallelWork, [&](int i0, int i1) {
                    for (int i = i0; i < i1; ++i) inner += i;
                });
                row[static_cast<std::size_t>(j)] = j * 10 + inner;
            }
        });
        for (int j = 0; j < ny; ++j) ASSERT_EQ(row[static_cast<std::size_t>(j)], j * 10 + 6);
    }
}

// Loops started from two threads at once: one gets the pool, the other runs where it is.
TEST(ParallelLoops, TwoCallersAtOnceBothComplete) {
    ThreadsReset reset;
    set_threads(4);
    auto work = [](long long* total) {
        for (int round = 0; round < 500; ++round) {
            std::vector<long long> part(64, 0);
            parallel_rows(kWide, 64, [&](int j0, int j1) {
                for (int j = j0; j < j1; ++j) part[static_cast<std::size_t>(j)] = j;
            });
            *total += std::accumulate(part.begin(), part.end(), 0LL);
        }
    };
    long long a = 0, b = 0;
    std::thread other(work, &b);
    work(&a);
    other.join();
    EXPECT_EQ(a, 500LL * 2016);
    EXPECT_EQ(b, 500LL * 2016);
}

TEST(ParallelLoops, ChosenCountIsKeptApartFromTheDefault) {
    ThreadsReset reset;
    set_threads(0);
    const bool env_chosen = threads_chosen();
    set_threads(3);
    EXPECT_TRUE(threads_chosen());
    EXPECT_EQ(thread_count(), 3);
    set_threads(0);
    set_threads_for_now(2);
    EXPECT_EQ(thread_count(), 2);
    EXPECT_EQ(threads_chosen(), env_chosen);
}

}  // namespace
}  // namespace kb

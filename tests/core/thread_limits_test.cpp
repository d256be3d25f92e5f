// The default thread count from what the system and the environment allow.
#include <gtest/gtest.h>

#include "core/thread_limits.hpp"

namespace kb {
namespace {

// The quota is the first number over the second, so 150000 over 100000 gives 1.5 CPUs. Zero stands
// for no limit, and "max", empty or malformed text, a missing period, a negative quota and a zero
// period all give it.
TEST(ThreadLimits, CpuMaxQuota) {
    const struct {
        const char* text;
        double cpus;
    } cases[] = {
        {"max 100000\n", 0},    {"200000 100000\n", 2}, {"150000 100000", 1.5},
        {"50000 100000\n", 0.5}, {"", 0},               {"garbage", 0},
        {"100000", 0},           {"-1 100000", 0},      {"100000 0", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(cpu_max_quota(c.text), c.cpus) << c.text;
}

// Zero means no usable count. A comma ends the number, so "4,2" gives 4, but other trailing
// characters or a leading space reject the whole value; huge counts are capped at 1024.
TEST(ThreadLimits, EnvironmentCounts) {
    const struct {
        const char* value;
        int count;
    } cases[] = {
        {nullptr, 0}, {"", 0},    {"4", 4},     {"4,2", 4},      {"0", 0},
        {"-3", 0},    {"x", 0},   {"3x", 0},    {"99999999", 1024}, {" 4", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(env_count(c.value), c.count) << (c.value ? c.value : "(unset)");
}

// Only the "0::" entry counts, even when another hierarchy's line precedes it. A path that is
// relative or climbs through ".." comes back empty.
TEST(ThreadLimits, CgroupPathIsTakenOnlyWhenSafe) {
    EXPECT_EQ(cgroup_v2_path("0::/user.slice/job-7\n"), "/user.slice/job-7");
    EXPECT_EQ(cgroup_v2_path("12:cpu,cpuacct:/docker/ab\n0::/\n"), "/");
    EXPECT_EQ(cgroup_v2_path("12:cpu,cpuacct:/docker/ab\n"), "");
    EXPECT_EQ(cgroup_v2_path("0::/a/../../etc\n"), "");
    EXPECT_EQ(cgroup_v2_path("0::relative\n"), "");
}

// Cores are the smaller of affinity and the quota rounded up, at least 1. The OpenMP count
// replaces that even when larger (32 on 4 cores), while the Slurm count can only lower it.
TEST(ThreadLimits, DefaultCount) {
    const struct {
        ThreadLimits l;
        int cores, threads;
    } cases[] = {
        {{15, 0, 0, 0}, 15, 15},
        {{15, 2.0, 0, 0}, 2, 2},    // container quota
        {{15, 2.5, 0, 0}, 3, 3},    // a part of a CPU still counts
        {{15, 0.2, 0, 0}, 1, 1},
        {{4, 8, 0, 0}, 4, 4},       // affinity tighter than the quota
        {{15, 0, 6, 0}, 15, 6},     // OMP_NUM_THREADS is the user's choice
        {{4, 0, 32, 0}, 4, 32},
        {{15, 0, 0, 4}, 15, 4},     // Slurm task
        {{2, 0, 0, 4}, 2, 2},
        {{0, 0, 0, 0}, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usable_cores(c.l), c.cores) << c.l.affinity << " " << c.l.quota;
        EXPECT_EQ(threads_from_limits(c.l), c.threads)
            << c.l.affinity << " " << c.l.quota << " " << c.l.omp_threads << " " << c.l.slurm_cpus;
    }
}

TEST(ThreadLimits, ReadFromThisProcess) {
    const ThreadLimits l = read_thread_limits();
    // Real values vary by machine, so only lower bounds are checked.
    EXPECT_GE(l.affinity, 1);
    EXPECT_GE(l.quota, 0);
}

}  // namespace
}  // namespace kb

/*
 * Turns text from /proc, /sys and the environment into a default thread count. read_thread_limits
 * gathers the raw values and passes them through the parsers into a ThreadLimits;
 * threads_from_limits then decides from that struct alone, without touching the system. A quota or
 * count that is absent or unreadable ends up as 0, which the deciding step takes as no limit.
 */
#include "core/thread_limits.hpp"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace kb {

namespace {

constexpr int kMaxThreads = 1024;

// A whole decimal number at the front of s (digits only); -1 if there is none.
long long leading_number(std::string_view s, std::size_t* used) {
    long long v = 0;
    std::size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Stops long before v * 10 could overflow. *used is not written on this path, so callers
        // check the result before they look at it.
        if (v > 1'000'000'000'000LL) return -1;
    }
    *used = i;
    return i == 0 ? -1 : v;
}

std::string read_small_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    // Files under /proc report a size of 0, so a fixed block is read and then cut to the bytes
    // that arrived.
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

double cpu_max_quota(std::string_view text) {
    std::size_t used = 0;
    const long long quota = leading_number(text, &used);
    // "max 100000" has no leading digits and gives 0, no limit; "150000 100000" gives 1.5.
    if (quota <= 0 || used >= text.size() || text[used] != ' ') return 0;
    text.remove_prefix(used + 1);
    const long long period = leading_number(text, &used);
    if (period <= 0) return 0;
    return static_cast<double>(quota) / static_cast<double>(period);
}

int env_count(const char* value) {
    if (!value) return 0;
    const std::string_view s(value);
    std::size_t used = 0;
    const long long n = leading_number(s, &used);
    if (n < 1 || (used < s.size() && s[used] != ',')) return 0;
    return static_cast<int>(std::min<long long>(n, kMaxThreads));
}

std::string_view cgroup_v2_path(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // The v2 entry has hierarchy number 0 and an empty controller list; v1 lines are passed
        // over.
        if (line.substr(0, 3) != "0::") continue;
        line.remove_prefix(3);
        if (line.empty() || line[0] != '/' || line.find("..") != std::string_view::npos)
            return {};
        // The view points into the caller's text, which must outlive it.
        return line;
    }
    return {};
}

int usable_cores(const ThreadLimits& l) {
    int n = std::clamp(l.affinity, 1, kMaxThreads);
    // A quota of 1.5 allows 2 threads, and 0.5 still allows 1.
    if (l.quota > 0) n = std::min(n, std::max(1, static_cast<int>(std::ceil(l.quota))));
    return n;
}

int threads_from_limits(const ThreadLimits& l) {
    if (l.omp_threads > 0) return l.omp_threads;
    const int cores = usable_cores(l);
    return l.slurm_cpus > 0 ? std::min(l.slurm_cpus, cores) : cores;
}

ThreadLimits read_thread_limits() {
    ThreadLimits l;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) l.affinity = CPU_COUNT(&set);
    else l.affinity = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    // The tightest cpu.max from the process's cgroup up to the root of the hierarchy.
    const std::string proc = read_small_file("/proc/self/cgroup");
    std::string dir = "/sys/fs/cgroup" + std::string(cgroup_v2_path(proc));
    for (;;) {
        const double q = cpu_max_quota(read_small_file(dir + "/cpu.max"));
        // A parent's quota also binds the groups below it, so the smallest one found wins.
        if (q > 0 && (l.quota == 0 || q < l.quota)) l.quota = q;
        if (dir == "/sys/fs/cgroup") break;
        dir.erase(dir.rfind('/'));
        if (dir.size() < 14) break;
    }
    // cgroup v1, as a container sees its own.
    std::size_t used = 0;
    const std::string q1 = read_small_file("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    const std::string p1 = read_small_file("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    // An unlimited v1 quota reads "-1"; the minus sign is no digit, so it fails the test below.
    const long long quota = leading_number(q1, &used), period = leading_number(p1, &used);
    if (quota > 0 && period > 0) {
        const double q = static_cast<double>(quota) / static_cast<double>(period);
        if (l.quota == 0 || q < l.quota) l.quota = q;
    }

    l.omp_threads = env_count(std::getenv("OMP_NUM_THREADS"));
    l.slurm_cpus = env_count(std::getenv("SLURM_CPUS_PER_TASK"));
    return l;
}

}  // namespace kb

// How many threads this process should use by default: what the system allows it (CPU
// affinity, a cgroup's CPU quota) and what its environment asks for.
#pragma once

#include <string_view>

namespace kb {

struct ThreadLimits {
    int affinity = 1;     // CPUs in the process's affinity mask
    double quota = 0;     // a cgroup's CPU quota in CPUs, 0 for none
    int omp_threads = 0;  // OMP_NUM_THREADS, 0 when unset or not a count
    int slurm_cpus = 0;   // SLURM_CPUS_PER_TASK, likewise
};

// A cgroup v2 `cpu.max` text ("max 100000", "150000 100000"): CPUs allowed, 0 for no limit.
double cpu_max_quota(std::string_view text);
// A positive count from an environment value ("4", "4,2" as OpenMP nests it); 0 otherwise.
int env_count(const char* value);
// The cgroup v2 path of this process from /proc/self/cgroup's text, "" if none (or unsafe).
std::string_view cgroup_v2_path(std::string_view proc_self_cgroup);

// Affinity, capped by the quota rounded up; at least 1.
int usable_cores(const ThreadLimits& l);
// OMP_NUM_THREADS if given, else the usable cores, capped by the Slurm task's CPUs.
int threads_from_limits(const ThreadLimits& l);

// Reads the process's limits from the system and the environment.
ThreadLimits read_thread_limits();

}  // namespace kb

// What the machine allows, as yardsticks for the kernels (scripts/bench-table.py):
//  - memory bandwidth by a triad a[i] = b[i] + s*c[i], bytes counted as the three streams
//    the loop names (b and c read, a written); a write-allocating cache also reads a before
//    writing it, so the bus moves 4/3 of that, reported beside it;
//  - an in-place stream a[i] += s*b[i], the ceiling of kernels that update an array they
//    read (no write-allocate: the line written is the one just read);
//  - the latency of one fused multiply-add on a dependent chain, and of one link of a
//    multiply then an add (the Gauss-Seidel sweep's chain, as the build does not fuse).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>

#include "core/parallel.hpp"

namespace {

struct Arrays {
    std::unique_ptr<double[]> a, b, c;
};

// First touch inside the same thread blocks as the triad, so each thread's pages sit on
// its own memory node.
Arrays make_arrays(std::size_t n) {
    Arrays x{std::make_unique<double[]>(n), std::make_unique<double[]>(n),
             std::make_unique<double[]>(n)};
    double *a = x.a.get(), *b = x.b.get(), *c = x.c.get();
    kb::parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            a[k] = 0.0;
            b[k] = 1.0 + 1e-9 * static_cast<double>(k);
            c[k] = 2.0;
        }
    });
    return x;
}

// Built for the same vector widths as the kernels (KB_WIDE), so the in-cache figure is a
// ceiling for them and not a measure of narrower loads.
KB_WIDE void triad(double* __restrict a, const double* __restrict b, const double* __restrict c,
           double s, std::size_t k0, std::size_t k1) {
    for (std::size_t k = k0; k < k1; ++k) a[k] = b[k] + s * c[k];
}

// Args: (doubles per array, threads). 2^25 doubles is 256 MiB an array, far beyond any
// last-level cache; 2^17 is one 512 x 256 field, the kernels' working size.
void BM_triad(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const int threads = kb::set_threads(static_cast<int>(state.range(1)));
    Arrays x = make_arrays(n);
    double *a = x.a.get(), *b = x.b.get(), *c = x.c.get();
    double s = 0.5;
    benchmark::DoNotOptimize(s);
    for (auto _ : state) {
        kb::parallel_cells(n, [&](std::size_t k0, std::size_t k1) { triad(a, b, c, s, k0, k1); });
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
    }
    kb::set_threads(0);
    const double streams = 3.0 * sizeof(double) * static_cast<double>(n);
    state.SetBytesProcessed(static_cast<long long>(streams * static_cast<double>(state.iterations())));
    state.counters["bytes_per_second_write_allocate"] = benchmark::Counter(
        4.0 / 3.0 * streams * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["array_bytes"] = static_cast<double>(n * sizeof(double));
    state.counters["threads"] = threads;
}
void triad_sizes(benchmark::internal::Benchmark* b) {
    const int cores = kb::core_count();
    for (const long n : {1L << 25, 1L << 17}) {
        b->Args({n, 1});
        if (cores > 1) b->Args({n, cores});
    }
}
BENCHMARK(BM_triad)
    ->Apply(triad_sizes)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

KB_WIDE void update_in_place(double* __restrict a, const double* __restrict b, double s,
                             std::size_t k0, std::size_t k1) {
    for (std::size_t k = k0; k < k1; ++k) a[k] += s * b[k];
}

// Args as for the triad; bytes counted the same way (a read, b read, a written).
void BM_stream_in_place(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const int threads = kb::set_threads(static_cast<int>(state.range(1)));
    Arrays x = make_arrays(n);
    double *a = x.a.get(), *b = x.b.get();
    // (a fixed point of sorts: tiny steps that neither overflow nor go subnormal)
    double s = 1e-12;
    benchmark::DoNotOptimize(s);
    for (auto _ : state) {
        kb::parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
            update_in_place(a, b, s, k0, k1);
        });
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
    }
    kb::set_threads(0);
    const double streams = 3.0 * sizeof(double) * static_cast<double>(n);
    state.SetBytesProcessed(static_cast<long long>(streams * static_cast<double>(state.iterations())));
    state.counters["array_bytes"] = static_cast<double>(n * sizeof(double));
    state.counters["threads"] = threads;
}
BENCHMARK(BM_stream_in_place)
    ->Apply(triad_sizes)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

constexpr long kChain = 1 << 20;

// One dependent chain: each fma needs the previous result, so nothing can overlap, unroll
// into independent lanes or vectorise. The empty asm keeps x in a register at every link,
// which stops the compiler from folding links together.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("fma"))) double fma_chain(double x, double a, double b, long n) {
    for (long k = 0; k < n; ++k) {
        x = __builtin_fma(x, a, b);
        __asm__ volatile("" : "+x"(x));
    }
    return x;
}
bool have_fma() { return __builtin_cpu_supports("fma"); }
#else
double fma_chain(double x, double a, double b, long n) {
    for (long k = 0; k < n; ++k) x = __builtin_fma(x, a, b);
    return x;
}
bool have_fma() { return true; }
#endif

void BM_fma_latency(benchmark::State& state) {
    if (!have_fma()) {
        state.SkipWithError("no fused multiply-add on this processor");
        return;
    }
    // x -> a x + b settles at b / (1 - a): no overflow, no subnormals, whatever the count.
    double x = 1.0, a = 0.999999, b = 1e-6;
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    for (auto _ : state) {
        x = fma_chain(x, a, b, kChain);
        benchmark::DoNotOptimize(x);
    }
    const double fmas = static_cast<double>(state.iterations()) * kChain;
    state.counters["ns_per_fma"] = benchmark::Counter(
        fmas * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_fma_latency)->Unit(benchmark::kMicrosecond);

// One link x -> x a + b as two rounded operations, each waiting for the one before.
inline void keep_in_register(double& x) {
#if defined(__x86_64__) && defined(__GNUC__)
    __asm__ volatile("" : "+x"(x));
#else
    benchmark::DoNotOptimize(x);
#endif
}
double mul_add_chain(double x, double a, double b, long n) {
    for (long k = 0; k < n; ++k) {
        x = x * a;
        keep_in_register(x);
        x = x + b;
        keep_in_register(x);
    }
    return x;
}

void BM_mul_add_link(benchmark::State& state) {
    double x = 1.0, a = 0.999999, b = 1e-6;
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    for (auto _ : state) {
        x = mul_add_chain(x, a, b, kChain);
        benchmark::DoNotOptimize(x);
    }
    const double links = static_cast<double>(state.iterations()) * kChain;
    state.counters["ns_per_link"] = benchmark::Counter(
        links * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_mul_add_link)->Unit(benchmark::kMicrosecond);

}  // namespace

// Times the pressure solve of two revisions turn by turn in one process: this machine's
// speed drifts by a fifth over minutes, which two runs one after the other cannot tell from
// a change in the code, but which falls on both alike here.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern "C" double ab_solve_a(int nx, int ny, int threads, std::uint64_t* bits, int* cycles);
extern "C" double ab_solve_b(int nx, int ny, int threads, std::uint64_t* bits, int* cycles);

namespace {

bool parse(const char* s, int lo, int hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int nx = 512, ny = 256, reps = 100;
    if (argc != 1 && argc != 4) {
        std::fprintf(stderr, "usage: %s [NX NY REPS]\n", argv[0]);
        return 2;
    }
    if (argc == 4 && (!parse(argv[1], 2, 8192, nx) || !parse(argv[2], 2, 8192, ny) ||
                      !parse(argv[3], 1, 100000, reps))) {
        std::fprintf(stderr, "bench-ab: NX and NY must be 2 to 8192, REPS 1 to 100000\n");
        return 2;
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bool same = true, first = true;
    std::uint64_t bits = 0;  // the answer's, which every solve must give
    std::printf("%d x %d, %d solves each, A and B taking turns (ms)\n", nx, ny, reps);
    std::printf("threads |  A fastest    mean |  B fastest    mean | B/A fastest  mean | cycles A B\n");
    for (int threads : {1, cores}) {
        double fa = 1e300, fb = 1e300, sa = 0, sb = 0;
        int ca = 0, cb = 0;
        for (int r = -1; r < reps; ++r) {  // (the first turn warms up, untimed)
            std::uint64_t ha = 0, hb = 0;
            const double a = ab_solve_a(nx, ny, threads, &ha, &ca);
            const double b = ab_solve_b(nx, ny, threads, &hb, &cb);
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "bench-ab: no memory for a %d x %d solve\n", nx, ny);
                return 1;
            }
            if (first) bits = ha;
            first = false;
            same = same && ha == bits && hb == bits;
            if (r < 0) continue;
            fa = std::min(fa, a);
            fb = std::min(fb, b);
            sa += a;
            sb += b;
        }
        std::printf("%7d | %10.3f %7.3f | %10.3f %7.3f | %11.3f %5.3f | %6d %d\n", threads, fa,
                    sa / reps, fb, sb / reps, fb / fa, sb / sa, ca, cb);
        if (cores == 1) break;
    }
    std::printf("answers: %s\n", same ? "the same bits from A and B on every thread count"
                                       : "not the same bits from A and B on every thread count");
    return 0;
}

// Times the pressure solve of two revisions turn by turn in one process: this machine's
// speed drifts by a fifth over minutes, which two runs one after the other cannot tell from
// a change in the code, but which falls on both alike here.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

// Both entry points come from one source built twice. Each returns the milliseconds of one solve,
// or a negative time when its solver cannot be set up, and keeps its grid for later calls of the
// same size.
extern "C" double ab_solve_a(int nx, int ny, int threads, int closed, std::uint64_t* bits,
                             int* cycles);
extern "C" double ab_solve_b(int nx, int ny, int threads, int closed, std::uint64_t* bits,
                             int* cycles);

namespace {

// Takes only a whole decimal number within lo to hi, and leaves out as it was otherwise: "12x"
// stops short of the terminator, an empty argument leaves end at s, and a number too large for
// long saturates and fails the range.
bool parse(const char* s, int lo, int hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int nx = 512, ny = 256, reps = 100, closed = 0;
    const bool box = argc == 5 && std::strcmp(argv[4], "closed") == 0;
    if (argc != 1 && argc != 4 && !box && !(argc == 5 && std::strcmp(argv[4], "open") == 0)) {
        std::fprintf(stderr, "usage: %s [NX NY REPS [open|closed]]\n", argv[0]);
        return 2;
    }
    closed = box ? 1 : 0;
    if (argc >= 4 && (!parse(argv[1], 2, 8192, nx) || !parse(argv[2], 2, 8192, ny) ||
                      !parse(argv[3], 1, 100000, reps))) {
        std::fprintf(stderr, "bench-ab: NX and NY must be 2 to 8192, REPS 1 to 100000\n");
        return 2;
    }
    // hardware_concurrency() may return 0 when the count is unknown; that is taken as one core.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bool same_a = true, same_b = true, first = true;
    std::uint64_t bits_a = 0, bits_b = 0;  // each revision's answer, on every thread count
    std::printf("%d x %d, %s, %d solves each, A and B taking turns (ms)\n", nx, ny,
                closed ? "closed box" : "open edge", reps);
    std::printf("threads |  A fastest    mean |  B fastest    mean | B/A fastest  mean | cycles A B\n");
    // 16 cores give runs on 1, 8 and 16 threads, 8 cores give 1 and 8, and a single core just 1.
    std::vector<int> counts{1};
    if (cores > 8) counts.push_back(8);
    if (cores > 1) counts.push_back(cores);
    for (int threads : counts) {
        double fa = 1e300, fb = 1e300, sa = 0, sb = 0;
        int ca = 0, cb = 0;
        for (int r = -1; r < reps; ++r) {  // (the first turn warms up, untimed)
            std::uint64_t ha = 0, hb = 0;
            const double a = ab_solve_a(nx, ny, threads, closed, &ha, &ca);
            const double b = ab_solve_b(nx, ny, threads, closed, &hb, &cb);
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "bench-ab: no memory for a %d x %d solve\n", nx, ny);
                return 1;
            }
            // The reference hashes come from the very first turn, on one thread, and are not taken
            // again for the later counts, so an answer that changes with the thread count shows up
            // as well as one that changes between turns.
            if (first) {
                bits_a = ha;
                bits_b = hb;
            }
            first = false;
            same_a = same_a && ha == bits_a;
            same_b = same_b && hb == bits_b;
            // The warm-up turn has had its answer checked by now; leaving it out of the sums keeps
            // sa / reps a true mean.
            if (r < 0) continue;
            fa = std::min(fa, a);
            fb = std::min(fb, b);
            sa += a;
            sb += b;
        }
        // Ratios below 1 mean B is faster: 4 ms for A and 3 ms for B print 0.750. The cycles are
        // those of the last turn.
        std::printf("%7d | %10.3f %7.3f | %10.3f %7.3f | %11.3f %5.3f | %6d %d\n", threads, fa,
                    sa / reps, fb, sb / reps, fb / fa, sb / sa, ca, cb);
    }
    if (same_a && same_b && bits_a == bits_b)
        std::printf("answers: the same bits from A and B on every thread count\n");
    else
        std::printf("answers: A %s, B %s on every thread count; A and B %s\n",
                    same_a ? "the same bits" : "NOT the same bits",
                    same_b ? "the same bits" : "NOT the same bits",
                    bits_a == bits_b ? "agree" : "differ");
    // Differing answers are reported in the text alone; the status is still 0.
    return 0;
}

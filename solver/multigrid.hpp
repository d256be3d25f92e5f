// Pressure Poisson solve over a cell mask: multigrid V-cycles (cell-centred, bilinear
// transfers, single precision) correcting a double-precision solution, with conjugate
// gradients to take over where they stall. Sizes are fixed when it is allocated; the
// operator may be rebuilt (a moving object) without allocating.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace kb {

// Role of a cell in the equation.
enum MgRole : unsigned char {
    MG_UNKNOWN = 0,   // solved for
    MG_FIXED = 1,     // value held at 0 (an open edge): a face to it couples to 0
    MG_EXCLUDED = 2,  // not part of the equation: a face to it carries no gradient
};

// Storage starting on a 64-byte boundary (a cache line).
template <class T>
struct LineAllocator {
    using value_type = T;
    LineAllocator() = default;
    template <class U>
    LineAllocator(const LineAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64}));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{64}); }
    template <class U>
    bool operator==(const LineAllocator<U>&) const noexcept {
        return true;
    }
};
template <class T>
using LineVector = std::vector<T, LineAllocator<T>>;

// One grid level. Arrays are padded by one cell on every side (rows `stride` apart), so the
// five-point loops need no edge tests; the pad holds wrapped copies where a direction is
// periodic and zeros elsewhere. The operator is built in double (on the finest level it is
// the one solved); the V-cycle runs in single precision on its rounded copy, which halves
// the memory it streams, and the outer iteration in double keeps the answer exact.
struct MgLevel {
    int nx = 0, ny = 0;
    int stride = 0;             // between rows, in elements
    // Width of the last column and row in this level's cells (less than 1 where a finer level
    // had an odd count)
    double last_wx = 1, last_wy = 1;
    LineVector<double> ce, cn;  // coupling to the east / north neighbour
    LineVector<double> d;       // diagonal (0 outside the equation)
    LineVector<float> x, b;     // the cycle's correction and right-hand side
    LineVector<float> fce, fcn, fd, finvd;  // the operator rounded, and 1 / diagonal
    // weight of each cell's face to a value held at 0, by side: east, west, north, south
    std::array<std::vector<double>, 4> held;
    // The finest level couples every face by 1/dx^2 or 1/dy^2 (a face to a cell outside the
    // equation reads a value held at 0), so it has no fce, fcn: a third less to stream.
    bool uniform = false;
    float kx = 0, ky = 0;
    // Per row's block of sixteen cells, 1 where every cell has the interior stencil
    // (couplings 1/dx^2 and 1/dy^2 with all four neighbours, and the diagonal below): the
    // sweeps, the residual and A p take it as constants there and stream only x and b.
    std::vector<unsigned char> inner;
    float inner_ce = 0, inner_cn = 0, inner_d = 0, inner_invd = 0;
    double inner_dd = 0;  // the diagonal before rounding
};

struct MgReport {
    int cycles = 0;         // V-cycles, of the iteration and of conjugate gradients
    int cg_cycles = 0;      // of which conjugate-gradient iterations (where the iteration stalled)
    double residual = 0;    // final |b - A x| / |b| (2-norms over the unknowns)
    bool converged = true;  // residual <= tol
};

struct Multigrid {
    bool wrap_x = false, wrap_y = false;
    double kx = 0, ky = 0;  // 1/dx^2, 1/dy^2
    std::vector<MgLevel> levels;
    // connected pieces of the fine unknowns; a piece without a fixed neighbour is known only
    // up to a constant
    std::vector<int> piece, stack;
    std::vector<int> run_from, run_to;  // room for the rows' runs of unknowns
    // After labelling, the runs of floating pieces only (row j's are row_runs[j] up to
    // row_runs[j + 1]), each's piece and room for its sum: the means are taken run by run.
    std::vector<int> run_piece, row_runs;
    std::vector<double> run_sum;
    std::vector<double> piece_sum, piece_count;
    std::vector<unsigned char> piece_floating;
    int npieces = 0;
    bool any_floating = false;
    // CG vectors on the padded fine level: iterate, residual, direction
    LineVector<double> cx, cr, cp;
    std::vector<double> rowsum;  // per-row partial sums of the reductions (room for two)
    // per level but the coarsest: which coarse neighbours each cell's correction draws on,
    // and per row's block of sixteen cells whether every one draws on all four
    std::vector<std::vector<std::int32_t>> transfer;
    std::vector<std::vector<unsigned char>> whole;
    // The coarsest level solved exactly: the inverse of its operator over its cells in the
    // equation, `direct_n` columns `direct_stride` apart, each row's padded cell and each
    // padded cell's row (-1 outside); the rest is room to build it.
    int direct_n = 0, direct_stride = 0;
    LineVector<float> direct_inverse, direct_b;
    std::vector<std::ptrdiff_t> direct_cell;
    std::vector<int> direct_row, direct_piece, direct_first, direct_last;
    std::vector<double> direct_work, direct_upper, direct_column;
};

// Sizes every level for an nx x ny grid; false when the memory cannot be had.
bool multigrid_allocate(Multigrid& mg, int nx, int ny, bool wrap_x, bool wrap_y);

// Five-point operator -Laplacian (positive) from the roles of the nx * ny cells, for every
// level. No allocation.
void multigrid_set_operator(Multigrid& mg, const unsigned char* role, double dx, double dy);

// Solves A x = b over the unknowns (x warm-starts the iteration; it is 0 elsewhere on return).
// Pieces known only up to a constant get a compatible right-hand side (its mean removed)
// and a solution of zero mean. Stops when |r| <= tol |b| or after max_cycles.
// Called after every cycle of a solve, so that a long solve can keep a window alive; it
// must not touch the solve's arrays.
struct MgPoll {
    void (*fn)(void*) = nullptr;
    void* context = nullptr;
};
MgReport multigrid_solve(Multigrid& mg, double* x, const double* b, double tol, int max_cycles,
                         MgPoll poll = {});

// y = A x on the compact grid, for tests.
void multigrid_apply(const Multigrid& mg, const double* x, double* y);

}  // namespace kb

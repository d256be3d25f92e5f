#include "solver/multigrid.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/parallel.hpp"

namespace kb {
namespace {

using idx = std::ptrdiff_t;

// Rows start a cache line apart, each's first cell on a line boundary (the arrays start on
// one), so a wide loop's stores never straddle two lines: a row's pad cell to the west is
// the last of the line before, and the stride is the row with its pads rounded up to whole
// lines (of floats; the same count of doubles is two lines).
constexpr int kLineFloats = 16;
constexpr int kRowStart = kLineFloats;

// Elements of a level's padded arrays: the rows -1..ny and the lead-in before the first.
inline std::size_t level_size(const MgLevel& L) {
    return static_cast<std::size_t>(L.ny + 2) * static_cast<std::size_t>(L.stride) + kRowStart;
}

// Padded index of cell (i, j), -1 <= i <= nx, -1 <= j <= ny.
inline idx pad(const MgLevel& L, int i, int j) {
    return static_cast<idx>(i + kRowStart) + static_cast<idx>(j + 1) * L.stride;
}

// Red-black Gauss-Seidel sweeps of a V-cycle, per level, before and after its coarse
// correction; the colour the sweeps after it start with; the finest level's over-relaxation
// (the coarser levels are over-relaxed by kCoarseOverRelax), and that of the cycle's very
// last half-sweep.
struct CycleShape {
    int fine_pre, fine_post, coarse_pre, coarse_post;
    int post_first;
    float fine_w, last_w;
};
// The iteration's cycle. The sweeps after the correction start with the colour the sweeps
// before it started with: reversed (as symmetry needs), the last colour of one cycle is the
// first of the next, whose update then has almost nothing to do, and a cycle cuts the
// residual by 0.1 instead of 0.05. With the finest level over-relaxed too, it cuts it by
// about 0.03: 1e-8 from zero in six cycles on the benchmark's channel, from 128 x 64 to
// 1024 x 512 alike. Its last half-sweep is under-relaxed: over-relaxed, it left a third of
// its colour's residual in place, which the next cycle clears at once but the stopping test
// counts (half the residual after the first cycle, at much the same rate after).
constexpr CycleShape kForwardCycle{1, 4, 3, 4, 0, 1.35f, 0.9f};
// Symmetric, as conjugate gradients need of a preconditioner: the fallback's cycle.
constexpr CycleShape kSymmetricCycle{2, 2, 3, 3, 1, 1.0f, 1.0f};
// The coarsening stops at a level of at most this many cells, which is solved exactly.
constexpr int kDirectCells = 128;
constexpr float kCoarseOverRelax = 1.3f;
// A cycle of the iteration that cuts the residual by less than this hands over to
// conjugate gradients.
constexpr double kStall = 0.15;

// Wide loops are written with the compiler's vector types, sixteen floats (one cache line)
// at a time. The helpers pass such vectors by value; they are inlined and never cross a
// library boundary (the build silences the compiler's note on their ABI).
using vf = float __attribute__((vector_size(64)));
using vi = int __attribute__((vector_size(64)));
using vd = double __attribute__((vector_size(64)));
using vf8 = float __attribute__((vector_size(32)));
constexpr int kLanes = 16;
constexpr int kDirectBlocks = kDirectCells / kLanes;  // (of the coarsest level's product)
// Blocks of sixteen cells a row's wide loops take whole.
inline int blocks(int nx) { return nx / kLanes; }
// Row j's marks, one per block, in a level's per-block array (`inner`, `whole`).
inline const unsigned char* row_marks(const std::vector<unsigned char>& marks, int j, int nx) {
    return marks.data() + static_cast<std::size_t>(j) * blocks(nx);
}

// A wide load from any address.
template <class V, class T>
inline V load_as(const T* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline vf load(const float* p) { return load_as<vf>(p); }
inline vi load(const int* p) { return load_as<vi>(p); }
inline vd load(const double* p) { return load_as<vd>(p); }
inline void store(float* p, vf v) { std::memcpy(p, &v, sizeof v); }

// The block one cell west of c, from c and the block before it: a load from x + i - 1 would
// straddle the store just made and wait for it.
inline vf shift_in(vf before, vf c) {
    return __builtin_shufflevector(before, c, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                   28, 29, 30);
}
// The block one cell east, from c and the block after it (a load from x + i + 1 would
// straddle two cache lines; this saves about a tenth of the solve).
inline vf shift_out(vf c, vf next) {
    return __builtin_shufflevector(c, next, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
}
// The same for eight doubles.
inline vd shift_in(vd before, vd c) {
    return __builtin_shufflevector(before, c, 7, 8, 9, 10, 11, 12, 13, 14);
}
inline vd shift_out(vd c, vd next) { return __builtin_shufflevector(c, next, 1, 2, 3, 4, 5, 6, 7, 8); }

// Sixteen fine cells' coarse values from a block starting one coarse cell west of their
// parents: each pair's parent, and the neighbour across its nearer edge (west for the first
// of a pair, east for the second).
inline vf parents(vf a) {
    return __builtin_shufflevector(a, a, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8);
}
inline vf sides(vf a) {
    return __builtin_shufflevector(a, a, 0, 2, 1, 3, 2, 4, 3, 5, 4, 6, 5, 7, 6, 8, 7, 9);
}

// Lanes of the colour whose first cell has parity i0 (a block starts on an even cell).
inline vi colour_lanes(int i0) {
    const vi lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return (lane & 1) == i0;
}

// The solve's loops over the rows of an nx x ny level: light ones (see light_work).
template <class Fn>
void solve_rows(int nx, int ny, Fn&& fn) {
    parallel_for(0, ny, light_work(static_cast<std::size_t>(nx) * ny), fn);
}
template <class First, class Second>
void solve_rows_two_phase(int nx, int ny, First&& first, Second&& second) {
    parallel_blocks_two_phase(ny, light_work(static_cast<std::size_t>(nx) * ny), first, second);
}

// Wrapped copies of the edge cells into the pad, where a direction is periodic.
// A direction one cell across has no neighbour but the cell itself, and no face: its pad
// stays 0, as the finest level's loops read every pad as a neighbour.
inline bool pads_wrap(bool wrap, int n) { return wrap && n > 1; }

// Row j's edge cells into its pads across a periodic x.
template <class T>
void wrap_row_x(const MgLevel& L, T* v, int j) {
    v[pad(L, -1, j)] = v[pad(L, L.nx - 1, j)];
    v[pad(L, L.nx, j)] = v[pad(L, 0, j)];
}

// Row `from`, with its pads (the corners), into the pad row `to` across a periodic y.
template <class T>
void wrap_row_y(const MgLevel& L, T* v, int from, int to) {
    std::copy_n(v + pad(L, -1, from), L.nx + 2, v + pad(L, -1, to));
}

template <class T>
void halo(const MgLevel& L, T* v, bool wrap_x, bool wrap_y) {
    wrap_x = pads_wrap(wrap_x, L.nx);
    wrap_y = pads_wrap(wrap_y, L.ny);
    if (wrap_x)
        for (int j = 0; j < L.ny; ++j) wrap_row_x(L, v, j);
    if (wrap_y) {  // with the corners, for the diagonal reads of the prolongation
        wrap_row_y(L, v, L.ny - 1, -1);
        wrap_row_y(L, v, 0, L.ny);
    }
}

// Same for the couplings: the pad's east/north coupling is the wrapped face, else none.
void halo_couplings(MgLevel& L, bool wrap_x, bool wrap_y) {
    for (int j = 0; j < L.ny; ++j) {
        if (!wrap_x) L.ce[pad(L, L.nx - 1, j)] = 0.0;
        L.ce[pad(L, -1, j)] = wrap_x ? L.ce[pad(L, L.nx - 1, j)] : 0.0;
    }
    for (int i = 0; i < L.nx; ++i) {
        if (!wrap_y) L.cn[pad(L, i, L.ny - 1)] = 0.0;
        L.cn[pad(L, i, -1)] = wrap_y ? L.cn[pad(L, i, L.ny - 1)] : 0.0;
    }
}

// One red-black Gauss-Seidel sweep of A x = b: colour `first` (0: i + j even), then the
// other. A cell of one colour depends only on the other colour's, so each thread runs
// down its rows updating row j in the first colour and row j - 1 in the second, and the
// second colour of its first and last rows waits until every thread's first colour is
// done: the same bits as two whole passes, on any number of threads, with one trip through
// memory. `from_zero`: x is 0 before the sweep (the stale values left in the array are not
// used).
// A row is updated sixteen cells at a time: every cell's update is computed from wide loads
// and the colour's cells take theirs in one blend (a strided loop over one colour stays
// scalar). In place is safe: an update reads only the other colour, which the blend keeps.
// Pointers are at the row's first cell; the pad past each end is read, never written.
// On the coarser levels the update is over-relaxed by w (the same on the way up, with the
// colours reversed, keeps the cycle symmetric).
[[gnu::always_inline]] inline void relax_row(
    float* __restrict x, const float* __restrict b, const float* __restrict ce,
    const float* __restrict cn, const float* __restrict invd,
    const unsigned char* __restrict inner, const MgLevel& L, idx s, int n, int i0, float w) {
    const vi take = colour_lanes(i0);
    const float kce = L.inner_ce, kcn = L.inner_cn, kinvd = L.inner_invd;
    const vf kce_v = vf{} + kce;  // (made once: the compiler would make it per block)
    int i = 0;
    vf before = {};
    before[kLanes - 1] = x[-1];
    vf c = n >= kLanes ? load(x) : vf{};
    vf ce_before = {};
    ce_before[kLanes - 1] = ce[-1];
    for (; i + kLanes <= n; i += kLanes) {
        const vf next = load(x + i + kLanes), west = shift_in(before, c);
        vf t;
        if (inner[i / kLanes]) {
            t = kinvd * (load(b + i) + kce * shift_out(c, next) + kce * west +
                         kcn * load(x + i + s) + kcn * load(x + i - s));
            ce_before = kce_v;
        } else {
            const vf e = load(ce + i);
            t = load(invd + i) * (load(b + i) + e * shift_out(c, next) +
                                  shift_in(ce_before, e) * west + load(cn + i) * load(x + i + s) +
                                  load(cn + i - s) * load(x + i - s));
            ce_before = e;
        }
        store(x + i, take ? c + w * (t - c) : c);
        before = c;
        c = next;
    }
    for (; i < n; ++i)
        if ((i & 1) == i0) {
            const float t = invd[i] * (b[i] + ce[i] * x[i + 1] + ce[i - 1] * x[i - 1] +
                                       cn[i] * x[i + s] + cn[i - s] * x[i - s]);
            x[i] += w * (t - x[i]);
        }
}

// The same on the finest level, where every face couples by 1/dx^2 or 1/dy^2: a face to a
// cell outside the equation reads that cell's x, which stays 0 (its inverse diagonal is 0,
// and no correction reaches it), so no coupling arrays are read.
[[gnu::always_inline]] inline void relax_row_uniform(
    float* __restrict x, const float* __restrict b, const float* __restrict invd,
    const unsigned char* __restrict inner, float kinvd, float kx, float ky, idx s, int n, int i0,
    float w) {
    const vi take = colour_lanes(i0);
    const vf kinvd_v = vf{} + kinvd;
    int i = 0;
    vf before = {};
    before[kLanes - 1] = x[-1];
    vf c = n >= kLanes ? load(x) : vf{};
    for (; i + kLanes <= n; i += kLanes) {
        const vf next = load(x + i + kLanes);
        const vf t = (inner[i / kLanes] ? kinvd_v : load(invd + i)) *
                     (load(b + i) + kx * (shift_out(c, next) + shift_in(before, c)) +
                      ky * (load(x + i + s) + load(x + i - s)));
        store(x + i, take ? c + w * (t - c) : c);
        before = c;
        c = next;
    }
    for (; i < n; ++i)
        if ((i & 1) == i0) {
            const float t =
                invd[i] * (b[i] + kx * (x[i + 1] + x[i - 1]) + ky * (x[i + s] + x[i - s]));
            x[i] += w * (t - x[i]);
        }
}

// The first colour's update when x is 0, on any level: the right-hand side over the diagonal
// (times w). The other colour's cells are cleared, for its over-relaxed update reads them.
[[gnu::always_inline]] inline void relax_row_from_zero(
    float* __restrict x, const float* __restrict b, const float* __restrict invd,
    const unsigned char* __restrict inner, float kinvd, int n, int i0, float w) {
    const vi take = colour_lanes(i0);
    const vf kinvd_v = vf{} + kinvd;
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        const vf d = inner[i / kLanes] ? kinvd_v : load(invd + i);
        store(x + i, take ? w * (d * load(b + i)) : vf{});
    }
    for (; i < n; ++i) x[i] = (i & 1) == i0 ? w * (invd[i] * b[i]) : 0.0f;
}

// `w`: the level's over-relaxation.
[[gnu::always_inline]] inline void relax_row(MgLevel& L, int j, int colour, bool from_zero,
                                             float w) {
    const idx row = pad(L, 0, j), s = L.stride;
    const int i0 = (j + colour) & 1;
    const unsigned char* inner = row_marks(L.inner, j, L.nx);
    if (from_zero)
        relax_row_from_zero(L.x.data() + row, L.b.data() + row, L.finvd.data() + row, inner,
                            L.inner_invd, L.nx, i0, w);
    else if (L.uniform)
        relax_row_uniform(L.x.data() + row, L.b.data() + row, L.finvd.data() + row, inner,
                          L.inner_invd, L.kx, L.ky, s, L.nx, i0, w);
    else
        relax_row(L.x.data() + row, L.b.data() + row, L.fce.data() + row, L.fcn.data() + row,
                  L.finvd.data() + row, inner, L, s, L.nx, i0, w);
}

// A thread's rows j0..j1 of a sweep in its one trip: row j in the first colour, row j - 1 in
// the second (but the block's first row, which waits for the other threads). One call per
// block rather than per row: on a small level the calls and each row's set-up cost more
// than its few blocks of cells.
KB_WIDE void sweep_block(MgLevel& L, int j0, int j1, int first, bool from_zero, float w,
                         float w2, bool wrap_x) {
    for (int j = j0; j < j1; ++j) {
        relax_row(L, j, first, from_zero, w);
        if (wrap_x) wrap_row_x(L, L.x.data(), j);
        if (j - 1 > j0) relax_row(L, j - 1, 1 - first, false, w2);
    }
}
// Rows j0..j1 in one colour, relaxed by w.
KB_WIDE void relax_rows(MgLevel& L, int j0, int j1, int colour, float w) {
    for (int j = j0; j < j1; ++j) relax_row(L, j, colour, false, w);
}

// `w2`: the second colour's relaxation.
void sweep(MgLevel& L, int first, bool wrap_x, bool wrap_y, float w, float w2,
           bool from_zero = false) {
    const int second = 1 - first;
    wrap_x = pads_wrap(wrap_x, L.nx);
    wrap_y = pads_wrap(wrap_y, L.ny);
    float* x = L.x.data();
    if (!from_zero) halo(L, x, wrap_x, wrap_y);
    // First-colour cells of row j into the pad row beyond the other end of the grid.
    auto wrap_first = [&](int j, int to) {
        for (int i = (j + first) & 1; i < L.nx; i += 2) x[pad(L, i, to)] = x[pad(L, i, j)];
    };
    solve_rows_two_phase(
        L.nx, L.ny,
        [&](int j0, int j1) {
            sweep_block(L, j0, j1, first, from_zero, w, w2, wrap_x);
            if (wrap_y && j0 == 0) wrap_first(0, L.ny);
            if (wrap_y && j1 == L.ny) wrap_first(L.ny - 1, -1);
        },
        [&](int j0, int j1) {
            relax_rows(L, j0, j0 + 1, second, w2);
            if (j1 - 1 > j0) relax_rows(L, j1 - 1, j1, second, w2);
        });
}

// The same as two whole passes, one per colour, for a level whose colouring breaks at a
// periodic edge (an odd count across it): the fused order would read a cell of its own
// colour before or after its update depending on the threads.
void sweep_plain(MgLevel& L, int first, bool wrap_x, bool wrap_y, float w) {
    for (int colour : {first, 1 - first}) {
        halo(L, L.x.data(), wrap_x, wrap_y);
        solve_rows(L.nx / 2, L.ny,
                   [&](int j0, int j1) { relax_rows(L, j0, j1, colour, w); });
    }
}

// Sum of cell(i) along a row of n, kept in eight fixed lanes and added in a fixed order at
// the end: the loops vectorise, and a row's sum has the same bits wherever it runs.
inline double lanes_total(const double (&a)[8]) {
    return ((a[0] + a[1]) + (a[2] + a[3])) + ((a[4] + a[5]) + (a[6] + a[7]));
}
template <class Cell>
[[gnu::always_inline]] inline double lane_sum(int n, Cell&& cell) {
    double a[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int l = 0; l < 8; ++l) a[l] += cell(i + l);
    for (; i < n; ++i) a[i & 7] += cell(i);
    return lanes_total(a);
}

KB_WIDE double dot_row(const double* __restrict a, const double* __restrict b, int n) {
    return lane_sum(n, [&](int i) { return a[i] * b[i]; });
}

// A v along a row of the finest level (pointers at its first cell): as in the cycle, a face
// to a cell outside the equation reads a 0, and the cells outside get 0. The diagonal of a
// block with the interior stencil is the constant kd. `use(i, v, Av)` is handed eight cells
// at a time, then the tail's one by one, and returns what the row sums (in dot_row's lanes
// and order). Every caller gets the same bits of A v, so a product can be made again
// rather than stored.
// (Eight cells at a time in the compiler's vector types, the neighbours east and west
// shuffled from the blocks either side: loads one cell off would straddle cache lines.)
constexpr int kLanesD = 8;
inline void put(double* p, vd v) { std::memcpy(p, &v, sizeof v); }
inline void put(double* p, double v) { *p = v; }
inline void put(float* p, vd v) {
    const vf8 f = __builtin_convertvector(v, vf8);
    std::memcpy(p, &f, sizeof f);
}
inline void put(float* p, double v) { *p = static_cast<float>(v); }
template <class W>
inline W get(const double* p) {
    if constexpr (std::is_same_v<W, double>)
        return *p;
    else
        return load(p);
}
template <class Use>
[[gnu::always_inline]] inline double product_row(const double* __restrict v,
                                                 const double* __restrict d,
                                                 const unsigned char* __restrict inner, double kd,
                                                 double kx, double ky, idx s, int n, Use&& use) {
    const vd kd_v = vd{} + kd;
    vd sum = {}, before = {}, c = n >= kLanesD ? load(v) : vd{};
    before[kLanesD - 1] = v[-1];
    int i = 0;
    for (; i + kLanesD <= n; i += kLanesD) {
        // (a last eight past the last whole block of sixteen has no mark)
        const bool constant = (i / kLanes + 1) * kLanes <= n && inner[i / kLanes];
        const vd next = load(v + i + kLanesD), dd = constant ? kd_v : load(d + i);
        const vd t = dd * c - (kx * (shift_out(c, next) + shift_in(before, c)) +
                               ky * (load(v + i + s) + load(v + i - s)));
        sum += use(i, c, dd > 0.0 ? t : vd{});
        before = c;
        c = next;
    }
    double a[kLanesD];
    std::memcpy(a, &sum, sizeof a);
    for (; i < n; ++i) {
        const double y =
            d[i] > 0.0 ? d[i] * v[i] - (kx * (v[i + 1] + v[i - 1]) + ky * (v[i + s] + v[i - s]))
                       : 0.0;
        a[i & 7] += use(i, v[i], y);
    }
    return lanes_total(a);
}

// y = A v, returning v . y.
KB_WIDE double apply_row(const double* __restrict v, double* __restrict y,
                         const double* __restrict d, const unsigned char* __restrict inner,
                         double kd, double kx, double ky, idx s, int n) {
    return product_row(v, d, inner, kd, kx, ky, s, n, [&](int i, auto vi, auto avi) {
        put(y + i, avi);
        return vi * avi;
    });
}

// v . A v alone.
KB_WIDE double product_dot_row(const double* __restrict v, const double* __restrict d,
                               const unsigned char* __restrict inner, double kd, double kx,
                               double ky, idx s, int n) {
    return product_row(v, d, inner, kd, kx, ky, s, n,
                       [](int, auto vi, auto avi) { return vi * avi; });
}

// y = A v over the finest level's cells, the exact operator (the pad of v is refreshed
// first).
void apply_level(const Multigrid& mg, double* v, double* y) {
    const MgLevel& L = mg.levels[0];
    halo(L, v, mg.wrap_x, mg.wrap_y);
    const idx s = L.stride;
    solve_rows(L.nx, L.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const idx row = pad(L, 0, j);
            apply_row(v + row, y + row, L.d.data() + row, row_marks(L.inner, j, L.nx),
                      L.inner_dd, mg.kx, mg.ky, s, L.nx);
        }
    });
}

// The conjugate-gradient steps along a row of the finest level (`L`). Each returns the row's
// r . r; `fb` gets the new residual times `scale`, the cycle's right-hand side.
// x += alpha p, r -= alpha A p, with A p made again from p: reading it back would cost more.
KB_WIDE double step_row(double* __restrict x, const double* __restrict p, double* __restrict r,
                        float* __restrict fb, const MgLevel& L, const unsigned char* inner,
                        double kx, double ky, idx row, double alpha, double scale) {
    return product_row(p, L.d.data() + row, inner, L.inner_dd, kx, ky, L.stride, L.nx,
                       [&](int i, auto pi, auto api) {
                           using W = decltype(api);
                           put(x + i, get<W>(x + i) + alpha * pi);
                           const W ri = get<W>(r + i) - alpha * api;
                           put(r + i, ri);
                           put(fb + i, scale * ri);
                           return ri * ri;
                       });
}

// The start's residual r -= A x (no x: a start from zero, r as it is).
KB_WIDE double start_row(double* __restrict r, const double* __restrict x, float* __restrict fb,
                         const MgLevel& L, const unsigned char* inner, double kx, double ky,
                         idx row, double scale) {
    if (!x)
        return lane_sum(L.nx, [&](int k) {
            fb[k] = static_cast<float>(scale * r[k]);
            return r[k] * r[k];
        });
    return product_row(x, L.d.data() + row, inner, L.inner_dd, kx, ky, L.stride, L.nx,
                       [&](int i, auto, auto axi) {
                           using W = decltype(axi);
                           const W ri = get<W>(r + i) - axi;
                           put(r + i, ri);
                           put(fb + i, scale * ri);
                           return ri * ri;
                       });
}

// The residual b - A x (x's rows around this one made): `fb` gets it times `scale`.
KB_WIDE double residual_row(const double* __restrict x, const double* __restrict b,
                            float* __restrict fb, const MgLevel& L, const unsigned char* inner,
                            double kx, double ky, idx row, double scale) {
    return product_row(x, L.d.data() + row, inner, L.inner_dd, kx, ky, L.stride, L.nx,
                       [&](int i, auto, auto axi) {
                           using W = decltype(axi);
                           const W ri = get<W>(b + i) - axi;
                           put(fb + i, scale * ri);
                           return ri * ri;
                       });
}

// (`from_zero`: x is 0 before, and is not read; the same bits)
KB_WIDE void correct_row(double* __restrict x, const float* __restrict z, double factor, int n,
                         bool from_zero) {
    if (from_zero) {
        for (int i = 0; i < n; ++i) x[i] = 0.0 + factor * static_cast<double>(z[i]);
        return;
    }
    for (int i = 0; i < n; ++i) x[i] += factor * static_cast<double>(z[i]);
}

KB_WIDE double dot_row(const double* __restrict a, const float* __restrict z, int n) {
    return lane_sum(n, [&](int i) { return a[i] * static_cast<double>(z[i]); });
}

KB_WIDE void direction_row(double* __restrict p, const float* __restrict z, double beta, int n,
                           bool first) {
    if (first) {
        for (int i = 0; i < n; ++i) p[i] = z[i];
        return;
    }
    for (int i = 0; i < n; ++i) p[i] = z[i] + beta * p[i];
}

// Each row of the finest level is made by `make` (into v), then `use`d, which reads the rows
// beside it: in one trip through memory, a thread makes its rows a row ahead of their use,
// and the uses of its first and last rows, which read a neighbour's row, wait for every
// thread. The same bits as two whole passes, on any number of threads.
template <class Make, class Use>
void make_then_use(const Multigrid& mg, double* v, Make&& make, Use&& use) {
    const MgLevel& L = mg.levels[0];
    const bool wrap_x = pads_wrap(mg.wrap_x, L.nx), wrap_y = pads_wrap(mg.wrap_y, L.ny);
    solve_rows_two_phase(
        L.nx, L.ny,
        [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j) {
                make(j);
                if (wrap_x) wrap_row_x(L, v, j);
                if (j - 1 > j0) use(j - 1);
            }
            if (wrap_y && j0 == 0) wrap_row_y(L, v, 0, L.ny);
            if (wrap_y && j1 == L.ny) wrap_row_y(L, v, L.ny - 1, -1);
        },
        [&](int j0, int j1) {
            use(j0);
            if (j1 - 1 > j0) use(j1 - 1);
        });
}

// p = z + beta p (p = z on the `first` direction), then each row's p . A p.
void direction_apply(const Multigrid& mg, const float* z, double beta, bool first, double* p,
                     double* rowdot) {
    const MgLevel& L = mg.levels[0];
    make_then_use(
        mg, p,
        [&](int j) {
            const idx row = pad(L, 0, j);
            direction_row(p + row, z + row, beta, L.nx, first);
        },
        [&](int j) {
            const idx row = pad(L, 0, j);
            rowdot[j] = product_dot_row(p + row, L.d.data() + row, row_marks(L.inner, j, L.nx),
                                        L.inner_dd, mg.kx, mg.ky, L.stride, L.nx);
        });
}

// x += factor z, then each row's residual b - A x into the cycle's right-hand side (times
// `scale`) and its r . r into `rowsum`. `from_zero`: x holds nothing yet (a start from zero
// leaves it unwritten), so it is set and not read.
void correct_and_residual(Multigrid& mg, double* x, const double* b, double factor, double scale,
                          double* rowsum, bool from_zero) {
    MgLevel& L = mg.levels[0];
    const float* z = L.x.data();
    float* fb = L.b.data();
    make_then_use(
        mg, x,
        [&](int j) {
            const idx row = pad(L, 0, j);
            correct_row(x + row, z + row, factor, L.nx, from_zero);
        },
        [&](int j) {
            const idx row = pad(L, 0, j);
            rowsum[j] = residual_row(x + row, b + row, fb + row, L, row_marks(L.inner, j, L.nx),
                                     mg.kx, mg.ky, row, scale);
        });
}

// Bilinear transfers. A fine cell's correction mixes its parent coarse cell (9/16) with the
// coarse cells beside it across its nearer x edge (3/16), y edge (3/16) and corner (1/16); a
// neighbour outside the grid or the equation lends its weight to the parent. Restriction
// is the transpose, which keeps the cycle symmetric for conjugate gradients. Piecewise-
// constant transfers need no weights but cut the error only by ~0.2 per cycle. Each fine
// cell keeps a code of which neighbours carry weight; the weights are sixteenths, exact in
// single precision, and decoded in the loops.
enum : unsigned char { NB_X = 1, NB_Y = 2, NB_D = 4, FINE_IN = 8 };

// (bit times weight, not a branch: the loops stay vector loops)
// A code takes a whole int: byte-wide codes spend more in widening than they save in memory.
using Code = std::int32_t;
constexpr float bit(Code c, int k) { return static_cast<float>((c >> k) & 1); }
constexpr float w_x(Code c) { return bit(c, 0) * (3.0f / 16); }
constexpr float w_y(Code c) { return bit(c, 1) * (3.0f / 16); }
constexpr float w_d(Code c) { return bit(c, 2) * (1.0f / 16); }
constexpr float w_p(Code c) { return bit(c, 3) * (((1.0f - w_x(c)) - w_y(c)) - w_d(c)); }

// The same for sixteen codes.
inline vf bits(vi c, int k) { return __builtin_convertvector((c >> k) & 1, vf); }
inline vf w_x(vi c) { return bits(c, 0) * (3.0f / 16); }
inline vf w_y(vi c) { return bits(c, 1) * (3.0f / 16); }
inline vf w_d(vi c) { return bits(c, 2) * (1.0f / 16); }
inline vf w_p(vi c) { return bits(c, 3) * (((1.0f - w_x(c)) - w_y(c)) - w_d(c)); }

// A block of sixteen cells whose cells all draw on every neighbour (the usual case away
// from edges and walls) takes the weights its codes decode to (9, 3, 3 and 1 sixteenths) as
// constants.
constexpr Code kWhole = NB_X | NB_Y | NB_D | FINE_IN;
constexpr float kWholeP = w_p(kWhole), kWholeX = w_x(kWhole), kWholeY = w_y(kWhole),
                kWholeD = w_d(kWhole);

// Side (-1 or +1) of the parent on which fine index i lies.
inline int side(int i) { return (i & 1) ? 1 : -1; }

// Coarse index a + s, wrapped or -1 when outside.
inline int coarse_nb(int a, int s, int n, bool wrap) {
    const int b = a + s;
    if (b >= 0 && b < n) return b;
    return wrap ? (b + n) % n : -1;
}

// Codes of the fine cells of level l (which coarse neighbours carry weight).
void transfer_codes(Multigrid& mg, std::size_t l) {
    const MgLevel& F = mg.levels[l];
    const MgLevel& C = mg.levels[l + 1];
    std::vector<std::int32_t>& code = mg.transfer[l];
    auto in = [&](int I, int J) { return I >= 0 && J >= 0 && C.d[pad(C, I, J)] > 0.0; };
    parallel_rows(F.nx, F.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            for (int i = 0; i < F.nx; ++i) {
                Code c = 0;
                if (F.d[pad(F, i, j)] > 0.0 && in(i >> 1, j >> 1)) {
                    c = FINE_IN;
                    const int I = i >> 1, J = j >> 1;
                    const int X = coarse_nb(I, side(i), C.nx, mg.wrap_x);
                    const int Y = coarse_nb(J, side(j), C.ny, mg.wrap_y);
                    // (a wrapped neighbour that is the cell itself lends its weight too: the
                    // same value, and its pad holds none)
                    // nor one across a wall: the fine face toward it must couple (to a cell or a
                    // held value)
                    const idx k = pad(F, i, j);
                    const std::size_t u = static_cast<std::size_t>(k);
                    const bool open_x = (side(i) > 0 ? F.ce[k] : F.ce[k - 1]) != 0.0 ||
                                        F.held[side(i) > 0 ? 0 : 1][u] != 0.0;
                    const bool open_y = (side(j) > 0 ? F.cn[k] : F.cn[k - F.stride]) != 0.0 ||
                                        F.held[side(j) > 0 ? 2 : 3][u] != 0.0;
                    if (X != I && in(X, J) && open_x) c |= NB_X;
                    if (Y != J && in(I, Y) && open_y) c |= NB_Y;
                    if (in(X, Y) && (c & NB_X) && (c & NB_Y)) c |= NB_D;
                }
                code[static_cast<std::size_t>(j) * F.nx + i] = c;
            }
            for (int k = 0; k < blocks(F.nx); ++k) {
                const Code* c = code.data() + static_cast<std::size_t>(j) * F.nx + kLanes * k;
                mg.whole[l][static_cast<std::size_t>(j) * blocks(F.nx) + k] =
                    std::all_of(c, c + kLanes, [](Code v) { return v == kWhole; });
            }
        }
    });
}

// Restriction of one fine row: its residual, weighed toward the parent row (own weight, x
// side weight) and toward the y-neighbour row (y weight, corner weight), and summed into
// the coarse cells -1 <= I <= m of those rows (`outp`, `outy`; either null when another
// thread owns it). Coarse cell I gets
//     (own[2I] + own[2I+1]) + (side[2I-1] + side[2I+2])
// from the row, in that order, with 0 past the row's ends. The weighted residual stays in
// registers: a block of sixteen fine cells sends its eight parents their sums once the next
// block is weighed (a parent's side terms reach one cell into either neighbour block). The
// few cells past the last whole block, and the pad parents, take the same sums on a small
// window of the row. `block(i)` gives the residual of the block at i (called in order),
// `cell(i)` of one cell.
inline vf8 load8(const float* p) { return load_as<vf8>(p); }
inline void store8(float* p, vf8 v) { std::memcpy(p, &v, sizeof v); }
// A block's parents from its own weights `own` and its side weights `nb`, with the side
// weights of the blocks before and after.
inline vf8 block_sums(vf own, vf before, vf nb, vf after) {
    const vf8 even = __builtin_shufflevector(own, own, 0, 2, 4, 6, 8, 10, 12, 14);
    const vf8 odd = __builtin_shufflevector(own, own, 1, 3, 5, 7, 9, 11, 13, 15);
    const vf8 west = __builtin_shufflevector(before, nb, 15, 17, 19, 21, 23, 25, 27, 29);
    const vf8 east = __builtin_shufflevector(nb, after, 2, 4, 6, 8, 10, 12, 14, 16);
    return (even + odd) + (west + east);
}
template <class Block, class Cell>
[[gnu::always_inline]] inline void restrict_row(Block&& block, Cell&& cell,
                                                const Code* __restrict c,
                                                const unsigned char* __restrict whole, int n,
                                                int m, float* __restrict outp,
                                                float* __restrict outy) {
    const int blocks_n = n / kLanes;
    // weighted residual of the last block (own, x side, y, corner) and the x side and corner
    // of the block before it
    vf P = {}, X = {}, Y = {}, D = {}, X0 = {}, D0 = {};
    float first_x = 0.0f, first_d = 0.0f;  // the first cell's side weights
    auto emit = [&](int k, vf x_after, vf d_after) {
        const int I = k * (kLanes / 2);
        if (outp) store8(outp + I, load8(outp + I) + block_sums(P, X0, X, x_after));
        if (outy) store8(outy + I, load8(outy + I) + block_sums(Y, D0, D, d_after));
    };
    for (int k = 0; k < blocks_n; ++k) {
        const int i = k * kLanes;
        const vf r = block(i);
        vf wp, wx, wy, wd;
        if (whole[k]) {
            wp = kWholeP * r;
            wx = kWholeX * r;
            wy = kWholeY * r;
            wd = kWholeD * r;
        } else {
            const vi code = load(c + i);
            wp = w_p(code) * r;
            wx = w_x(code) * r;
            wy = w_y(code) * r;
            wd = w_d(code) * r;
        }
        if (k > 0) {
            emit(k - 1, wx, wd);
        } else {
            first_x = wx[0];
            first_d = wd[0];
        }
        X0 = X;
        D0 = D;
        P = wp;
        X = wx;
        Y = wy;
        D = wd;
    }
    // The window: fine cells from the last whole block's last on, zeros past the row's end.
    constexpr int kBack = 4, kWindow = kBack + kLanes + 4;
    float tp[kWindow] = {}, tx[kWindow] = {}, ty[kWindow] = {}, td[kWindow] = {};
    const int i0 = blocks_n * kLanes;
    if (blocks_n > 0) {
        tp[kBack - 1] = P[kLanes - 1];
        tx[kBack - 1] = X[kLanes - 1];
        ty[kBack - 1] = Y[kLanes - 1];
        td[kBack - 1] = D[kLanes - 1];
    }
    for (int i = i0; i < n; ++i) {
        const float r = cell(i);
        const int t = kBack + i - i0;
        tp[t] = w_p(c[i]) * r;
        tx[t] = w_x(c[i]) * r;
        ty[t] = w_y(c[i]) * r;
        td[t] = w_d(c[i]) * r;
    }
    if (blocks_n > 0) {
        vf x_after = {}, d_after = {};
        x_after[0] = tx[kBack];
        d_after[0] = td[kBack];
        emit(blocks_n - 1, x_after, d_after);
    }
    // the parents past the whole blocks, the pad parent m among them
    for (int I = i0 / 2; I <= m; ++I) {
        const int t = kBack + 2 * I - i0;
        if (outp) outp[I] += (tp[t] + tp[t + 1]) + (tx[t - 1] + tx[t + 2]);
        if (outy) outy[I] += (ty[t] + ty[t + 1]) + (td[t - 1] + td[t + 2]);
    }
    // the pad parent -1 draws on the first cell's side weight alone
    if (blocks_n == 0) {
        first_x = tx[kBack];
        first_d = td[kBack];
    }
    if (outp) outp[-1] += (0.0f + 0.0f) + (0.0f + first_x);
    if (outy) outy[-1] += (0.0f + 0.0f) + (0.0f + first_d);
}

// A row of the finest level, whose couplings are all 1/dx^2 and 1/dy^2 (pointers at the
// row's first cell; s the padded stride).
KB_WIDE void restrict_row_uniform(const float* __restrict b, const float* __restrict x,
                                  const float* __restrict d, float kx, float ky, idx s,
                                  const unsigned char* __restrict inner, float kd,
                                  const Code* __restrict c, const unsigned char* __restrict whole,
                                  int n, int m, float* __restrict outp, float* __restrict outy) {
    const vf kd_v = vf{} + kd;
    vf before = {};
    before[kLanes - 1] = x[-1];
    vf xc = n >= kLanes ? load(x) : vf{};
    restrict_row(
        [&](int i) {
            const vf next = load(x + i + kLanes);
            const vf r = load(b + i) - ((inner[i / kLanes] ? kd_v : load(d + i)) * xc -
                                        (kx * (shift_out(xc, next) + shift_in(before, xc)) +
                                         ky * (load(x + i + s) + load(x + i - s))));
            before = xc;
            xc = next;
            return r;
        },
        [&](int i) {
            return b[i] -
                   (d[i] * x[i] - (kx * (x[i + 1] + x[i - 1]) + ky * (x[i + s] + x[i - s])));
        },
        c, whole, n, m, outp, outy);
}

// A row of a coarser level, with its couplings (the interior stencil as constants where
// marked).
KB_WIDE void restrict_row_coarse(const float* __restrict b, const float* __restrict x,
                                 const float* __restrict ce, const float* __restrict cn,
                                 const float* __restrict d, const unsigned char* __restrict inner,
                                 const MgLevel& L, idx s, const Code* __restrict c,
                                 const unsigned char* __restrict whole, int n, int m,
                                 float* __restrict outp, float* __restrict outy) {
    const float kce = L.inner_ce, kcn = L.inner_cn, kd = L.inner_d;
    const vf kce_v = vf{} + kce;
    vf before = {};
    before[kLanes - 1] = x[-1];
    vf xc = n >= kLanes ? load(x) : vf{};
    vf ce_before = {};
    ce_before[kLanes - 1] = ce[-1];
    restrict_row(
        [&](int i) {
            const vf next = load(x + i + kLanes), east = shift_out(xc, next),
                     west = shift_in(before, xc);
            vf r;
            if (inner[i / kLanes]) {
                r = load(b + i) - (kd * xc - (kce * east + kce * west + kcn * load(x + i + s) +
                                              kcn * load(x + i - s)));
                ce_before = kce_v;
            } else {
                const vf e = load(ce + i);
                r = load(b + i) -
                    (load(d + i) * xc - (e * east + shift_in(ce_before, e) * west +
                                         load(cn + i) * load(x + i + s) +
                                         load(cn + i - s) * load(x + i - s)));
                ce_before = e;
            }
            before = xc;
            xc = next;
            return r;
        },
        [&](int i) {
            return b[i] - (d[i] * x[i] - (ce[i] * x[i + 1] + ce[i - 1] * x[i - 1] +
                                          cn[i] * x[i + s] + cn[i - s] * x[i - s]));
        },
        c, whole, n, m, outp, outy);
}

// Coarse right-hand side: the transpose of the prolongation applied to the fine residual,
// gathered per coarse cell (the pad catches what crosses a periodic edge and is folded back
// after). Each thread owns a block of coarse rows (the first and last also the pad rows
// beyond them) and goes through every fine row that reaches them, adding only into its own:
// each coarse cell gets its terms in the same order on any number of threads.
void restrict_residual(Multigrid& mg, std::size_t l) {
    MgLevel& F = mg.levels[l];
    MgLevel& C = mg.levels[l + 1];
    const Code* code = mg.transfer[l].data();
    const idx s = F.stride;
    float* x = F.x.data();
    halo(F, x, mg.wrap_x, mg.wrap_y);
    const float* fb = F.b.data();
    parallel_for(0, C.ny, light_work(static_cast<std::size_t>(F.nx) * F.ny), [&](int J0, int J1) {
        const int lo = J0 == 0 ? -1 : J0, hi = J1 == C.ny ? C.ny : J1 - 1;
        std::fill(C.b.data() + pad(C, -1, lo), C.b.data() + pad(C, -1, hi + 1), 0.0f);
        const int j0 = std::max(0, 2 * J0 - 1), j1 = std::min(F.ny - 1, 2 * J1);
        for (int j = j0; j <= j1; ++j) {
            const int Jp = j >> 1, Jy = Jp + side(j);
            const bool own_p = Jp >= lo && Jp <= hi, own_y = Jy >= lo && Jy <= hi;
            if (!own_p && !own_y) continue;
            const idx row = pad(F, 0, j);
            const Code* c = code + static_cast<std::size_t>(j) * F.nx;
            const unsigned char *inner = row_marks(F.inner, j, F.nx),
                                *w = row_marks(mg.whole[l], j, F.nx);
            float* outp = own_p ? C.b.data() + pad(C, 0, Jp) : nullptr;
            float* outy = own_y ? C.b.data() + pad(C, 0, Jy) : nullptr;
            if (F.uniform)
                restrict_row_uniform(fb + row, x + row, F.fd.data() + row, F.kx, F.ky, s, inner,
                                     F.inner_d, c, w, F.nx, C.nx, outp, outy);
            else
                restrict_row_coarse(fb + row, x + row, F.fce.data() + row, F.fcn.data() + row,
                                    F.fd.data() + row, inner, F, s, c, w, F.nx, C.nx, outp,
                                    outy);
        }
    });
    float* b = C.b.data();
    if (mg.wrap_y) {
        for (int i = -1; i <= C.nx; ++i) {
            b[pad(C, i, 0)] += b[pad(C, i, C.ny)];
            b[pad(C, i, C.ny - 1)] += b[pad(C, i, -1)];
        }
    }
    if (mg.wrap_x) {
        for (int j = 0; j < C.ny; ++j) {
            b[pad(C, 0, j)] += b[pad(C, C.nx, j)];
            b[pad(C, C.nx - 1, j)] += b[pad(C, -1, j)];
        }
    }
    for (int i = -1; i <= C.nx; ++i) b[pad(C, i, -1)] = b[pad(C, i, C.ny)] = 0.0f;
    for (int j = 0; j < C.ny; ++j) b[pad(C, -1, j)] = b[pad(C, C.nx, j)] = 0.0f;
}

// One fine row's share of the coarse correction: xc is the parent row, xy the y-neighbour
// row (both padded, wrapped where periodic). Cells go in pairs, the first of which looks
// west and the second east. Sixteen cells at a time take their coarse values from one load
// of ten (the level's x has slack past its end for the last row's load).
KB_WIDE void prolong_row(float* __restrict x, const float* __restrict xc,
                         const float* __restrict xy, const Code* __restrict c,
                         const unsigned char* __restrict whole, int n) {
    const int pairs = n / 2;
    int I = 0;
    for (; 2 * I + kLanes <= n; I += kLanes / 2) {
        const int i = 2 * I;
        const vf a = load(xc + I - 1), b = load(xy + I - 1);
        if (whole[i / kLanes]) {
            store(x + i, load(x + i) + (kWholeP * parents(a) + kWholeX * sides(a) +
                                        kWholeY * parents(b) + kWholeD * sides(b)));
            continue;
        }
        const vi k = load(c + i);
        store(x + i, load(x + i) + (w_p(k) * parents(a) + w_x(k) * sides(a) +
                                    w_y(k) * parents(b) + w_d(k) * sides(b)));
    }
    for (; I < pairs; ++I) {
        const Code a = c[2 * I], e = c[2 * I + 1];
        x[2 * I] += w_p(a) * xc[I] + w_x(a) * xc[I - 1] + w_y(a) * xy[I] + w_d(a) * xy[I - 1];
        x[2 * I + 1] += w_p(e) * xc[I] + w_x(e) * xc[I + 1] + w_y(e) * xy[I] + w_d(e) * xy[I + 1];
    }
    if (n & 1) {
        const int I = pairs;
        const Code a = c[2 * I];
        x[2 * I] += w_p(a) * xc[I] + w_x(a) * xc[I - 1] + w_y(a) * xy[I] + w_d(a) * xy[I - 1];
    }
}

// The correction of the coarse level added to the fine cells in the equation.
void prolong_from(Multigrid& mg, std::size_t l) {
    MgLevel& F = mg.levels[l];
    MgLevel& C = mg.levels[l + 1];
    halo(C, C.x.data(), mg.wrap_x, mg.wrap_y);
    const Code* code = mg.transfer[l].data();
    solve_rows(F.nx, F.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const float* xc = C.x.data() + pad(C, 0, j >> 1);
            prolong_row(F.x.data() + pad(F, 0, j), xc, xc + side(j) * C.stride,
                        code + static_cast<std::size_t>(j) * F.nx,
                        row_marks(mg.whole[l], j, F.nx), F.nx);
        }
    });
}

// The coarsest level's correction, its inverse times its right-hand side: column by column
// into at most eight accumulators of sixteen rows, which do not wait on each other.
KB_WIDE void direct_product(const float* __restrict inv, const float* __restrict g,
                            float* __restrict y, int n, int stride) {
    vf acc[kDirectBlocks] = {};
    const int nb = stride / kLanes;
    for (int c = 0; c < n; ++c) {
        const float* col = inv + static_cast<std::size_t>(c) * static_cast<std::size_t>(stride);
        const vf gc = vf{} + g[c];
        for (int q = 0; q < kDirectBlocks; ++q)
            if (q < nb) acc[q] += load(col + q * kLanes) * gc;
    }
    for (int q = 0; q < nb; ++q) store(y + q * kLanes, acc[q]);
}

void solve_coarsest(Multigrid& mg, MgLevel& L) {
    std::fill(L.x.begin(), L.x.end(), 0.0f);
    const std::size_t n = static_cast<std::size_t>(mg.direct_n);
    float* g = mg.direct_b.data();
    float* y = g + mg.direct_stride;
    for (std::size_t r = 0; r < n; ++r) g[r] = L.b[static_cast<std::size_t>(mg.direct_cell[r])];
    direct_product(mg.direct_inverse.data(), g, y, mg.direct_n, mg.direct_stride);
    for (std::size_t r = 0; r < n; ++r) L.x[static_cast<std::size_t>(mg.direct_cell[r])] = y[r];
}

// V-cycle for A x = b on level l from x = 0.
void vcycle(Multigrid& mg, std::size_t l, const CycleShape& shape) {
    MgLevel& L = mg.levels[l];
    if (l + 1 == mg.levels.size()) {
        solve_coarsest(mg, L);
        return;
    }
    const bool wx = mg.wrap_x, wy = mg.wrap_y;
    // An odd count of cells across a periodic direction puts two cells of one colour side by
    // side at the wrap: then x starts cleared and the sweeps go colour by colour.
    const bool coloured = !(wx && (L.nx & 1)) && !(wy && (L.ny & 1));
    const float w = l == 0 ? shape.fine_w : kCoarseOverRelax;
    // (`w2` for the second colour; a level swept colour by colour keeps w: where a periodic
    // edge breaks the colouring, the last half-sweep has no colour of its own to finish)
    auto smooth = [&](int first, bool from_zero, float w2) {
        if (coloured)
            sweep(L, first, wx, wy, w, w2, from_zero);
        else
            sweep_plain(L, first, wx, wy, w);
    };
    if (!coloured) std::fill(L.x.begin(), L.x.end(), 0.0f);
    const int pre = l == 0 ? shape.fine_pre : shape.coarse_pre;
    const int post = l == 0 ? shape.fine_post : shape.coarse_post;
    for (int s = 0; s < pre; ++s) smooth(0, s == 0, w);
    restrict_residual(mg, l);
    vcycle(mg, l + 1, shape);
    prolong_from(mg, l);
    for (int s = 0; s < post; ++s)
        smooth(shape.post_first, false, l == 0 && s == post - 1 ? shape.last_w : w);
}

// Every coupling and diagonal of the level to 0, the threads taking a share each.
void clear_level(MgLevel& L) {
    parallel_cells(L.d.size(), [&](std::size_t k0, std::size_t k1) {
        auto clear = [&](auto& v) { std::fill(v.data() + k0, v.data() + k1, 0.0); };
        clear(L.d);
        clear(L.ce);
        clear(L.cn);
        for (auto& h : L.held) clear(h);
    });
}

// Coarse operator: the Galerkin sum over 2 x 2 blocks for piecewise-constant transfers,
// halved. The plain sum is twice the operator a coarse grid would give the same Laplacian,
// and a correction that large overshoots the smooth error by a factor two.
// A face to a held value is weighed by where that value sits: a weight g of a face whose
// plain coupling is c puts the value c / g cells beyond the cell's centre, and the coarse
// centre lies half a fine cell farther from it or nearer, so the coarse weight is
// 1 / (1 / g +- 1 / 2c). Keeping g as it is would double the weight on every level and, a
// few levels down, hold the correction at 0 a coarse cell inside the domain: the coarse
// grid then sees a smaller domain and undershoots the smoothest error by ten per cent or
// more (a cycle or two more to a tight tolerance wherever an edge is open).
void coarsen_operator(const MgLevel& F, MgLevel& C, double kx, double ky, bool wrap_x,
                      bool wrap_y) {
    clear_level(C);
    // An odd count leaves the last coarse cell one fine cell wide, its centre nearer the one
    // before: summed couplings alone place it a whole coarse cell away, and a cycle then cut
    // the residual by 0.14 rather than 0.03 (300 x 150). Its faces to the cells beside it
    // (the one before, and across a periodic edge the first) couple by the inverse of their
    // centres' distance, worked out from the fine face as a full cell's would be (the fine
    // level's own factor taken out where the fine face is one of its last cell's).
    C.last_wx = (F.nx & 1) ? 0.5 * F.last_wx : 0.5 * (1 + F.last_wx);
    C.last_wy = (F.ny & 1) ? 0.5 * F.last_wy : 0.5 * (1 + F.last_wy);
    // Half the fine coupling c across the face east (north) of fine cell f, of n, as a face of
    // the last coarse cell gets it (on a periodic direction that cell has two such faces);
    // wf, wc: the fine and coarse last widths. A last cell of width w couples to the one
    // before by 2 / (1 + w), the inverse of their centres' distance.
    auto last_face = [](double c, int f, int n, double wf, double wc) {
        return 0.5 * (f >= n - 2 ? c / (2.0 / (1 + wf)) : c) * (2.0 / (1 + wc));
    };
    // Share e of the coarse coupling of K toward K2 (in `to`) from a fine face of coupling c,
    // the two diagonals keeping the couplings' sums.
    auto add_face = [&](double c, double e, idx K, idx K2, LineVector<double>& to) {
        to[K] += e;
        C.d[K] += e - 0.5 * c;
        C.d[K2] += e - 0.5 * c;
    };
    // Fine row j's terms, those into its parent row (`own`) and those across the north face
    // into the next coarse row (`next`), in the order of a plain pass over the rows.
    auto coarsen_row = [&](int j, bool own, bool next) {
        for (int i = 0; i < F.nx; ++i) {
            const idx k = pad(F, i, j);
            if (F.d[k] == 0.0) continue;
            const idx K = pad(C, i >> 1, j >> 1);
            if (own) {
                C.d[K] += 0.5 * F.d[k];
                for (int side = 0; side < 4; ++side) {
                    const double g =
                        F.held[static_cast<std::size_t>(side)][static_cast<std::size_t>(k)];
                    if (g == 0.0) continue;
                    const double c = side < 2 ? kx : ky;
                    // the first of a pair has the coarse centre to its east (north)
                    const bool first = ((side < 2 ? i : j) & 1) == 0;
                    const bool toward = (side == 0 || side == 2) == first;
                    // (a coarse centre past the held value, at an odd edge: a quarter cell)
                    const double r = std::max(1.0 / g + (toward ? -0.5 : 0.5) / c, 0.25 / c);
                    C.d[K] += 1.0 / r - 0.5 * g;
                    C.held[static_cast<std::size_t>(side)][static_cast<std::size_t>(K)] +=
                        1.0 / r;
                }
                if (const double c = F.ce[k]; c != 0.0) {
                    const int i2 = (i + 1 == F.nx) ? 0 : i + 1;
                    if ((i2 >> 1) == (i >> 1)) {
                        C.d[K] -= c;
                    } else if ((i >> 1) == C.nx - 2 || i2 == 0) {
                        add_face(c, last_face(c, i, F.nx, F.last_wx, C.last_wx), K,
                                 pad(C, i2 >> 1, j >> 1), C.ce);
                    } else {
                        C.ce[K] += 0.5 * c;
                    }
                }
            }
            // (only a face into the next row's last coarse cell, or across the wrap, reaches
            // the next row)
            if (const double c = F.cn[k]; c != 0.0) {
                const int j2 = (j + 1 == F.ny) ? 0 : j + 1;
                if ((j2 >> 1) == (j >> 1)) {
                    if (own) C.d[K] -= c;
                } else if ((j >> 1) == C.ny - 2 || j2 == 0) {
                    const double e = last_face(c, j, F.ny, F.last_wy, C.last_wy);
                    if (own) {
                        C.cn[K] += e;
                        C.d[K] += e - 0.5 * c;
                    }
                    if (next) C.d[pad(C, i >> 1, j2 >> 1)] += e - 0.5 * c;
                } else if (own) {
                    C.cn[K] += 0.5 * c;
                }
            }
        }
    };
    // Each thread sums into its own coarse rows, from every fine row that reaches them, in
    // row order: the same bits on any number of threads.
    parallel_for(0, C.ny, static_cast<std::size_t>(F.nx) * F.ny, [&](int J0, int J1) {
        const int j0 = 2 * J0, j1 = std::min(2 * J1, F.ny);
        if (j0 > 0 && J0 == C.ny - 1) coarsen_row(j0 - 1, false, true);
        for (int j = j0; j < j1; ++j)
            coarsen_row(j, true, j + 1 < j1 || (j + 1 == F.ny && J0 == 0));
        if (wrap_y && J0 == 0 && j1 < F.ny) coarsen_row(F.ny - 1, false, true);
    });
    // A block whose every face is inside it has no equation of its own (it cancels to
    // rounding); keep it out rather than divide by that rounding.
    const double floor = 1e-10 * *std::max_element(F.d.begin(), F.d.end());
    parallel_cells(C.d.size(), [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k)
            if (C.d[k] <= floor) C.d[k] = 0.0;
    });
    halo_couplings(C, wrap_x, wrap_y);
}

// The level's operator rounded for the cycle.
void round_level(MgLevel& L) {
    const bool arrays = !L.uniform;
    parallel_cells(L.d.size(), [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            if (arrays) {
                L.fce[k] = static_cast<float>(L.ce[k]);
                L.fcn[k] = static_cast<float>(L.cn[k]);
            }
            L.fd[k] = static_cast<float>(L.d[k]);
            L.finvd[k] = L.d[k] > 0.0 ? static_cast<float>(1.0 / L.d[k]) : 0.0f;
        }
    });
}

// Which blocks of the level have the interior stencil; its diagonal is taken from the first
// cell coupled to all four neighbours by 1/dx^2 and 1/dy^2, and a block is marked only where
// every value a loop would read equals the constant it takes instead (the same bits).
void mark_inner(MgLevel& L, double kx, double ky) {
    std::fill(L.inner.begin(), L.inner.end(), 0);
    const idx s = L.stride;
    auto standard = [&](idx k) {
        return L.ce[k] == kx && L.ce[k - 1] == kx && L.cn[k] == ky && L.cn[k - s] == ky;
    };
    bool found = false;
    for (int j = 0; j < L.ny && !found; ++j)
        for (int i = 0; i < L.nx && !found; ++i)
            if (const idx k = pad(L, i, j); L.d[k] > 0.0 && standard(k)) {
                L.inner_ce = static_cast<float>(kx);
                L.inner_cn = static_cast<float>(ky);
                L.inner_d = L.fd[k];
                L.inner_invd = L.finvd[k];
                L.inner_dd = L.d[k];
                found = true;
            }
    if (!found) return;
    parallel_rows(L.nx, L.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j)
            for (int kb = 0; kb < blocks(L.nx); ++kb) {
                bool all = true;
                for (int i = kb * kLanes; i < (kb + 1) * kLanes && all; ++i) {
                    const idx k = pad(L, i, j);
                    all = L.d[k] == L.inner_dd && standard(k) && L.fd[k] == L.inner_d &&
                          L.finvd[k] == L.inner_invd;
                }
                L.inner[static_cast<std::size_t>(j) * blocks(L.nx) + kb] = all;
            }
    });
}

// Sum of per-piece values, then the mean of each floating piece removed from v.
template <class T>
void remove_floating_means(Multigrid& mg, T* v) {
    const MgLevel& L = mg.levels[0];
    std::fill(mg.piece_sum.begin(), mg.piece_sum.begin() + mg.npieces, 0.0);
    for (int j = 0; j < L.ny; ++j)
        for (int i = 0; i < L.nx; ++i) {
            const int p = mg.piece[static_cast<std::size_t>(j) * L.nx + i];
            if (p >= 0 && mg.piece_floating[static_cast<std::size_t>(p)])
                mg.piece_sum[static_cast<std::size_t>(p)] += v[pad(L, i, j)];
        }
    for (int j = 0; j < L.ny; ++j)
        for (int i = 0; i < L.nx; ++i) {
            const int p = mg.piece[static_cast<std::size_t>(j) * L.nx + i];
            if (p >= 0 && mg.piece_floating[static_cast<std::size_t>(p)])
                v[pad(L, i, j)] -= static_cast<T>(mg.piece_sum[static_cast<std::size_t>(p)] /
                                                  mg.piece_count[static_cast<std::size_t>(p)]);
        }
}

// to[i] = from[i] on the unknowns (a piece), 0 elsewhere, along a row.
KB_WIDE void take_unknowns(const double* __restrict from, const int* __restrict piece, int n,
                           double* __restrict to) {
    for (int i = 0; i < n; ++i) to[i] = piece[i] >= 0 ? from[i] : 0.0;
}

// The sum of |v| over a row's unknowns.
KB_WIDE double unknowns_size(const double* __restrict v, const int* __restrict piece, int n) {
    return lane_sum(n, [&](int i) { return piece[i] >= 0 ? std::fabs(v[i]) : 0.0; });
}

// Row sums in parallel, then added in row order: the same bits on any number of threads.
double sum_rows(const double* rowsum, int ny) {
    double s = 0;
    for (int j = 0; j < ny; ++j) s += rowsum[j];
    return s;
}

template <class T>
double dot(const MgLevel& L, const double* a, const T* b, double* rowsum) {
    solve_rows(L.nx, L.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const idx row = pad(L, 0, j);
            rowsum[j] = dot_row(a + row, b + row, L.nx);
        }
    });
    return sum_rows(rowsum, L.ny);
}

// The inverse of the coarsest level's operator, column by column from its Cholesky factor
// (in double; the rows keep the level's order, so the factor stays within each row's band
// unless y wraps). A piece with no held value is known only up to a constant: one of its
// cells is held as well (its diagonal doubled), which leaves a compatible right-hand side's
// solution as it is, shifted to 0 at that cell.
void factor_coarsest(Multigrid& mg) {
    MgLevel& L = mg.levels.back();
    const idx s = L.stride;
    int n = 0;
    std::fill(mg.direct_row.begin(), mg.direct_row.end(), -1);
    for (int j = 0; j < L.ny; ++j)
        for (int i = 0; i < L.nx; ++i)
            if (const idx k = pad(L, i, j); L.d[k] > 0.0) {
                mg.direct_row[static_cast<std::size_t>(k)] = n;
                mg.direct_cell[static_cast<std::size_t>(n++)] = k;
            }
    mg.direct_n = n;
    const std::size_t un = static_cast<std::size_t>(n);
    double* a = mg.direct_work.data();
    auto at = [un, a](int r, int c) -> double& {
        return a[un * static_cast<std::size_t>(r) + static_cast<std::size_t>(c)];
    };
    std::fill(a, a + un * un, 0.0);
    const bool wx = pads_wrap(mg.wrap_x, L.nx), wy = pads_wrap(mg.wrap_y, L.ny);
    for (int r = 0; r < n; ++r) {
        const idx k = mg.direct_cell[static_cast<std::size_t>(r)];
        const int i = static_cast<int>((k - kRowStart) % s);
        const int j = static_cast<int>((k - kRowStart) / s) - 1;
        at(r, r) = L.d[k];
        auto couple = [&](double c, int i2, int j2) {
            const int q = mg.direct_row[static_cast<std::size_t>(pad(L, i2, j2))];
            if (c == 0.0 || q < 0 || q == r) return;
            at(r, q) -= c;
            at(q, r) -= c;
        };
        if (i + 1 < L.nx || wx) couple(L.ce[k], (i + 1) % L.nx, j);
        if (j + 1 < L.ny || wy) couple(L.cn[k], i, (j + 1) % L.ny);
    }
    // Pieces without a held value: each gets one held cell, its last.
    int* piece = mg.direct_piece.data();
    int* todo = mg.stack.data();  // (scratch here; the fine pieces' search refills it)
    std::fill(piece, piece + n, -1);
    for (int r0 = 0; r0 < n; ++r0) {
        if (piece[r0] >= 0) continue;
        piece[r0] = r0;
        int top = 0, last = r0;
        bool held = false;
        todo[top++] = r0;
        while (top > 0) {
            const int r = todo[--top];
            last = std::max(last, r);
            const auto k = static_cast<std::size_t>(mg.direct_cell[static_cast<std::size_t>(r)]);
            for (const auto& h : L.held) held = held || h[k] != 0.0;
            for (int q = 0; q < n; ++q)
                if (piece[q] < 0 && at(r, q) != 0.0) {
                    piece[q] = r0;
                    todo[top++] = q;
                }
        }
        if (!held) at(last, last) *= 2;
    }
    // Cholesky factor in the lower triangle, within each row's profile.
    int* first = mg.direct_first.data();
    for (int r = 0; r < n; ++r) {
        int f = 0;
        while (f < r && at(r, f) == 0.0) ++f;
        first[r] = f;
    }
    for (int r = 0; r < n; ++r) {
        for (int c = first[r]; c <= r; ++c) {
            double v = at(r, c);
            for (int k = std::max(first[r], first[c]); k < c; ++k) v -= at(r, k) * at(c, k);
            if (c < r) {
                at(r, c) = v / at(c, c);
            } else {
                at(r, r) = v > 0.0 ? std::sqrt(v) : 0.0;
            }
        }
        if (!(at(r, r) > 0.0)) at(r, r) = std::numeric_limits<double>::infinity();
    }
    // The factor's transpose too, and each column's last row within the profile, so that
    // both substitutions run along rows (they vectorise). Then column c of the inverse from
    // L y = e_c and L^T x = y (x in place of y), its rows from c on; the rest by symmetry.
    double* u = mg.direct_upper.data();
    int* last = mg.direct_last.data();
    std::fill(u, u + un * un, 0.0);
    for (int r = 0; r < n; ++r) {
        for (int c = first[r]; c <= r; ++c) {
            u[un * static_cast<std::size_t>(c) + static_cast<std::size_t>(r)] = at(r, c);
            if (at(r, c) != 0.0) last[c] = r;  // (rows in order: the last one stays)
        }
        at(r, r) = 1.0 / at(r, r);
    }
    double* y = mg.direct_column.data();
    const std::size_t ds = static_cast<std::size_t>(mg.direct_stride);
    float* inv = mg.direct_inverse.data();
    std::fill(mg.direct_inverse.begin(), mg.direct_inverse.end(), 0.0f);
    for (int c = 0; c < n; ++c) {
        std::fill(y, y + n, 0.0);
        y[c] = 1.0;
        int reach = c;  // y is 0 past it
        for (int r = c; r < n; ++r) {
            const double v = y[r] *= at(r, r);
            const double* ur = u + un * static_cast<std::size_t>(r);
            if (v == 0.0) continue;
            for (int q = r + 1; q <= last[r]; ++q) y[q] -= ur[q] * v;
            reach = std::max(reach, last[r]);
        }
        for (int r = reach; r >= c; --r) {
            const double v = y[r] *= at(r, r);
            const double* lr = a + un * static_cast<std::size_t>(r);
            for (int k = std::max(first[r], c); k < r; ++k) y[k] -= lr[k] * v;
        }
        for (int r = c; r < n; ++r) {
            const float v = static_cast<float>(y[r]);
            inv[static_cast<std::size_t>(c) * ds + static_cast<std::size_t>(r)] = v;
            inv[static_cast<std::size_t>(r) * ds + static_cast<std::size_t>(c)] = v;
        }
    }
}

}  // namespace

bool multigrid_allocate(Multigrid& mg, int nx, int ny, bool wrap_x, bool wrap_y) {
    mg = Multigrid{};
    if (nx <= 0 || ny <= 0) return false;
    mg.wrap_x = wrap_x;
    mg.wrap_y = wrap_y;
    try {
        int cx = nx, cy = ny;
        for (;;) {
            MgLevel L;
            L.nx = cx;
            L.ny = cy;
            L.stride = (cx + 2 + kLineFloats - 1) / kLineFloats * kLineFloats;
            const std::size_t m = level_size(L);
            for (auto* v : {&L.ce, &L.cn, &L.d}) v->assign(m, 0.0);
            L.x.assign(m + kLanes, 0.0f);  // slack for the prolongation's wide loads
            L.b.assign(m, 0.0f);
            for (auto* v : {&L.fd, &L.finvd}) v->assign(m, 0.0f);
            for (auto& h : L.held) h.assign(m, 0.0);
            L.inner.assign(static_cast<std::size_t>(cx / kLanes) * cy, 0);
            L.uniform = mg.levels.empty();
            if (!L.uniform)
                for (auto* v : {&L.fce, &L.fcn}) v->assign(m, 0.0f);
            mg.levels.push_back(std::move(L));
            if (static_cast<long long>(cx) * cy <= kDirectCells) break;
            cx = (cx + 1) / 2;
            cy = (cy + 1) / 2;
        }
        const std::size_t n = static_cast<std::size_t>(nx) * ny;
        const std::size_t m = level_size(mg.levels[0]);
        mg.piece.assign(n, -1);
        mg.stack.assign(n, 0);
        // (a row holds at most half its count of runs, rounded up)
        for (auto* v : {&mg.run_from, &mg.run_to})
            v->assign(static_cast<std::size_t>(ny) * ((nx + 1) / 2), 0);
        mg.piece_sum.assign(n, 0.0);
        mg.piece_count.assign(n, 0.0);
        mg.piece_floating.assign(n, 0);
        for (auto* v : {&mg.cx, &mg.cr, &mg.cp}) v->assign(m, 0.0);
        mg.rowsum.assign(2 * static_cast<std::size_t>(ny), 0.0);
        const MgLevel& last = mg.levels.back();
        const std::size_t cells = static_cast<std::size_t>(last.nx) * last.ny;
        mg.direct_stride = static_cast<int>((cells + kLanes - 1) / kLanes * kLanes);
        const std::size_t ds = static_cast<std::size_t>(mg.direct_stride);
        mg.direct_inverse.assign(ds * ds, 0.0f);
        mg.direct_b.assign(2 * ds, 0.0f);
        mg.direct_cell.assign(cells, 0);
        mg.direct_row.assign(level_size(last), -1);
        mg.direct_work.assign(cells * cells, 0.0);
        mg.direct_upper.assign(cells * cells, 0.0);
        mg.direct_column.assign(cells, 0.0);
        for (auto* v : {&mg.direct_piece, &mg.direct_first, &mg.direct_last})
            v->assign(cells, 0);
        mg.transfer.resize(mg.levels.size() - 1);
        mg.whole.resize(mg.levels.size() - 1);
        for (std::size_t l = 0; l + 1 < mg.levels.size(); ++l) {
            const MgLevel& L = mg.levels[l];
            mg.transfer[l].assign(static_cast<std::size_t>(L.nx) * L.ny, 0);
            mg.whole[l].assign(static_cast<std::size_t>(blocks(L.nx)) * L.ny, 0);
        }
    } catch (const std::bad_alloc&) {
        mg = Multigrid{};
        return false;
    } catch (const std::length_error&) {
        mg = Multigrid{};
        return false;
    }
    return true;
}

namespace {

// Connected pieces of the fine unknowns, numbered in the order their first cells come in row
// order, with each piece's count. A row's runs of unknowns are joined (union-find, the
// parents kept in `stack`, each set under its first run) to the runs they touch in the row
// before, and across a periodic edge.
void label_pieces(Multigrid& mg, const unsigned char* role) {
    const int nx = mg.levels[0].nx, ny = mg.levels[0].ny;
    int* parent = mg.stack.data();
    int* from = mg.run_from.data();
    int* to = mg.run_to.data();
    auto find = [parent](int r) {
        while (parent[r] != r) {
            parent[r] = parent[parent[r]];
            r = parent[r];
        }
        return r;
    };
    auto join = [&](int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    };
    // The runs [r0, r1) of one row against [q0, q1) of another, `shift` cells before it.
    auto join_rows = [&](int r0, int r1, int q0, int q1, int shift) {
        for (int r = r0, q = q0; r < r1 && q < q1;) {
            const int a0 = from[r] - shift, a1 = to[r] - shift;
            if (to[q] <= a0) {
                ++q;
                continue;
            }
            if (from[q] < a1) join(r, q);
            if (to[q] > a1)
                ++r;
            else
                ++q;
        }
    };
    int runs = 0, before = 0, first_row_end = 0;
    for (int j = 0; j < ny; ++j) {
        const int start = runs;
        const unsigned char* row = role + static_cast<std::size_t>(j) * nx;
        for (int i = 0; i < nx;) {
            if (row[i] != MG_UNKNOWN) {
                ++i;
                continue;
            }
            const int i0 = i;
            while (i < nx && row[i] == MG_UNKNOWN) ++i;
            from[runs] = j * nx + i0;
            to[runs] = j * nx + i;
            parent[runs] = runs;
            ++runs;
        }
        if (mg.wrap_x && nx > 1 && runs - start >= 2 && from[start] == j * nx &&
            to[runs - 1] == (j + 1) * nx)
            join(start, runs - 1);
        if (j > 0) join_rows(start, runs, before, start, nx);
        if (j == 0) first_row_end = runs;
        before = start;
    }
    if (mg.wrap_y && ny > 1) join_rows(before, runs, 0, first_row_end, (ny - 1) * nx);
    std::fill(mg.piece.begin(), mg.piece.end(), -1);
    mg.npieces = 0;
    for (int r = 0; r < runs; ++r) {
        const int root = find(r);
        int id;
        if (root == r) {
            id = mg.npieces++;
            mg.piece_floating[static_cast<std::size_t>(id)] = 1;
            mg.piece_count[static_cast<std::size_t>(id)] = 0;
        } else {
            id = mg.piece[static_cast<std::size_t>(from[root])];
        }
        std::fill(mg.piece.data() + from[r], mg.piece.data() + to[r], id);
        mg.piece_count[static_cast<std::size_t>(id)] += to[r] - from[r];
    }
}

}  // namespace

void multigrid_set_operator(Multigrid& mg, const unsigned char* role, double dx, double dy) {
    if (mg.levels.empty()) return;
    MgLevel& F = mg.levels[0];
    const int nx = F.nx, ny = F.ny;
    const double kx = 1.0 / (dx * dx), ky = 1.0 / (dy * dy);
    clear_level(F);
    auto at = [nx](int i, int j) { return static_cast<std::size_t>(j) * nx + i; };
    // Neighbour (i + di, j + dj) with wrapping, or -1 past a bounded edge or onto itself.
    auto neighbour = [&](int i, int j, int di, int dj) -> long long {
        int a = i + di, b = j + dj;
        if (a < 0 || a >= nx) {
            if (!mg.wrap_x) return -1;
            a = (a + nx) % nx;
        }
        if (b < 0 || b >= ny) {
            if (!mg.wrap_y) return -1;
            b = (b + ny) % ny;
        }
        if (a == i && b == j) return -1;
        return static_cast<long long>(at(a, b));
    };
    static constexpr int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    parallel_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j)
            for (int i = 0; i < nx; ++i) {
                if (role[at(i, j)] != MG_UNKNOWN) continue;
                const idx k = pad(F, i, j);
                int faces_x = 0, faces_y = 0;
                for (const auto& dd : dirs) {
                    const long long q = neighbour(i, j, dd[0], dd[1]);
                    if (q < 0) continue;
                    const unsigned char rq = role[static_cast<std::size_t>(q)];
                    if (rq == MG_EXCLUDED) continue;
                    ++(dd[0] != 0 ? faces_x : faces_y);
                    if (rq == MG_FIXED)
                        F.held[static_cast<std::size_t>(&dd - dirs)][static_cast<std::size_t>(k)] =
                            dd[0] != 0 ? kx : ky;
                    if (rq == MG_UNKNOWN && dd[0] == 1) F.ce[k] = kx;
                    if (rq == MG_UNKNOWN && dd[1] == 1) F.cn[k] = ky;
                }
                F.d[k] = kx * faces_x + ky * faces_y;
            }
    });
    halo_couplings(F, mg.wrap_x, mg.wrap_y);
    mg.kx = kx;
    mg.ky = ky;
    F.kx = static_cast<float>(kx);
    F.ky = static_cast<float>(ky);
    for (std::size_t l = 1; l < mg.levels.size(); ++l)
        coarsen_operator(mg.levels[l - 1], mg.levels[l], kx, ky, mg.wrap_x, mg.wrap_y);
    for (MgLevel& L : mg.levels) {
        round_level(L);
        mark_inner(L, kx, ky);
    }
    for (std::size_t l = 0; l + 1 < mg.levels.size(); ++l) transfer_codes(mg, l);
    factor_coarsest(mg);

    label_pieces(mg, role);
    // (the fixed cells are few: each marks the pieces beside it)
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            if (role[at(i, j)] != MG_FIXED) continue;
            for (const auto& dd : dirs)
                if (const long long q = neighbour(i, j, dd[0], dd[1]); q >= 0)
                    if (const int id = mg.piece[static_cast<std::size_t>(q)]; id >= 0)
                        mg.piece_floating[static_cast<std::size_t>(id)] = 0;
        }
    mg.any_floating = std::any_of(mg.piece_floating.begin(),
                                  mg.piece_floating.begin() + mg.npieces,
                                  [](unsigned char f) { return f != 0; });
}

void multigrid_apply(const Multigrid& mg, const double* x, double* y) {
    const MgLevel& F = mg.levels[0];
    std::vector<double> v(F.d.size(), 0.0), w(F.d.size(), 0.0);
    for (int j = 0; j < F.ny; ++j)  // the unknowns only, as the solve holds them
        for (int i = 0; i < F.nx; ++i) {
            const std::size_t c = static_cast<std::size_t>(j) * F.nx + i;
            v[pad(F, i, j)] = mg.piece[c] >= 0 ? x[c] : 0.0;
        }
    apply_level(mg, v.data(), w.data());
    for (int j = 0; j < F.ny; ++j)
        std::copy_n(w.data() + pad(F, 0, j), F.nx, y + static_cast<std::size_t>(j) * F.nx);
}

MgReport multigrid_solve(Multigrid& mg, double* x, const double* b, double tol, int max_cycles) {
    MgReport rep;
    if (mg.levels.empty()) return rep;
    MgLevel& F = mg.levels[0];
    const int nx = F.nx, ny = F.ny;
    double *rows = mg.rowsum.data(), *rows2 = rows + ny;
    double *X = mg.cx.data(), *r = mg.cr.data(), *p = mg.cp.data();
    auto inner = [&](int j) { return row_marks(F.inner, j, nx); };

    // Right-hand side and start on the unknowns only. (A start from zero, the usual case,
    // needs no product, and its iterate is first written by the first correction.)
    solve_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const std::size_t c = static_cast<std::size_t>(j) * nx;
            const idx k = pad(F, 0, j);
            take_unknowns(b + c, mg.piece.data() + c, nx, r + k);
            rows[j] = unknowns_size(x + c, mg.piece.data() + c, nx);
            rows2[j] = dot_row(r + k, r + k, nx);
        }
    });
    const bool cold = sum_rows(rows, ny) == 0.0;
    if (!cold)
        solve_rows(nx, ny, [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j) {
                const std::size_t c = static_cast<std::size_t>(j) * nx;
                take_unknowns(x + c, mg.piece.data() + c, nx, X + pad(F, 0, j));
            }
        });
    double bb = sum_rows(rows2, ny);
    if (mg.any_floating) {
        remove_floating_means(mg, r);
        bb = dot(F, r, r, rows);
    }
    const double bnorm = std::sqrt(bb);
    if (bnorm == 0.0) {
        for (std::size_t c = 0; c < static_cast<std::size_t>(nx) * ny; ++c) x[c] = 0.0;
        return rep;
    }
    // The cycle sees the residual scaled by 1 / |b|, inside single precision's range
    // whatever the units; the iteration scales its correction back, and conjugate
    // gradients do not mind a constant factor in the preconditioner.
    const double scale = 1.0 / bnorm;
    float* fb = F.b.data();
    // The residual b - A X into the cycle's right-hand side; r keeps b.
    if (!cold) halo(F, X, mg.wrap_x, mg.wrap_y);
    solve_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const idx row = pad(F, 0, j);
            rows[j] = cold ? start_row(r + row, nullptr, fb + row, F, inner(j), mg.kx, mg.ky,
                                       row, scale)
                           : residual_row(X + row, r + row, fb + row, F, inner(j), mg.kx,
                                          mg.ky, row, scale);
        }
    });
    double rel = std::sqrt(sum_rows(rows, ny)) / bnorm;
    rep.residual = rel;
    rep.converged = rel <= tol;
    // A cycle cuts the error whatever its size, so the iteration is x += M (b - A x), with
    // the forward cycle as M and the residual made in double each time (the one reported).
    // A piece known up to a constant: the cycle's constant part does nothing to the
    // residual; drop it, so that the solution keeps a zero mean.
    bool stalled = false;
    while (!rep.converged && rep.cycles < max_cycles) {
        vcycle(mg, 0, kForwardCycle);
        if (mg.any_floating) remove_floating_means(mg, F.x.data());
        correct_and_residual(mg, X, r, bnorm, scale, rows, cold && rep.cycles == 0);
        ++rep.cycles;
        const double last = rel;
        rel = std::sqrt(sum_rows(rows, ny)) / bnorm;
        rep.residual = rel;
        rep.converged = rel <= tol;
        if (!std::isfinite(rel)) break;
        if (!rep.converged && !(rel <= kStall * last)) {
            stalled = true;
            break;
        }
    }
    // A layout on which that cycle falls short goes on by conjugate gradients, preconditioned
    // by the symmetric cycle, from where the iteration got to.
    if (stalled && rep.cycles < max_cycles) {
        halo(F, X, mg.wrap_x, mg.wrap_y);
        solve_rows(nx, ny, [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j) {
                const idx row = pad(F, 0, j);
                rows[j] = start_row(r + row, X + row, fb + row, F, inner(j), mg.kx, mg.ky, row,
                                    scale);
            }
        });
        // z = M r into the fine level's x, and r . z
        auto precondition = [&]() {
            vcycle(mg, 0, kSymmetricCycle);
            // (the constant part would build up in the directions until A p is mostly
            // rounding and the iteration broke down short of a tight tolerance)
            if (mg.any_floating) remove_floating_means(mg, F.x.data());
            return dot(F, r, F.x.data(), rows);
        };
        double rz = precondition(), beta = 0;
        for (bool first = true; rep.cycles < max_cycles; first = false) {
            direction_apply(mg, F.x.data(), beta, first, p, rows);
            const double pq = sum_rows(rows, ny);
            if (!(pq > 0.0) || !std::isfinite(pq)) break;
            const double alpha = rz / pq;
            solve_rows(nx, ny, [&](int j0, int j1) {
                for (int j = j0; j < j1; ++j) {
                    const idx row = pad(F, 0, j);
                    rows[j] = step_row(X + row, p + row, r + row, fb + row, F, inner(j), mg.kx,
                                       mg.ky, row, alpha, scale);
                }
            });
            ++rep.cycles;
            ++rep.cg_cycles;
            rel = std::sqrt(sum_rows(rows, ny)) / bnorm;
            rep.residual = rel;
            rep.converged = rel <= tol;
            if (rep.converged || !std::isfinite(rel)) break;
            const double rz_new = precondition();
            beta = rz_new / rz;
            rz = rz_new;
        }
    }
    if (cold && rep.cycles == 0) {  // (no cycle wrote the iterate: it is still 0)
        std::fill(x, x + static_cast<std::size_t>(nx) * ny, 0.0);
        return rep;
    }
    if (mg.any_floating) remove_floating_means(mg, X);
    solve_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const std::size_t c = static_cast<std::size_t>(j) * nx;
            take_unknowns(X + pad(F, 0, j), mg.piece.data() + c, nx, x + c);
        }
    });
    return rep;
}

}  // namespace kb

// Red-black Gauss-Seidel. A cell of one colour depends only on the other colour's, so each
// thread runs down its rows updating row j in the first colour and row j - 1 in the second,
// and the second colour of its first and last rows waits until every thread's first colour
// is done: the same bits as two whole passes, on any number of threads, with one trip
// through memory.
// A row is updated sixteen cells at a time: every cell's update is computed from wide loads
// and the colour's cells take theirs in one blend (a strided loop over one colour stays
// scalar). In place is safe: an update reads only the other colour, which the blend keeps.
// Pointers are at the row's first cell; the pad past each end is read, never written.
#include "solver/mg/smoother.hpp"

#include <algorithm>

#include "solver/mg/level.hpp"
#include "solver/mg/stencil.hpp"
#include "solver/mg/wide.hpp"

namespace kb::mg {
namespace {

// A coarser level's row, its couplings in arrays (the interior stencil as constants where
// marked).
[[gnu::always_inline]] inline void relax_row_coupled(
    float* __restrict x, const float* __restrict b, const float* __restrict ce,
    const float* __restrict cn, const float* __restrict invd,
    const unsigned char* __restrict inner, const MgLevel& L, idx s, int n, int i0, float w) {
    const vi take = colour_lanes(i0);
    const float kce = L.inner_ce, kcn = L.inner_cn, kinvd = L.inner_invd;
    const vf kce_v = vf{} + kce;  // (made once: the compiler would make it per block)
    RowBlocks<vf, float> r(x, s, n);
    WestCouplings cw(ce);
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        r.at(i);
        vf t;
        if (inner[i / kLanes]) {
            t = relaxed(kinvd, load(b + i),
                        coupled_terms(kce, kce, kcn, kcn, r.east(), r.west(), r.north(i),
                                      r.south(i)));
            cw.passed(kce_v);
        } else {
            const vf e = load(ce + i);
            t = relaxed(load(invd + i), load(b + i),
                        coupled_terms(e, cw.of(e), load(cn + i), load(cn + i - s), r.east(),
                                      r.west(), r.north(i), r.south(i)));
            cw.passed(e);
        }
        const vf c = r.centre();
        store(x + i, take ? c + w * (t - c) : c);
        r.advance();
    }
    for (; i < n; ++i)
        if ((i & 1) == i0) {
            const float t = relaxed(invd[i], b[i],
                                    coupled_terms(ce[i], ce[i - 1], cn[i], cn[i - s], x[i + 1],
                                                  x[i - 1], x[i + s], x[i - s]));
            x[i] += w * (t - x[i]);
        }
}

// The finest level's row: no coupling arrays are read (a face to a cell outside the
// equation reads that cell's x, which stays 0: its inverse diagonal is 0, and no correction
// reaches it).
[[gnu::always_inline]] inline void relax_row_uniform(
    float* __restrict x, const float* __restrict b, const float* __restrict invd,
    const unsigned char* __restrict inner, float kinvd, float kx, float ky, idx s, int n, int i0,
    float w) {
    const vi take = colour_lanes(i0);
    const vf kinvd_v = vf{} + kinvd;
    RowBlocks<vf, float> r(x, s, n);
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        r.at(i);
        const vf t = relaxed(inner[i / kLanes] ? kinvd_v : load(invd + i), load(b + i),
                             uniform_terms(kx, ky, r.east(), r.west(), r.north(i), r.south(i)));
        const vf c = r.centre();
        store(x + i, take ? c + w * (t - c) : c);
        r.advance();
    }
    for (; i < n; ++i)
        if ((i & 1) == i0) {
            const float t = relaxed(
                invd[i], b[i], uniform_terms(kx, ky, x[i + 1], x[i - 1], x[i + s], x[i - s]));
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
        relax_row_coupled(L.x.data() + row, L.b.data() + row, L.fce.data() + row,
                          L.fcn.data() + row, L.finvd.data() + row, inner, L, s, L.nx, i0, w);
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

// One sweep, colour `first` then the other (relaxed by w2).
void sweep(MgLevel& L, int first, bool wrap_x, bool wrap_y, float w, float w2, bool from_zero) {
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
        solve_rows(L.nx / 2, L.ny, [&](int j0, int j1) { relax_rows(L, j0, j1, colour, w); });
    }
}

}  // namespace

void smooth(MgLevel& L, const SmoothShape& shape) {
    // An odd count of cells across a periodic direction puts two cells of one colour side by
    // side at the wrap: then x starts cleared and the sweeps go colour by colour, each
    // relaxed by w (where the colouring breaks, the last half-sweep has no colour of its own
    // to finish).
    const bool coloured = !(shape.wrap_x && (L.nx & 1)) && !(shape.wrap_y && (L.ny & 1));
    if (shape.from_zero && (!coloured || shape.sweeps == 0))
        std::fill(L.x.begin(), L.x.end(), 0.0f);
    for (int s = 0; s < shape.sweeps; ++s) {
        if (!coloured) {
            sweep_plain(L, shape.first, shape.wrap_x, shape.wrap_y, shape.w);
            continue;
        }
        const float w2 = s == shape.sweeps - 1 ? shape.last_w : shape.w;
        sweep(L, shape.first, shape.wrap_x, shape.wrap_y, shape.w, w2,
              shape.from_zero && s == 0);
    }
}

}  // namespace kb::mg

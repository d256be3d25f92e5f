#include "solver/mg/transfer.hpp"

#include <algorithm>

#include "solver/mg/level.hpp"
#include "solver/mg/stencil.hpp"
#include "solver/mg/wide.hpp"

namespace kb::mg {

// The weights for sixteen codes (beside the scalar ones, which a nested scope would hide).
inline vf bits(vi c, int k) { return __builtin_convertvector((c >> k) & 1, vf); }
inline vf w_x(vi c) { return bits(c, 0) * (3.0f / 16); }
inline vf w_y(vi c) { return bits(c, 1) * (3.0f / 16); }
inline vf w_d(vi c) { return bits(c, 2) * (1.0f / 16); }
inline vf w_p(vi c) { return bits(c, 3) * (((1.0f - w_x(c)) - w_y(c)) - w_d(c)); }

namespace {

// A block of sixteen cells whose cells all draw on every neighbour (the usual case away
// from edges and walls) takes the weights its codes decode to (9, 3, 3 and 1 sixteenths) as
// constants.
constexpr Code kWhole = NB_X | NB_Y | NB_D | FINE_IN;
constexpr float kWholeP = w_p(kWhole), kWholeX = w_x(kWhole), kWholeY = w_y(kWhole),
                kWholeD = w_d(kWhole);

// Sixteen fine cells' coarse values from a block starting one coarse cell west of their
// parents: each pair's parent, and the neighbour across its nearer edge (west for the first
// of a pair, east for the second).
inline vf parents(vf a) {
    return __builtin_shufflevector(a, a, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8);
}
inline vf sides(vf a) {
    return __builtin_shufflevector(a, a, 0, 2, 1, 3, 2, 4, 3, 5, 4, 6, 5, 7, 6, 8, 7, 9);
}

// Coarse index a + s, wrapped or -1 when outside.
inline int coarse_nb(int a, int s, int n, bool wrap) {
    const int b = a + s;
    if (b >= 0 && b < n) return b;
    return wrap ? (b + n) % n : -1;
}

// The code of fine cell (i, j) of F over its coarse level C.
Code cell_code(const Multigrid& mg, const MgLevel& F, const MgLevel& C, int i, int j) {
    auto in = [&](int I, int J) { return I >= 0 && J >= 0 && C.d[pad(C, I, J)] > 0.0; };
    if (!(F.d[pad(F, i, j)] > 0.0 && in(i >> 1, j >> 1))) return 0;
    Code c = FINE_IN;
    const int I = i >> 1, J = j >> 1;
    const int X = coarse_nb(I, side(i), C.nx, mg.wrap_x);
    const int Y = coarse_nb(J, side(j), C.ny, mg.wrap_y);
    // (a wrapped neighbour that is the cell itself lends its weight too: the same value, and
    // its pad holds none) nor one across a wall: the fine face toward it must couple (to a
    // cell or a held value)
    const idx k = pad(F, i, j);
    const std::size_t u = static_cast<std::size_t>(k);
    const bool open_x = (side(i) > 0 ? F.ce[k] : F.ce[k - 1]) != 0.0 ||
                        F.held[side(i) > 0 ? 0 : 1][u] != 0.0;
    const bool open_y = (side(j) > 0 ? F.cn[k] : F.cn[k - F.stride]) != 0.0 ||
                        F.held[side(j) > 0 ? 2 : 3][u] != 0.0;
    if (X != I && in(X, J) && open_x) c |= NB_X;
    if (Y != J && in(I, Y) && open_y) c |= NB_Y;
    if (in(X, Y) && (c & NB_X) && (c & NB_Y)) c |= NB_D;
    return c;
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
// A block's parents from its own weights `own` and its side weights `nb`, with the side
// weights of the blocks before and after.
inline vf8 block_sums(vf own, vf before, vf nb, vf after) {
    const vf8 even = __builtin_shufflevector(own, own, 0, 2, 4, 6, 8, 10, 12, 14);
    const vf8 odd = __builtin_shufflevector(own, own, 1, 3, 5, 7, 9, 11, 13, 15);
    const vf8 west = __builtin_shufflevector(before, nb, 15, 17, 19, 21, 23, 25, 27, 29);
    const vf8 east = __builtin_shufflevector(nb, after, 2, 4, 6, 8, 10, 12, 14, 16);
    return (even + odd) + (west + east);
}
// (one pass in registers with its window for the tail, kept whole: split, the weighted
// blocks would go through memory)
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
    RowBlocks<vf, float> r(x, s, n);
    restrict_row(
        [&](int i) __attribute__((always_inline)) {
            r.at(i);
            const vf res = residual(load(b + i), inner[i / kLanes] ? kd_v : load(d + i),
                                    r.centre(),
                                    uniform_terms(kx, ky, r.east(), r.west(), r.north(i),
                                                  r.south(i)));
            r.advance();
            return res;
        },
        [&](int i) __attribute__((always_inline)) {
            return residual(b[i], d[i], x[i],
                            uniform_terms(kx, ky, x[i + 1], x[i - 1], x[i + s], x[i - s]));
        },
        c, whole, n, m, outp, outy);
}

// A row of a coarser level, with its couplings (the interior stencil as constants where
// marked).
KB_WIDE void restrict_row_coupled(const float* __restrict b, const float* __restrict x,
                                  const float* __restrict ce, const float* __restrict cn,
                                  const float* __restrict d,
                                  const unsigned char* __restrict inner, const MgLevel& L, idx s,
                                  const Code* __restrict c, const unsigned char* __restrict whole,
                                  int n, int m, float* __restrict outp, float* __restrict outy) {
    const float kce = L.inner_ce, kcn = L.inner_cn, kd = L.inner_d;
    const vf kce_v = vf{} + kce;
    RowBlocks<vf, float> r(x, s, n);
    WestCouplings cw(ce);
    restrict_row(
        [&](int i) __attribute__((always_inline)) {
            r.at(i);
            vf res;
            if (inner[i / kLanes]) {
                res = residual(load(b + i), kd, r.centre(),
                               coupled_terms(kce, kce, kcn, kcn, r.east(), r.west(), r.north(i),
                                             r.south(i)));
                cw.passed(kce_v);
            } else {
                const vf e = load(ce + i);
                res = residual(load(b + i), load(d + i), r.centre(),
                               coupled_terms(e, cw.of(e), load(cn + i), load(cn + i - s),
                                             r.east(), r.west(), r.north(i), r.south(i)));
                cw.passed(e);
            }
            r.advance();
            return res;
        },
        [&](int i) __attribute__((always_inline)) {
            return residual(b[i], d[i], x[i],
                            coupled_terms(ce[i], ce[i - 1], cn[i], cn[i - s], x[i + 1], x[i - 1],
                                          x[i + s], x[i - s]));
        },
        c, whole, n, m, outp, outy);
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

// What crossed a periodic edge into the coarse pad folded back into the cells it belongs
// to, and the pad cleared.
void fold_pads(MgLevel& C, bool wrap_x, bool wrap_y) {
    float* b = C.b.data();
    if (wrap_y) {
        for (int i = -1; i <= C.nx; ++i) {
            b[pad(C, i, 0)] += b[pad(C, i, C.ny)];
            b[pad(C, i, C.ny - 1)] += b[pad(C, i, -1)];
        }
    }
    if (wrap_x) {
        for (int j = 0; j < C.ny; ++j) {
            b[pad(C, 0, j)] += b[pad(C, C.nx, j)];
            b[pad(C, C.nx - 1, j)] += b[pad(C, -1, j)];
        }
    }
    for (int i = -1; i <= C.nx; ++i) b[pad(C, i, -1)] = b[pad(C, i, C.ny)] = 0.0f;
    for (int j = 0; j < C.ny; ++j) b[pad(C, -1, j)] = b[pad(C, C.nx, j)] = 0.0f;
}

}  // namespace

void transfer_codes(Multigrid& mg, std::size_t l) {
    const MgLevel& F = mg.levels[l];
    const MgLevel& C = mg.levels[l + 1];
    std::vector<std::int32_t>& code = mg.transfer[l];
    parallel_rows(F.nx, F.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            for (int i = 0; i < F.nx; ++i)
                code[static_cast<std::size_t>(j) * F.nx + i] = cell_code(mg, F, C, i, j);
            for (int k = 0; k < blocks(F.nx); ++k) {
                const Code* c = code.data() + static_cast<std::size_t>(j) * F.nx + kLanes * k;
                mg.whole[l][static_cast<std::size_t>(j) * blocks(F.nx) + k] =
                    std::all_of(c, c + kLanes, [](Code v) { return v == kWhole; });
            }
        }
    });
}

// The transpose of the prolongation applied to the fine residual, gathered per coarse cell
// (the pad catches what crosses a periodic edge and is folded back after). Each thread owns
// a block of coarse rows (the first and last also the pad rows beyond them) and goes through
// every fine row that reaches them, adding only into its own: each coarse cell gets its
// terms in the same order on any number of threads.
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
                restrict_row_coupled(fb + row, x + row, F.fce.data() + row, F.fcn.data() + row,
                                     F.fd.data() + row, inner, F, s, c, w, F.nx, C.nx, outp,
                                     outy);
        }
    });
    fold_pads(C, mg.wrap_x, mg.wrap_y);
}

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

}  // namespace kb::mg

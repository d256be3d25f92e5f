// Row-sweep building blocks shared by the fused right-hand sides (momentum, scalar): the
// x- and y-differences of the whole-field operators (ddx, ddy, ddx4, ddy4) cell by cell or
// over the inner columns of a row, from the one stencil table; the split of a row into its
// inner columns and its ends; and a small cache of rows keyed by row number.
#pragma once

#include <cstddef>
#include <type_traits>

#include "core/case.hpp"
#include "solver/operators.hpp"
#include "solver/stencil_table.hpp"

namespace kb::rows {

// x-difference of a row: order 0 (too few columns), 2 or 4, as ddx_row / ddx4_row pick it.
struct XOp {
    int nx, order;
    bool wrap;
    double h;
};

inline XOp x_op(const Case& c) {
    const int nx = c.nx;
    const bool wrap = wraps_x_unless_0_or_2(c.periodic);
    if (c.opset == 2 && nx >= 5) return {nx, 4, wrap, 12.0 * c.dx};
    if (nx >= 3) return {nx, 2, wrap, 2.0 * c.dx};
    return {nx, 0, wrap, 0.0};
}

// Stencils reach at most two cells past an end, so a shift by n almost always does; the
// remainder is for anything further.
inline int wrapped(int i, int n) {
    if (i < 0 && i >= -n) return i + n;
    if (i >= n && i < 2 * n) return i - n;
    if (i >= 0 && i < n) return i;
    return ((i % n) + n) % n;
}

inline double dx_at(const double* r, int i, const XOp& x) {
    using namespace stencil;
    const int nx = x.nx;
    if (x.order == 2) {
        if (i > 0 && i < nx - 1)
            return weighted_sum<kCentral2>([&](int k) { return r[i + 1 - 2 * k]; }) / x.h;
        if (!x.wrap) return 0.0;
        return weighted_sum<kCentral2>([&](int k) { return r[wrapped(i + 1 - 2 * k, nx)]; }) /
               x.h;
    }
    if (x.order == 4) {
        if ((i >= 2 && i < nx - 2) || x.wrap) {
            static constexpr int off[4] = {2, 1, -1, -2};
            return weighted_sum<kCentral4>([&](int k) { return r[wrapped(i + off[k], nx)]; }) /
                   x.h;
        }
        if (i == 1) return weighted_sum<kOneSidedLow>([&](int k) { return r[k]; }) / x.h;
        if (i == nx - 2)
            return weighted_sum<kOneSidedHigh>([&](int k) { return r[nx - 1 - k]; }) / x.h;
    }
    return 0.0;
}

// y-difference at row j, as ddy_row / ddy4_row form it: the kind of stencil and its rows.
//   C2: (r1 - r0) / h with rows j-1, j+1;  C4: rows j-2, j-1, j+1, j+2;
//   Lo: one-sided rows 0..4 (j = 1);  Hi: rows ny-1 .. ny-5 (j = ny-2).
enum class YKind { Zero, C2, C4, Lo, Hi };

struct YStencil {
    YKind kind = YKind::Zero;
    int rows[5] = {0, 0, 0, 0, 0};
    int count = 0;
    double h = 0.0;
};

inline YStencil y_stencil(const Case& c, int j) {
    const int ny = c.ny;
    const bool wrap = wraps_y_unless_0_or_1(c.periodic);
    YStencil s;
    if (ny < 3) return s;
    if (c.opset != 2 || ny < 5) {
        if ((j == 0 || j == ny - 1) && !wrap) return s;
        s = {YKind::C2, {wrapped(j - 1, ny), wrapped(j + 1, ny)}, 2, 2.0 * c.dy};
        return s;
    }
    const bool edge = j < 2 || j > ny - 3;
    if (!edge || wrap) {
        s = {YKind::C4,
             {wrapped(j - 2, ny), wrapped(j - 1, ny), wrapped(j + 1, ny), wrapped(j + 2, ny)},
             4, 12.0 * c.dy};
    } else if (j == 1) {
        s = {YKind::Lo, {0, 1, 2, 3, 4}, 5, 12.0 * c.dy};
    } else if (j == ny - 2) {
        s = {YKind::Hi, {ny - 1, ny - 2, ny - 3, ny - 4, ny - 5}, 5, 12.0 * c.dy};
    }
    return s;
}

// The rows of one field at the stencil's positions.
struct YRows {
    const double* r[5];
};

// The stencil rows of y stencil kind K in the table's order, and the table (rows j-1, j+1
// for C2 and j-2 .. j+2 for C4 are kept in increasing order; the table reads from the top).
template <YKind K>
[[gnu::always_inline]] inline int y_row(int k) {
    if constexpr (K == YKind::C2 || K == YKind::C4)
        return (K == YKind::C2 ? 1 : 3) - k;
    else
        return k;
}
template <YKind K>
constexpr const stencil::Weights& y_weights() {
    if constexpr (K == YKind::C2) return stencil::kCentral2;
    else if constexpr (K == YKind::C4) return stencil::kCentral4;
    else if constexpr (K == YKind::Lo) return stencil::kOneSidedLow;
    else return stencil::kOneSidedHigh;
}

// Branch-free differences for the inner loops: x of order O away from the row ends, y of
// the row's stencil kind K.
template <int O>
[[gnu::always_inline]] inline double dxc(const double* __restrict r, int i, double h) {
    using namespace stencil;
    if constexpr (O == 2)
        return weighted_sum<kCentral2>(
                   [&](int k) __attribute__((always_inline)) { return r[i + 1 - 2 * k]; }) /
               h;
    else
        return weighted_sum<kCentral4>([&](int k) __attribute__((always_inline)) {
                   return r[i + 2 - k - (k >= 2)];
               }) /
               h;
}
template <YKind K>
[[gnu::always_inline]] inline double dyc(const YRows& q, int i, double h) {
    if constexpr (K == YKind::Zero)
        return 0.0;
    else
        return stencil::weighted_sum<y_weights<K>()>(
                   [&](int k) __attribute__((always_inline)) { return q.r[y_row<K>(k)][i]; }) /
               h;
}

inline double dy_at(const YStencil& s, const YRows& q, int i) {
    switch (s.kind) {
        case YKind::C2: return dyc<YKind::C2>(q, i, s.h);
        case YKind::C4: return dyc<YKind::C4>(q, i, s.h);
        case YKind::Lo: return dyc<YKind::Lo>(q, i, s.h);
        case YKind::Hi: return dyc<YKind::Hi>(q, i, s.h);
        case YKind::Zero: break;
    }
    return 0.0;
}

template <int O>
using XOrder = std::integral_constant<int, O>;
template <YKind K>
using YKindOf = std::integral_constant<YKind, K>;

// fn(XOrder<2 or 4>, YKindOf<kind>) for the row's x order and y stencil kind: every pair
// gets its own inner loop.
template <class Fn>
[[gnu::always_inline]] inline void with_orders(int xo, YKind k, Fn&& fn) {
    auto y = [&](auto x) __attribute__((always_inline)) {
        switch (k) {
            case YKind::C2: fn(x, YKindOf<YKind::C2>{}); break;
            case YKind::C4: fn(x, YKindOf<YKind::C4>{}); break;
            case YKind::Lo: fn(x, YKindOf<YKind::Lo>{}); break;
            case YKind::Hi: fn(x, YKindOf<YKind::Hi>{}); break;
            case YKind::Zero: fn(x, YKindOf<YKind::Zero>{}); break;
        }
    };
    if (xo == 4) y(XOrder<4>{});
    else y(XOrder<2>{});
}

// Columns 0..n-1 of a row: `inner(a, b)` where the x stencil stays inside the row (all of it
// when the row carries copied ends), `ends(a, b)`, the general per-cell path, elsewhere.
template <class Inner, class Ends>
[[gnu::always_inline]] inline void split_row(const XOp& x, bool copied_ends, Inner&& inner,
                                             Ends&& ends) {
    const int nx = x.nx, e = x.order == 4 ? 2 : 1;  // columns at each end the stencil passes
    if (copied_ends) {
        inner(0, nx);
    } else if (x.order != 0 && nx > 2 * e) {
        inner(e, nx - e);
        ends(0, e);
        ends(nx - e, nx);
    } else {
        ends(0, nx);
    }
}

// A few rows of `arrays` fields each, keyed by row number, the least recently used one
// replaced.
template <int Slots>
struct RowSlots {
    static constexpr int kSlots = Slots;
    double* base = nullptr;
    std::ptrdiff_t stride = 0;
    int arrays = 0;
    int tag[kSlots];
    unsigned long used[kSlots];
    unsigned long clock = 0;

    // Takes its slots from b on; returns the first line past them.
    double* reset(double* b, std::ptrdiff_t line, int a) {
        base = b;
        stride = line;
        arrays = a;
        clock = 0;
        for (int s = 0; s < kSlots; ++s) {
            tag[s] = -1;
            used[s] = 0;
        }
        return b + static_cast<std::ptrdiff_t>(kSlots) * a * line;
    }
    double* array(int slot, int a) const {
        return base + (static_cast<std::ptrdiff_t>(slot) * arrays + a) * stride;
    }
    // The slot holding `row`; `fresh` tells whether it still has to be filled.
    int slot_for(int row, bool& fresh) {
        int victim = 0;
        for (int s = 0; s < kSlots; ++s) {
            if (tag[s] == row) {
                used[s] = ++clock;
                fresh = false;
                return s;
            }
            if (used[s] < used[victim]) victim = s;
        }
        tag[victim] = row;
        used[victim] = ++clock;
        fresh = true;
        return victim;
    }
    // The slot holding `row`, filled by fill(slot) when it was not held.
    template <class Fill>
    int row(int j, Fill&& fill) {
        bool fresh;
        const int s = slot_for(j, fresh);
        if (fresh) fill(s);
        return s;
    }
};

// A fourth-order output row reads five flow rows while its newest stress row reads the
// five from two rows further on: eight slots keep every row formed once.
using RowCache = RowSlots<8>;

// A line length a whole number of cache lines long, plus one: at a power-of-two stride the
// twenty-odd rows an inner loop reads would all fall into the same cache sets.
inline std::ptrdiff_t padded_line(int nx) { return (nx + 7) / 8 * 8 + 8; }

}  // namespace kb::rows

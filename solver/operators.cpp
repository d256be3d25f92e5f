/*
 * Computes first derivatives of a row-major field, one output row at a time, at second or fourth
 * order. The whole-field functions go through by_rows, which shares out the rows; each row
 * function writes only its own output row, so rows can run in any order. Fourth order falls back
 * to second where a direction has fewer than five cells, and second order to zeros below three.
 * The outermost cell on an edge that does not wrap gets zero.
 */
#include "solver/operators.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include "core/parallel.hpp"
#include "solver/stencil_table.hpp"


namespace kb {

// Results are divided by the spacing factor (not multiplied by its reciprocal) so that every
// cell holds exactly (difference) / (2 dx) or / (12 dx).

namespace {

// Widened before multiplying so that a large grid does not overflow int; a zero or negative size
// counts as no cells.
inline std::size_t cells(const Grid& g) {
    return g.nx > 0 && g.ny > 0 ? static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny)
                                : 0;
}

// The inner remainder keeps the sign of i, so n is added before the second one: with n = 8, -1
// stays -1 and then becomes 7.
inline int wrap_index(int i, int n) { return ((i % n) + n) % n; }

}  // namespace

KB_WIDE void ddx_row(const double* __restrict r, double* __restrict o, const Grid& g, int periodic) {
    const int nx = g.nx;
    // Too few columns for a centred difference: no x-derivative at all.
    if (nx < 3) {
        std::fill(o, o + std::max(nx, 0), 0.0);
        return;
    }
    const double h = 2.0 * g.dx;
    for (int i = 1; i < nx - 1; ++i) o[i] = (r[i + 1] - r[i - 1]) / h;
    if (wraps_x_unless_0_or_2(periodic)) {
        o[0] = (r[1] - r[nx - 1]) / h;
        o[nx - 1] = (r[0] - r[nx - 2]) / h;
    } else {
        o[0] = 0.0;
        o[nx - 1] = 0.0;
    }
}

KB_WIDE void ddy_row(const double* __restrict q, double* __restrict o, int j, const Grid& g,
             int periodic) {
    const int nx = g.nx, ny = g.ny;
    if (ny < 3) {
        std::fill(o, o + nx, 0.0);
        return;
    }
    const double h = 2.0 * g.dy;
    auto at = [q, nx](int r) { return q + static_cast<std::ptrdiff_t>(r) * nx; };
    int jm = j - 1, jp = j + 1;
    // Only the first and last rows have a neighbour outside the field, so the wrap is worked out
    // for those alone: at j = 0, jm goes from -1 to ny - 1.
    if (j == 0 || j == ny - 1) {
        if (!wraps_y_unless_0_or_1(periodic)) {
            std::fill(o, o + nx, 0.0);
            return;
        }
        jm = wrap_index(jm, ny);
        jp = wrap_index(jp, ny);
    }
    const double *up = at(jp), *dn = at(jm);
    for (int i = 0; i < nx; ++i) o[i] = (up[i] - dn[i]) / h;
}

KB_WIDE void ddx4_row(const double* __restrict r, double* __restrict o, const Grid& g, int periodic) {
    const int nx = g.nx;
    // The five-point stencils need five columns; fall back to second order below that.
    if (nx < 5) {
        ddx_row(r, o, g, periodic);
        return;
    }
    using namespace stencil;
    const double h = 12.0 * g.dx;
    static constexpr int off[4] = {2, 1, -1, -2};  // kCentral4's order
    for (int i = 2; i < nx - 2; ++i)
        o[i] = weighted_sum<kCentral4>([&](int k) { return r[i + off[k]]; }) / h;
    if (wraps_x_unless_0_or_2(periodic)) {
        // These are the columns the loop above cannot reach. With nx = 5 it did only column 2, and
        // column 0 here reads columns 2, 1, 4 and 3.
        for (int i : {0, 1, nx - 2, nx - 1})
            o[i] = weighted_sum<kCentral4>([&](int k) { return r[wrap_index(i + off[k], nx)]; }) /
                   h;
    } else {
        o[0] = 0.0;
        o[nx - 1] = 0.0;
        // One cell in from an open edge the centred stencil would reach outside, so the stencil
        // leans inward; the high side counts k back from the last column, mirroring this one.
        o[1] = weighted_sum<kOneSidedLow>([&](int k) { return r[k]; }) / h;
        o[nx - 2] = weighted_sum<kOneSidedHigh>([&](int k) { return r[nx - 1 - k]; }) / h;
    }
}

KB_WIDE void ddy4_row(const double* __restrict q, double* __restrict o, int j, const Grid& g,
              int periodic) {
    const int nx = g.nx, ny = g.ny;
    if (ny < 5) {
        ddy_row(q, o, j, g, periodic);
        return;
    }
    using namespace stencil;
    const double h = 12.0 * g.dy;
    auto at = [q, nx](int r) { return q + static_cast<std::ptrdiff_t>(r) * nx; };
    // True for two rows at each end: with ny = 10, rows 0, 1, 8 and 9.
    const bool edge = j < 2 || j > ny - 3;
    // (the rows in the table's order; k is a constant once the sum is inlined)
    if (!edge || wraps_y_unless_0_or_1(periodic)) {
        // On inner rows the wrap changes nothing, so one branch serves them and the periodic edge
        // rows.
        const double *p2 = at(wrap_index(j + 2, ny)), *p1 = at(wrap_index(j + 1, ny)),
                     *m1 = at(wrap_index(j - 1, ny)), *m2 = at(wrap_index(j - 2, ny));
        for (int i = 0; i < nx; ++i)
            o[i] = weighted_sum<kCentral4>([&](int k) {
                       return (k == 0 ? p2 : k == 1 ? p1 : k == 2 ? m1 : m2)[i];
                   }) /
                   h;
    } else if (j == 1) {
        const double *q0 = at(0), *q1 = at(1), *q2 = at(2), *q3 = at(3), *q4 = at(4);
        for (int i = 0; i < nx; ++i)
            o[i] = weighted_sum<kOneSidedLow>([&](int k) {
                       return (k == 0 ? q0 : k == 1 ? q1 : k == 2 ? q2 : k == 3 ? q3 : q4)[i];
                   }) /
                   h;
    } else if (j == ny - 2) {
        const double *e1 = at(ny - 1), *e2 = at(ny - 2), *e3 = at(ny - 3), *e4 = at(ny - 4),
                     *e5 = at(ny - 5);
        for (int i = 0; i < nx; ++i)
            o[i] = weighted_sum<kOneSidedHigh>([&](int k) {
                       return (k == 0 ? e1 : k == 1 ? e2 : k == 2 ? e3 : k == 3 ? e4 : e5)[i];
                   }) /
                   h;
    } else {
        // Only rows 0 and ny - 1 of an open direction get here.
        std::fill(o, o + nx, 0.0);
    }
}

namespace {

// Every row of d from its row function, the rows shared among the threads.
template <class RowFn>
void by_rows(const double* q, double* d, const Grid& g, RowFn&& row) {
    if (cells(g) == 0) return;
    parallel_rows(g.nx, g.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) row(q, d + static_cast<std::ptrdiff_t>(j) * g.nx, j);
    });
}

}  // namespace

void ddx(const double* q, double* d, const Grid& g, int periodic) {
    by_rows(q, d, g, [&](const double* q_, double* o, int j) {
        // The x functions index from the start of their row, so the row offset is added here; the
        // y functions take the whole field because they reach into other rows.
        ddx_row(q_ + static_cast<std::ptrdiff_t>(j) * g.nx, o, g, periodic);
    });
}

void ddy(const double* q, double* d, const Grid& g, int periodic) {
    by_rows(q, d, g, [&](const double* q_, double* o, int j) { ddy_row(q_, o, j, g, periodic); });
}

void ddx4(const double* q, double* d, const Grid& g, int periodic) {
    by_rows(q, d, g, [&](const double* q_, double* o, int j) {
        ddx4_row(q_ + static_cast<std::ptrdiff_t>(j) * g.nx, o, g, periodic);
    });
}

void ddy4(const double* q, double* d, const Grid& g, int periodic) {
    by_rows(q, d, g, [&](const double* q_, double* o, int j) { ddy4_row(q_, o, j, g, periodic); });
}

}  // namespace kb

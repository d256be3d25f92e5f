// The inverse comes column by column from a Cholesky factor in double; the rows keep the
// level's order, so the factor stays within each row's band unless y wraps. A piece with no
// held value is known only up to a constant: one of its cells is held as well (its diagonal
// doubled), which leaves a compatible right-hand side's solution as it is, shifted to 0 at
// that cell.
#include "solver/mg/coarsest.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "solver/mg/level.hpp"
#include "solver/mg/tuning.hpp"
#include "solver/mg/wide.hpp"

namespace kb::mg {
namespace {

constexpr int kDirectBlocks = kDirectCells / kLanes;

// The level's dense matrix, row r of it at a + n r.
struct Dense {
    double* a;
    std::size_t n;
    double& at(int r, int c) const {
        return a[n * static_cast<std::size_t>(r) + static_cast<std::size_t>(c)];
    }
};

// Numbers the cells in the equation in row order and fills the matrix with the operator.
Dense assemble(Multigrid& mg, MgLevel& L) {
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
    const Dense A{mg.direct_work.data(), static_cast<std::size_t>(n)};
    std::fill(A.a, A.a + A.n * A.n, 0.0);
    const bool wx = pads_wrap(mg.wrap_x, L.nx), wy = pads_wrap(mg.wrap_y, L.ny);
    for (int r = 0; r < n; ++r) {
        const idx k = mg.direct_cell[static_cast<std::size_t>(r)];
        const int i = static_cast<int>((k - kRowStart) % s);
        const int j = static_cast<int>((k - kRowStart) / s) - 1;
        A.at(r, r) = L.d[k];
        auto couple = [&](double c, int i2, int j2) {
            const int q = mg.direct_row[static_cast<std::size_t>(pad(L, i2, j2))];
            if (c == 0.0 || q < 0 || q == r) return;
            A.at(r, q) -= c;
            A.at(q, r) -= c;
        };
        if (i + 1 < L.nx || wx) couple(L.ce[k], (i + 1) % L.nx, j);
        if (j + 1 < L.ny || wy) couple(L.cn[k], i, (j + 1) % L.ny);
    }
    return A;
}

// Pieces without a held value: each gets one held cell, its last.
void hold_floating(Multigrid& mg, const MgLevel& L, const Dense& A) {
    const int n = mg.direct_n;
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
                if (piece[q] < 0 && A.at(r, q) != 0.0) {
                    piece[q] = r0;
                    todo[top++] = q;
                }
        }
        if (!held) A.at(last, last) *= 2;
    }
}

// Cholesky factor in the lower triangle, within each row's profile (`first`).
void factor(Multigrid& mg, const Dense& A) {
    const int n = mg.direct_n;
    int* first = mg.direct_first.data();
    for (int r = 0; r < n; ++r) {
        int f = 0;
        while (f < r && A.at(r, f) == 0.0) ++f;
        first[r] = f;
    }
    for (int r = 0; r < n; ++r) {
        for (int c = first[r]; c <= r; ++c) {
            double v = A.at(r, c);
            for (int k = std::max(first[r], first[c]); k < c; ++k) v -= A.at(r, k) * A.at(c, k);
            if (c < r) {
                A.at(r, c) = v / A.at(c, c);
            } else {
                A.at(r, r) = v > 0.0 ? std::sqrt(v) : 0.0;
            }
        }
        if (!(A.at(r, r) > 0.0)) A.at(r, r) = std::numeric_limits<double>::infinity();
    }
}

// The factor's transpose too, and each column's last row within the profile, so that both
// substitutions run along rows (they vectorise). Then column c of the inverse from L y = e_c
// and L^T x = y (x in place of y), its rows from c on; the rest by symmetry.
void invert(Multigrid& mg, const Dense& A) {
    const int n = mg.direct_n;
    const std::size_t un = A.n;
    const int* first = mg.direct_first.data();
    double* u = mg.direct_upper.data();
    int* last = mg.direct_last.data();
    std::fill(u, u + un * un, 0.0);
    for (int r = 0; r < n; ++r) {
        for (int c = first[r]; c <= r; ++c) {
            u[un * static_cast<std::size_t>(c) + static_cast<std::size_t>(r)] = A.at(r, c);
            if (A.at(r, c) != 0.0) last[c] = r;  // (rows in order: the last one stays)
        }
        A.at(r, r) = 1.0 / A.at(r, r);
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
            const double v = y[r] *= A.at(r, r);
            const double* ur = u + un * static_cast<std::size_t>(r);
            if (v == 0.0) continue;
            for (int q = r + 1; q <= last[r]; ++q) y[q] -= ur[q] * v;
            reach = std::max(reach, last[r]);
        }
        for (int r = reach; r >= c; --r) {
            const double v = y[r] *= A.at(r, r);
            const double* lr = A.a + un * static_cast<std::size_t>(r);
            for (int k = std::max(first[r], c); k < r; ++k) y[k] -= lr[k] * v;
        }
        for (int r = c; r < n; ++r) {
            const float v = static_cast<float>(y[r]);
            inv[static_cast<std::size_t>(c) * ds + static_cast<std::size_t>(r)] = v;
            inv[static_cast<std::size_t>(r) * ds + static_cast<std::size_t>(c)] = v;
        }
    }
}

// Column by column into at most eight accumulators of sixteen rows, which do not wait on
// each other.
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

}  // namespace

void factor_coarsest(Multigrid& mg) {
    MgLevel& L = mg.levels.back();
    const Dense A = assemble(mg, L);
    hold_floating(mg, L, A);
    factor(mg, A);
    invert(mg, A);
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

}  // namespace kb::mg

#include "solver/mg/pieces.hpp"

#include <algorithm>
#include <cstddef>

#include "solver/mg/level.hpp"
#include "solver/mg/operator.hpp"
#include "solver/mg/wide.hpp"

namespace kb::mg {
namespace {

// Pieces numbered in the order their first cells come in row order, with each piece's
// count. A row's runs of unknowns are joined (union-find, the parents kept in `stack`, each
// set under its first run) to the runs they touch in the row before, and across a periodic
// edge.
struct Runs {
    int* parent;
    int* from;
    int* to;
    int find(int r) const {
        while (parent[r] != r) {
            parent[r] = parent[parent[r]];
            r = parent[r];
        }
        return r;
    }
    void join(int a, int b) const {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    // The runs [r0, r1) of one row against [q0, q1) of another, `shift` cells before it.
    void join_rows(int r0, int r1, int q0, int q1, int shift) const {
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
    }
};

// The runs of unknowns, joined; returns their count.
int join_runs(const Multigrid& mg, const unsigned char* role, const Runs& u) {
    const int nx = mg.levels[0].nx, ny = mg.levels[0].ny;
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
            u.from[runs] = j * nx + i0;
            u.to[runs] = j * nx + i;
            u.parent[runs] = runs;
            ++runs;
        }
        if (mg.wrap_x && nx > 1 && runs - start >= 2 && u.from[start] == j * nx &&
            u.to[runs - 1] == (j + 1) * nx)
            u.join(start, runs - 1);
        if (j > 0) u.join_rows(start, runs, before, start, nx);
        if (j == 0) first_row_end = runs;
        before = start;
    }
    if (mg.wrap_y && ny > 1) u.join_rows(before, runs, 0, first_row_end, (ny - 1) * nx);
    return runs;
}

}  // namespace

void label_pieces(Multigrid& mg, const unsigned char* role) {
    const int nx = mg.levels[0].nx, ny = mg.levels[0].ny;
    const Runs u{mg.stack.data(), mg.run_from.data(), mg.run_to.data()};
    const int runs = join_runs(mg, role, u);
    std::fill(mg.piece.begin(), mg.piece.end(), -1);
    mg.npieces = 0;
    for (int r = 0; r < runs; ++r) {
        const int root = u.find(r);
        int id;
        if (root == r) {
            id = mg.npieces++;
            mg.piece_floating[static_cast<std::size_t>(id)] = 1;
            mg.piece_count[static_cast<std::size_t>(id)] = 0;
        } else {
            id = mg.piece[static_cast<std::size_t>(u.from[root])];
        }
        std::fill(mg.piece.data() + u.from[r], mg.piece.data() + u.to[r], id);
        mg.piece_count[static_cast<std::size_t>(id)] += u.to[r] - u.from[r];
    }
    // (the fixed cells are few: each marks the pieces beside it)
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            if (role[static_cast<std::size_t>(j) * nx + i] != MG_FIXED) continue;
            for (const auto& dd : kDirs)
                if (const long long q = compact_neighbour(mg, i, j, dd[0], dd[1]); q >= 0)
                    if (const int id = mg.piece[static_cast<std::size_t>(q)]; id >= 0)
                        mg.piece_floating[static_cast<std::size_t>(id)] = 0;
        }
    // (in place: a run kept is never ahead of the one read)
    int kept = 0;
    for (int j = 0, r = 0; j < ny; ++j) {
        mg.row_runs[static_cast<std::size_t>(j)] = kept;
        for (; r < runs && u.from[r] < (j + 1) * nx; ++r) {
            const int id = mg.piece[static_cast<std::size_t>(u.from[r])];
            if (!mg.piece_floating[static_cast<std::size_t>(id)]) continue;
            u.from[kept] = u.from[r];
            u.to[kept] = u.to[r];
            mg.run_piece[static_cast<std::size_t>(kept)] = id;
            ++kept;
        }
    }
    mg.row_runs[static_cast<std::size_t>(ny)] = kept;
    mg.any_floating = std::any_of(mg.piece_floating.begin(),
                                  mg.piece_floating.begin() + mg.npieces,
                                  [](unsigned char f) { return f != 0; });
}

// A run's sum in eight fixed lanes, and its shift: the same bits in every copy.
KB_WIDE double run_total(const float* __restrict v, int n) {
    return lane_sum(n, [&](int i) { return static_cast<double>(v[i]); });
}
KB_WIDE double run_total(const double* __restrict v, int n) {
    return lane_sum(n, [&](int i) { return v[i]; });
}
KB_WIDE void shift_run(float* __restrict v, int n, float m) {
    for (int i = 0; i < n; ++i) v[i] -= m;
}
KB_WIDE void shift_run(double* __restrict v, int n, double m) {
    for (int i = 0; i < n; ++i) v[i] -= m;
}

// Each run's sum on whichever thread takes its row, then the runs' sums added in row order
// on one: the same bits on any number of threads.
template <class T>
void remove_floating_means(Multigrid& mg, T* v) {
    const MgLevel& L = mg.levels[0];
    const int nx = L.nx;
    const int *from = mg.run_from.data(), *to = mg.run_to.data(), *row = mg.row_runs.data();
    const int* owner = mg.run_piece.data();
    double* sum = mg.run_sum.data();
    solve_rows(nx, L.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j)
            for (int k = row[j]; k < row[j + 1]; ++k)
                sum[k] = run_total(v + pad(L, from[k] - j * nx, j), to[k] - from[k]);
    });
    double* piece_sum = mg.piece_sum.data();
    std::fill(piece_sum, piece_sum + mg.npieces, 0.0);
    for (int k = 0; k < row[L.ny]; ++k) piece_sum[owner[k]] += sum[k];
    const double* count = mg.piece_count.data();
    solve_rows(nx, L.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j)
            for (int k = row[j]; k < row[j + 1]; ++k)
                shift_run(v + pad(L, from[k] - j * nx, j), to[k] - from[k],
                          static_cast<T>(piece_sum[owner[k]] / count[owner[k]]));
    });
}
template void remove_floating_means<float>(Multigrid&, float*);
template void remove_floating_means<double>(Multigrid&, double*);

}  // namespace kb::mg

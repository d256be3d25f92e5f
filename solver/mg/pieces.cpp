#include "solver/mg/pieces.hpp"

#include <algorithm>
#include <cstddef>

#include "solver/mg/level.hpp"
#include "solver/mg/operator.hpp"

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
    mg.any_floating = std::any_of(mg.piece_floating.begin(),
                                  mg.piece_floating.begin() + mg.npieces,
                                  [](unsigned char f) { return f != 0; });
}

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
template void remove_floating_means<float>(Multigrid&, float*);
template void remove_floating_means<double>(Multigrid&, double*);

}  // namespace kb::mg

#include "solver/mg/operator.hpp"

#include <algorithm>
#include <cstddef>

#include "core/parallel.hpp"
#include "solver/mg/coarsest.hpp"
#include "solver/mg/level.hpp"
#include "solver/mg/pieces.hpp"
#include "solver/mg/transfer.hpp"

namespace kb {
namespace mg {
namespace {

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

// The pad's east/north coupling is the wrapped face, else none.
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
// An odd count leaves the last coarse cell one fine cell wide, its centre nearer the one
// before: summed couplings alone would place it a whole coarse cell away (a cycle then cuts
// the residual by 0.14 rather than 0.03 at 300 x 150). Its faces to the cells beside it (the
// one before, and across a periodic edge the first) couple by the inverse of their centres'
// distance, worked out from the fine face as a full cell's would be (the fine level's own
// factor taken out where the fine face is one of its last cell's).
struct Coarsening {
    const MgLevel& F;
    MgLevel& C;
    double kx, ky;

    // Half the fine coupling c across the face east (north) of fine cell f, of n, as a face
    // of the last coarse cell gets it (on a periodic direction that cell has two such
    // faces); wf, wc: the fine and coarse last widths. A last cell of width w couples to the
    // one before by 2 / (1 + w), the inverse of their centres' distance.
    static double last_face(double c, int f, int n, double wf, double wc) {
        return 0.5 * (f >= n - 2 ? c / (2.0 / (1 + wf)) : c) * (2.0 / (1 + wc));
    }
    // Share e of the coarse coupling of K toward K2 (in `to`) from a fine face of coupling
    // c, the two diagonals keeping the couplings' sums.
    void add_face(double c, double e, idx K, idx K2, LineVector<double>& to) {
        to[K] += e;
        C.d[K] += e - 0.5 * c;
        C.d[K2] += e - 0.5 * c;
    }
    // Fine cell k's faces to held values into its parent K.
    void held_faces(idx k, idx K, int i, int j) {
        for (int side = 0; side < 4; ++side) {
            const double g = F.held[static_cast<std::size_t>(side)][static_cast<std::size_t>(k)];
            if (g == 0.0) continue;
            const double c = side < 2 ? kx : ky;
            // the first of a pair has the coarse centre to its east (north)
            const bool first = ((side < 2 ? i : j) & 1) == 0;
            const bool toward = (side == 0 || side == 2) == first;
            // (a coarse centre past the held value, at an odd edge: a quarter cell)
            const double r = std::max(1.0 / g + (toward ? -0.5 : 0.5) / c, 0.25 / c);
            C.d[K] += 1.0 / r - 0.5 * g;
            C.held[static_cast<std::size_t>(side)][static_cast<std::size_t>(K)] += 1.0 / r;
        }
    }
    // Fine row j's terms, those into its parent row (`own`) and those across the north face
    // into the next coarse row (`next`), in the order of a plain pass over the rows.
    void row(int j, bool own, bool next) {
        for (int i = 0; i < F.nx; ++i) {
            const idx k = pad(F, i, j);
            if (F.d[k] == 0.0) continue;
            const idx K = pad(C, i >> 1, j >> 1);
            if (own) {
                C.d[K] += 0.5 * F.d[k];
                held_faces(k, K, i, j);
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
    }
};

}  // namespace

long long compact_neighbour(const Multigrid& mg, int i, int j, int di, int dj) {
    const int nx = mg.levels[0].nx, ny = mg.levels[0].ny;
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
    return static_cast<long long>(b) * nx + a;
}

void finest_operator(Multigrid& mg, const unsigned char* role, double kx, double ky) {
    MgLevel& F = mg.levels[0];
    const int nx = F.nx, ny = F.ny;
    clear_level(F);
    parallel_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j)
            for (int i = 0; i < nx; ++i) {
                if (role[static_cast<std::size_t>(j) * nx + i] != MG_UNKNOWN) continue;
                const idx k = pad(F, i, j);
                int faces_x = 0, faces_y = 0;
                for (int dir = 0; dir < 4; ++dir) {
                    const int di = kDirs[dir][0], dj = kDirs[dir][1];
                    const long long q = compact_neighbour(mg, i, j, di, dj);
                    if (q < 0) continue;
                    const unsigned char rq = role[static_cast<std::size_t>(q)];
                    if (rq == MG_EXCLUDED) continue;
                    ++(di != 0 ? faces_x : faces_y);
                    if (rq == MG_FIXED)
                        F.held[static_cast<std::size_t>(dir)][static_cast<std::size_t>(k)] =
                            di != 0 ? kx : ky;
                    if (rq == MG_UNKNOWN && di == 1) F.ce[k] = kx;
                    if (rq == MG_UNKNOWN && dj == 1) F.cn[k] = ky;
                }
                F.d[k] = kx * faces_x + ky * faces_y;
            }
    });
    halo_couplings(F, mg.wrap_x, mg.wrap_y);
}

void coarsen_operator(const MgLevel& F, MgLevel& C, double kx, double ky, bool wrap_x,
                      bool wrap_y) {
    clear_level(C);
    C.last_wx = (F.nx & 1) ? 0.5 * F.last_wx : 0.5 * (1 + F.last_wx);
    C.last_wy = (F.ny & 1) ? 0.5 * F.last_wy : 0.5 * (1 + F.last_wy);
    // Each thread sums into its own coarse rows, from every fine row that reaches them, in
    // row order: the same bits on any number of threads.
    parallel_for(0, C.ny, static_cast<std::size_t>(F.nx) * F.ny, [&](int J0, int J1) {
        Coarsening co{F, C, kx, ky};
        const int j0 = 2 * J0, j1 = std::min(2 * J1, F.ny);
        if (j0 > 0 && J0 == C.ny - 1) co.row(j0 - 1, false, true);
        for (int j = j0; j < j1; ++j) co.row(j, true, j + 1 < j1 || (j + 1 == F.ny && J0 == 0));
        if (wrap_y && J0 == 0 && j1 < F.ny) co.row(F.ny - 1, false, true);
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

// The interior diagonal is taken from the first cell coupled to all four neighbours by
// 1/dx^2 and 1/dy^2, and a block is marked only where every value a loop would read equals
// the constant it takes instead (the same bits).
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

}  // namespace mg

void multigrid_set_operator(Multigrid& mg, const unsigned char* role, double dx, double dy) {
    if (mg.levels.empty()) return;
    const double kx = 1.0 / (dx * dx), ky = 1.0 / (dy * dy);
    mg::finest_operator(mg, role, kx, ky);
    mg.kx = kx;
    mg.ky = ky;
    MgLevel& F = mg.levels[0];
    F.kx = static_cast<float>(kx);
    F.ky = static_cast<float>(ky);
    for (std::size_t l = 1; l < mg.levels.size(); ++l)
        mg::coarsen_operator(mg.levels[l - 1], mg.levels[l], kx, ky, mg.wrap_x, mg.wrap_y);
    for (MgLevel& L : mg.levels) {
        mg::round_level(L);
        mg::mark_inner(L, kx, ky);
    }
    for (std::size_t l = 0; l + 1 < mg.levels.size(); ++l) mg::transfer_codes(mg, l);
    mg::factor_coarsest(mg);
    mg::label_pieces(mg, role);
}

}  // namespace kb

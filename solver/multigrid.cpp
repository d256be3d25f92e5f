#include "solver/multigrid.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>

#include "core/parallel.hpp"

namespace kb {
namespace {

using idx = std::ptrdiff_t;

// Padded index of cell (i, j), -1 <= i <= nx, -1 <= j <= ny.
inline idx pad(const MgLevel& L, int i, int j) {
    return static_cast<idx>(i + 1) + static_cast<idx>(j + 1) * (L.nx + 2);
}

// Red-black Gauss-Seidel sweeps per level on the way down and up. Two keep the cycle's
// reduction near 0.1 at every size; more cost more than the CG iterations they save.
constexpr int kSmooth = 2;
constexpr int kCoarseSweeps = 40;

// Wrapped copies of the edge cells into the pad, where a direction is periodic.
void halo(const MgLevel& L, double* v, bool wrap_x, bool wrap_y) {
    if (wrap_x)
        for (int j = 0; j < L.ny; ++j) {
            v[pad(L, -1, j)] = v[pad(L, L.nx - 1, j)];
            v[pad(L, L.nx, j)] = v[pad(L, 0, j)];
        }
    if (wrap_y) {  // with the corners, for the diagonal reads of the prolongation
        std::copy_n(v + pad(L, -1, L.ny - 1), L.nx + 2, v + pad(L, -1, -1));
        std::copy_n(v + pad(L, -1, 0), L.nx + 2, v + pad(L, -1, L.ny));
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
// read).
KB_WIDE void relax_row(MgLevel& L, int j, int colour, bool from_zero) {
    double* x = L.x.data();
    const double *b = L.b.data(), *ce = L.ce.data(), *cn = L.cn.data(), *invd = L.invd.data();
    const idx s = L.nx + 2, row = pad(L, 0, j);
    const int i0 = (j + colour) & 1;
    if (from_zero) {
        for (int i = i0; i < L.nx; i += 2) x[row + i] = invd[row + i] * b[row + i];
        return;
    }
    for (int i = i0; i < L.nx; i += 2) {
        const idx k = row + i;
        x[k] = invd[k] * (b[k] + ce[k] * x[k + 1] + ce[k - 1] * x[k - 1] + cn[k] * x[k + s] +
                          cn[k - s] * x[k - s]);
    }
}

void sweep(MgLevel& L, int first, bool wrap_x, bool wrap_y, bool from_zero = false) {
    const int second = 1 - first;
    double* x = L.x.data();
    if (!from_zero) halo(L, x, wrap_x, wrap_y);
    auto wrap_row = [&](int j) {
        if (!wrap_x) return;
        x[pad(L, -1, j)] = x[pad(L, L.nx - 1, j)];
        x[pad(L, L.nx, j)] = x[pad(L, 0, j)];
    };
    // First-colour cells of row j into the pad row beyond the other end of the grid.
    auto wrap_first = [&](int j, int to) {
        for (int i = (j + first) & 1; i < L.nx; i += 2) x[pad(L, i, to)] = x[pad(L, i, j)];
    };
    parallel_rows_two_phase(
        L.nx, L.ny,
        [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j) {
                relax_row(L, j, first, from_zero);
                wrap_row(j);
                if (j - 1 > j0) relax_row(L, j - 1, second, false);
            }
            if (wrap_y && j0 == 0) wrap_first(0, L.ny);
            if (wrap_y && j1 == L.ny) wrap_first(L.ny - 1, -1);
        },
        [&](int j0, int j1) {
            relax_row(L, j0, second, false);
            if (j1 - 1 > j0) relax_row(L, j1 - 1, second, false);
        });
}

// The same as two whole passes, one per colour, for a level whose colouring breaks at a
// periodic edge (an odd count across it): the fused order would read a cell of its own
// colour before or after its update depending on the threads.
void sweep_plain(MgLevel& L, int first, bool wrap_x, bool wrap_y) {
    for (int colour : {first, 1 - first}) {
        halo(L, L.x.data(), wrap_x, wrap_y);
        parallel_rows(L.nx / 2, L.ny, [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j) relax_row(L, j, colour, false);
        });
    }
}

// y = A v over the level's cells (the pad of v is refreshed first). With `rowdot`, also each
// row's sum of v * y: summed in row order afterwards, any thread count gives the same bits.
void apply_level(const MgLevel& L, double* v, double* y, bool wrap_x, bool wrap_y,
                 double* rowdot = nullptr) {
    halo(L, v, wrap_x, wrap_y);
    const double *ce = L.ce.data(), *cn = L.cn.data(), *d = L.d.data();
    const idx s = L.nx + 2;
    parallel_rows(L.nx, L.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const idx row = pad(L, 0, j);
            double acc = 0;
            for (int i = 0; i < L.nx; ++i) {
                const idx k = row + i;
                y[k] = d[k] * v[k] - (ce[k] * v[k + 1] + ce[k - 1] * v[k - 1] +
                                      cn[k] * v[k + s] + cn[k - s] * v[k - s]);
                acc += v[k] * y[k];
            }
            if (rowdot) rowdot[j] = acc;
        }
    });
}

// Bilinear transfers. A fine cell's correction mixes its parent coarse cell (9/16) with the
// coarse cells beside it across its nearer x edge (3/16), y edge (3/16) and corner (1/16); a
// neighbour outside the grid or the equation lends its weight to the parent. Restriction
// is the transpose, which keeps the cycle symmetric for conjugate gradients. Piecewise-
// constant transfers need no weights but cut the error only by ~0.2 per cycle.
enum : unsigned char { NB_X = 1, NB_Y = 2, NB_D = 4, FINE_IN = 8 };

struct Weights {
    double p, x, y, d;
};

constexpr Weights make_weights(unsigned char code) {
    Weights w{9.0 / 16, 0, 0, 0};
    if (code & NB_X) w.x = 3.0 / 16; else w.p += 3.0 / 16;
    if (code & NB_Y) w.y = 3.0 / 16; else w.p += 3.0 / 16;
    if (code & NB_D) w.d = 1.0 / 16; else w.p += 1.0 / 16;
    if (!(code & FINE_IN)) w = Weights{0, 0, 0, 0};
    return w;
}

template <std::size_t... c>
constexpr std::array<Weights, sizeof...(c)> weight_table(std::index_sequence<c...>) {
    return {make_weights(static_cast<unsigned char>(c))...};
}

constexpr auto kWeights = weight_table(std::make_index_sequence<16>{});

inline const Weights& weights(unsigned char code) { return kWeights[code]; }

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
    std::vector<unsigned char>& code = mg.transfer[l];
    auto in = [&](int I, int J) { return I >= 0 && J >= 0 && C.d[pad(C, I, J)] > 0.0; };
    for (int j = 0; j < F.ny; ++j)
        for (int i = 0; i < F.nx; ++i) {
            unsigned char c = 0;
            if (F.d[pad(F, i, j)] > 0.0 && in(i >> 1, j >> 1)) {
                c = FINE_IN;
                const int I = i >> 1, J = j >> 1;
                const int X = coarse_nb(I, side(i), C.nx, mg.wrap_x);
                const int Y = coarse_nb(J, side(j), C.ny, mg.wrap_y);
                if (in(X, J)) c |= NB_X;
                if (in(I, Y)) c |= NB_Y;
                if (in(X, Y) && (c & NB_X) && (c & NB_Y)) c |= NB_D;
            }
            code[static_cast<std::size_t>(j) * F.nx + i] = c;
        }
}

// b - A x along one row of n cells (pointers at the row's first cell; s the padded stride).
KB_WIDE void residual_row(const double* __restrict b, const double* __restrict x,
                          const double* __restrict ce, const double* __restrict cn,
                          const double* __restrict cs, const double* __restrict d, idx s, int n,
                          double* __restrict r) {
    for (int i = 0; i < n; ++i)
        r[i] = b[i] - (d[i] * x[i] - (ce[i] * x[i + 1] + ce[i - 1] * x[i - 1] + cn[i] * x[i + s] +
                                      cs[i] * x[i - s]));
}

// Coarse right-hand side: the transpose of the prolongation applied to the fine residual,
// scattered in row order (the pad catches what crosses a periodic edge and is folded back
// after). Each thread owns a block of coarse rows (the first and last also the pad rows
// beyond them) and goes through every fine row that reaches them, adding only into its own:
// each coarse cell gets its terms in the same order on any number of threads.
void restrict_residual(Multigrid& mg, std::size_t l) {
    MgLevel& F = mg.levels[l];
    MgLevel& C = mg.levels[l + 1];
    const unsigned char* code = mg.transfer[l].data();
    const idx cs = C.nx + 2, s = F.nx + 2;
    double* x = F.x.data();
    halo(F, x, mg.wrap_x, mg.wrap_y);
    const double *fb = F.b.data(), *ce = F.ce.data(), *cn = F.cn.data(), *d = F.d.data();
    // The residual of a row first, in a loop that vectorises, then its scatter.
    auto fine_row = [&](int j, double* __restrict r, auto own_p, auto own_y) {
        const idx row = pad(F, 0, j);
        residual_row(fb + row, x + row, ce + row, cn + row, cn + row - s, d + row, s, F.nx, r);
        double* cb = C.b.data() + pad(C, 0, j >> 1);
        const idx dy = side(j) * cs;
        const unsigned char* c = code + static_cast<std::size_t>(j) * F.nx;
        for (int i = 0; i < F.nx; ++i) {
            const Weights& w = weights(c[i]);
            const idx I = i >> 1, dx = side(i);
            if constexpr (decltype(own_p)::value) {
                cb[I] += w.p * r[i];
                cb[I + dx] += w.x * r[i];
            }
            if constexpr (decltype(own_y)::value) {
                cb[I + dy] += w.y * r[i];
                cb[I + dx + dy] += w.d * r[i];
            }
        }
    };
    using yes = std::true_type;
    using no = std::false_type;
    parallel_for(0, C.ny, static_cast<std::size_t>(F.nx) * F.ny, [&](int J0, int J1) {
        const int lo = J0 == 0 ? -1 : J0, hi = J1 == C.ny ? C.ny : J1 - 1;
        std::fill(C.b.data() + pad(C, -1, lo), C.b.data() + pad(C, -1, hi + 1), 0.0);
        const int j0 = std::max(0, 2 * J0 - 1), j1 = std::min(F.ny - 1, 2 * J1);
        double* r = thread_scratch(static_cast<std::size_t>(F.nx));
        for (int j = j0; j <= j1; ++j) {
            const int Jp = j >> 1, Jy = Jp + side(j);
            const bool p = Jp >= lo && Jp <= hi, y = Jy >= lo && Jy <= hi;
            if (p && y) fine_row(j, r, yes{}, yes{});
            else if (p) fine_row(j, r, yes{}, no{});
            else if (y) fine_row(j, r, no{}, yes{});
        }
    });
    double* b = C.b.data();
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
    for (int i = -1; i <= C.nx; ++i) b[pad(C, i, -1)] = b[pad(C, i, C.ny)] = 0.0;
    for (int j = 0; j < C.ny; ++j) b[pad(C, -1, j)] = b[pad(C, C.nx, j)] = 0.0;
}

// The correction of the coarse level added to the fine cells in the equation.
void prolong_from(Multigrid& mg, std::size_t l) {
    MgLevel& F = mg.levels[l];
    MgLevel& C = mg.levels[l + 1];
    halo(C, C.x.data(), mg.wrap_x, mg.wrap_y);
    const unsigned char* code = mg.transfer[l].data();
    const idx cs = C.nx + 2;
    parallel_rows(F.nx, F.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            double* x = F.x.data() + pad(F, 0, j);
            const double* xc = C.x.data() + pad(C, 0, j >> 1);
            const idx dy = side(j) * cs;
            const unsigned char* c = code + static_cast<std::size_t>(j) * F.nx;
            for (int i = 0; i < F.nx; ++i) {
                const Weights& w = weights(c[i]);
                const idx I = i >> 1, dx = side(i);
                x[i] += w.p * xc[I] + w.x * xc[I + dx] + w.y * xc[I + dy] + w.d * xc[I + dx + dy];
            }
        }
    });
}

// Symmetric V-cycle for A x = b on level l from x = 0.
void vcycle(Multigrid& mg, std::size_t l) {
    MgLevel& L = mg.levels[l];
    const bool wx = mg.wrap_x, wy = mg.wrap_y;
    // An odd count of cells across a periodic direction puts two cells of one colour side by
    // side at the wrap: then x starts cleared and the sweeps go colour by colour.
    const bool coloured = !(wx && (L.nx & 1)) && !(wy && (L.ny & 1));
    auto smooth = [&](int first, bool from_zero) {
        if (coloured)
            sweep(L, first, wx, wy, from_zero);
        else
            sweep_plain(L, first, wx, wy);
    };
    if (!coloured) std::fill(L.x.begin(), L.x.end(), 0.0);
    const bool coarsest = l + 1 == mg.levels.size();
    const int sweeps = coarsest ? kCoarseSweeps : kSmooth;
    for (int s = 0; s < sweeps; ++s) smooth(0, s == 0);
    if (!coarsest) {
        restrict_residual(mg, l);
        vcycle(mg, l + 1);
        prolong_from(mg, l);
    }
    for (int s = 0; s < sweeps; ++s) smooth(1, false);
}

// Coarse operator: the Galerkin sum over 2 x 2 blocks for piecewise-constant transfers,
// halved. The plain sum is twice the operator a coarse grid would give the same Laplacian,
// and a correction that large overshoots the smooth error by a factor two.
void coarsen_operator(const MgLevel& F, MgLevel& C, bool wrap_x, bool wrap_y) {
    std::fill(C.d.begin(), C.d.end(), 0.0);
    std::fill(C.ce.begin(), C.ce.end(), 0.0);
    std::fill(C.cn.begin(), C.cn.end(), 0.0);
    std::vector<double>& held = C.r;  // scratch: the coarse cells' faces to fixed values
    std::fill(held.begin(), held.end(), 0.0);
    const idx s = F.nx + 2;
    double scale = 0;
    for (int j = 0; j < F.ny; ++j) {
        for (int i = 0; i < F.nx; ++i) {
            const idx k = pad(F, i, j);
            if (F.d[k] == 0.0) continue;
            scale = std::max(scale, F.d[k]);
            const idx K = pad(C, i >> 1, j >> 1);
            C.d[K] += F.d[k];
            const double to_fixed = F.d[k] - (F.ce[k] + F.ce[k - 1] + F.cn[k] + F.cn[k - s]);
            if (to_fixed > 1e-12 * F.d[k]) held[K] += to_fixed;
            if (const double c = F.ce[k]; c != 0.0) {
                const int i2 = (i + 1 == F.nx) ? 0 : i + 1;
                if ((i2 >> 1) == (i >> 1))
                    C.d[K] -= 2.0 * c;
                else
                    C.ce[K] += c;
            }
            if (const double c = F.cn[k]; c != 0.0) {
                const int j2 = (j + 1 == F.ny) ? 0 : j + 1;
                if ((j2 >> 1) == (j >> 1))
                    C.d[K] -= 2.0 * c;
                else
                    C.cn[K] += c;
            }
        }
    }
    // A block whose every face is inside it has no equation of its own (it cancels to
    // rounding); keep it out rather than divide by that rounding. A face to a held value
    // keeps its full weight: the coarse cell's centre sits twice as far from it.
    const double floor = 1e-10 * scale;
    for (int j = 0; j < C.ny; ++j)
        for (int i = 0; i < C.nx; ++i) {
            const idx K = pad(C, i, j);
            C.d[K] = 0.5 * C.d[K] + 0.5 * held[K];
            C.ce[K] *= 0.5;
            C.cn[K] *= 0.5;
            if (C.d[K] <= floor) C.d[K] = 0.0;
            C.invd[K] = C.d[K] > 0.0 ? 1.0 / C.d[K] : 0.0;
        }
    halo_couplings(C, wrap_x, wrap_y);
}

// Sum of per-piece values, then the mean of each floating piece removed from v.
void remove_floating_means(Multigrid& mg, double* v) {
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
                v[pad(L, i, j)] -= mg.piece_sum[static_cast<std::size_t>(p)] /
                                   mg.piece_count[static_cast<std::size_t>(p)];
        }
}

// Row sums in parallel, then added in row order: the same bits on any number of threads.
double sum_rows(const double* rowsum, int ny) {
    double s = 0;
    for (int j = 0; j < ny; ++j) s += rowsum[j];
    return s;
}

double dot(const MgLevel& L, const double* a, const double* b, double* rowsum) {
    parallel_rows(L.nx, L.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const idx row = pad(L, 0, j);
            double s = 0;
            for (int i = 0; i < L.nx; ++i) s += a[row + i] * b[row + i];
            rowsum[j] = s;
        }
    });
    return sum_rows(rowsum, L.ny);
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
            const std::size_t m = static_cast<std::size_t>(cx + 2) * (cy + 2);
            for (auto* v : {&L.x, &L.b, &L.r, &L.ce, &L.cn, &L.d, &L.invd}) v->assign(m, 0.0);
            mg.levels.push_back(std::move(L));
            if (static_cast<long long>(cx) * cy <= 16 || (cx == 1 && cy == 1)) break;
            cx = (cx + 1) / 2;
            cy = (cy + 1) / 2;
        }
        const std::size_t n = static_cast<std::size_t>(nx) * ny;
        const std::size_t m = static_cast<std::size_t>(nx + 2) * (ny + 2);
        mg.piece.assign(n, -1);
        mg.stack.assign(n, 0);
        mg.piece_sum.assign(n, 0.0);
        mg.piece_count.assign(n, 0.0);
        mg.piece_floating.assign(n, 0);
        for (auto* v : {&mg.cr, &mg.cz, &mg.cp, &mg.cq}) v->assign(m, 0.0);
        mg.rowsum.assign(static_cast<std::size_t>(ny), 0.0);
        mg.transfer.resize(mg.levels.size() - 1);
        for (std::size_t l = 0; l + 1 < mg.levels.size(); ++l)
            mg.transfer[l].assign(static_cast<std::size_t>(mg.levels[l].nx) * mg.levels[l].ny, 0);
    } catch (const std::bad_alloc&) {
        mg = Multigrid{};
        return false;
    } catch (const std::length_error&) {
        mg = Multigrid{};
        return false;
    }
    return true;
}

void multigrid_set_operator(Multigrid& mg, const unsigned char* role, double dx, double dy) {
    if (mg.levels.empty()) return;
    MgLevel& F = mg.levels[0];
    const int nx = F.nx, ny = F.ny;
    const double kx = 1.0 / (dx * dx), ky = 1.0 / (dy * dy);
    std::fill(F.d.begin(), F.d.end(), 0.0);
    std::fill(F.ce.begin(), F.ce.end(), 0.0);
    std::fill(F.cn.begin(), F.cn.end(), 0.0);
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
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            if (role[at(i, j)] != MG_UNKNOWN) continue;
            const idx k = pad(F, i, j);
            for (const auto& dd : dirs) {
                const long long q = neighbour(i, j, dd[0], dd[1]);
                if (q < 0) continue;
                const double c = dd[0] != 0 ? kx : ky;
                const unsigned char rq = role[static_cast<std::size_t>(q)];
                if (rq == MG_EXCLUDED) continue;
                F.d[k] += c;
                if (rq == MG_UNKNOWN && dd[0] == 1) F.ce[k] = c;
                if (rq == MG_UNKNOWN && dd[1] == 1) F.cn[k] = c;
            }
        }
    for (std::size_t k = 0; k < F.d.size(); ++k) F.invd[k] = F.d[k] > 0.0 ? 1.0 / F.d[k] : 0.0;
    halo_couplings(F, mg.wrap_x, mg.wrap_y);
    for (std::size_t l = 1; l < mg.levels.size(); ++l)
        coarsen_operator(mg.levels[l - 1], mg.levels[l], mg.wrap_x, mg.wrap_y);
    for (std::size_t l = 0; l + 1 < mg.levels.size(); ++l) transfer_codes(mg, l);

    // Connected pieces of the unknowns, and whether each reaches a fixed cell.
    std::fill(mg.piece.begin(), mg.piece.end(), -1);
    mg.npieces = 0;
    mg.any_floating = false;
    for (int j0 = 0; j0 < ny; ++j0)
        for (int i0 = 0; i0 < nx; ++i0) {
            const std::size_t k0 = at(i0, j0);
            if (role[k0] != MG_UNKNOWN || mg.piece[k0] >= 0) continue;
            const int id = mg.npieces++;
            bool fixed = false;
            double count = 0;
            std::size_t top = 0;
            mg.stack[top++] = static_cast<int>(k0);
            mg.piece[k0] = id;
            while (top > 0) {
                const int k = mg.stack[--top];
                const int i = k % nx, j = k / nx;
                count += 1;
                for (const auto& dd : dirs) {
                    const long long q = neighbour(i, j, dd[0], dd[1]);
                    if (q < 0) continue;
                    const std::size_t uq = static_cast<std::size_t>(q);
                    if (role[uq] == MG_FIXED) fixed = true;
                    if (role[uq] != MG_UNKNOWN || mg.piece[uq] >= 0) continue;
                    mg.piece[uq] = id;
                    mg.stack[top++] = static_cast<int>(q);
                }
            }
            mg.piece_floating[static_cast<std::size_t>(id)] = fixed ? 0 : 1;
            mg.piece_count[static_cast<std::size_t>(id)] = count;
            if (!fixed) mg.any_floating = true;
        }
}

void multigrid_apply(const Multigrid& mg, const double* x, double* y) {
    const MgLevel& F = mg.levels[0];
    std::vector<double> v(F.x.size(), 0.0), w(F.x.size(), 0.0);
    for (int j = 0; j < F.ny; ++j)
        std::copy_n(x + static_cast<std::size_t>(j) * F.nx, F.nx, v.data() + pad(F, 0, j));
    apply_level(F, v.data(), w.data(), mg.wrap_x, mg.wrap_y);
    for (int j = 0; j < F.ny; ++j)
        std::copy_n(w.data() + pad(F, 0, j), F.nx, y + static_cast<std::size_t>(j) * F.nx);
}

MgReport multigrid_solve(Multigrid& mg, double* x, const double* b, double tol, int max_cycles) {
    MgReport rep;
    if (mg.levels.empty()) return rep;
    MgLevel& F = mg.levels[0];
    const int nx = F.nx, ny = F.ny;
    const bool wx = mg.wrap_x, wy = mg.wrap_y;
    double* rows = mg.rowsum.data();
    // CG keeps the iterate in cq and its residual in cr; the V-cycle works on the fine
    // level's b and x, which trade places with cr and cz around each cycle (no copies), and
    // the level's r is free between cycles and holds A p.
    double *X = mg.cq.data(), *p = mg.cp.data();
    double* q = F.r.data();

    // Right-hand side and start on the unknowns only.
    {
        double* r = mg.cr.data();
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const std::size_t c = static_cast<std::size_t>(j) * nx + i;
                const idx k = pad(F, i, j);
                const bool in = mg.piece[c] >= 0;
                r[k] = in ? b[c] : 0.0;
                X[k] = in ? x[c] : 0.0;
            }
    }
    if (mg.any_floating) remove_floating_means(mg, mg.cr.data());
    const double bnorm = std::sqrt(dot(F, mg.cr.data(), mg.cr.data(), rows));
    if (bnorm == 0.0) {
        for (std::size_t c = 0; c < static_cast<std::size_t>(nx) * ny; ++c) x[c] = 0.0;
        return rep;
    }
    // r = b - A X
    {
        double* r = mg.cr.data();
        apply_level(F, X, q, wx, wy);
        parallel_rows(nx, ny, [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j) {
                const idx row = pad(F, 0, j);
                double acc = 0;
                for (int i = 0; i < nx; ++i) {
                    r[row + i] -= q[row + i];
                    acc += r[row + i] * r[row + i];
                }
                rows[j] = acc;
            }
        });
    }
    double rel = std::sqrt(sum_rows(rows, ny)) / bnorm;
    rep.residual = rel;
    if (rel <= tol) {
        rep.converged = true;
    } else {
        rep.converged = false;
        // z = M r, and r . z
        auto precondition = [&]() {
            std::swap(F.b, mg.cr);
            vcycle(mg, 0);
            std::swap(F.b, mg.cr);
            std::swap(F.x, mg.cz);
            return dot(F, mg.cr.data(), mg.cz.data(), rows);
        };
        double rz = precondition();
        std::copy(mg.cz.begin(), mg.cz.end(), mg.cp.begin());
        for (int it = 1; it <= max_cycles; ++it) {
            apply_level(F, p, q, wx, wy, rows);
            const double pq = sum_rows(rows, ny);
            if (!(pq > 0.0) || !std::isfinite(pq)) break;
            const double alpha = rz / pq;
            double* r = mg.cr.data();
            parallel_rows(nx, ny, [&](int j0, int j1) {
                for (int j = j0; j < j1; ++j) {
                    const idx row = pad(F, 0, j);
                    double acc = 0;
                    for (int i = 0; i < nx; ++i) {
                        X[row + i] += alpha * p[row + i];
                        r[row + i] -= alpha * q[row + i];
                        acc += r[row + i] * r[row + i];
                    }
                    rows[j] = acc;
                }
            });
            rep.cycles = it;
            rel = std::sqrt(sum_rows(rows, ny)) / bnorm;
            rep.residual = rel;
            if (rel <= tol) {
                rep.converged = true;
                break;
            }
            if (!std::isfinite(rel)) break;
            const double rz_new = precondition();
            const double beta = rz_new / rz;
            rz = rz_new;
            const double* z = mg.cz.data();
            parallel_rows(nx, ny, [&](int j0, int j1) {
                for (int j = j0; j < j1; ++j) {
                    const idx row = pad(F, 0, j);
                    for (int i = 0; i < nx; ++i) p[row + i] = z[row + i] + beta * p[row + i];
                }
            });
        }
    }
    if (mg.any_floating) remove_floating_means(mg, X);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const std::size_t c = static_cast<std::size_t>(j) * nx + i;
            x[c] = mg.piece[c] >= 0 ? X[pad(F, i, j)] : 0.0;
        }
    return rep;
}

}  // namespace kb

#include "solver/multigrid.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>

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
    if (wrap_y) {
        std::copy_n(v + pad(L, 0, L.ny - 1), L.nx, v + pad(L, 0, -1));
        std::copy_n(v + pad(L, 0, 0), L.nx, v + pad(L, 0, L.ny));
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

// One colour (0: i + j even) of a Gauss-Seidel sweep of A x = b.
void relax_colour(MgLevel& L, int colour, bool wrap_x, bool wrap_y) {
    double* x = L.x.data();
    const double *b = L.b.data(), *ce = L.ce.data(), *cn = L.cn.data(), *invd = L.invd.data();
    const idx s = L.nx + 2;
    halo(L, x, wrap_x, wrap_y);
    for (int j = 0; j < L.ny; ++j) {
        const idx row = pad(L, 0, j);
        for (int i = (j + colour) & 1; i < L.nx; i += 2) {
            const idx k = row + i;
            x[k] = invd[k] * (b[k] + ce[k] * x[k + 1] + ce[k - 1] * x[k - 1] + cn[k] * x[k + s] +
                              cn[k - s] * x[k - s]);
        }
    }
}

// y = A v over the level's cells (the pad of v is refreshed first).
void apply_level(const MgLevel& L, double* v, double* y, bool wrap_x, bool wrap_y) {
    halo(L, v, wrap_x, wrap_y);
    const double *ce = L.ce.data(), *cn = L.cn.data(), *d = L.d.data();
    const idx s = L.nx + 2;
    for (int j = 0; j < L.ny; ++j) {
        const idx row = pad(L, 0, j);
        for (int i = 0; i < L.nx; ++i) {
            const idx k = row + i;
            y[k] = d[k] * v[k] - (ce[k] * v[k + 1] + ce[k - 1] * v[k - 1] + cn[k] * v[k + s] +
                                  cn[k - s] * v[k - s]);
        }
    }
}

void residual(MgLevel& L, bool wrap_x, bool wrap_y) {
    apply_level(L, L.x.data(), L.r.data(), wrap_x, wrap_y);
    const double* b = L.b.data();
    double* r = L.r.data();
    for (int j = 0; j < L.ny; ++j) {
        const idx row = pad(L, 0, j);
        for (int i = 0; i < L.nx; ++i) r[row + i] = b[row + i] - r[row + i];
    }
}

// Coarse right-hand side: the sum of the fine residuals of each 2 x 2 block.
void restrict_to(const MgLevel& F, MgLevel& C) {
    std::fill(C.b.begin(), C.b.end(), 0.0);
    for (int j = 0; j < F.ny; ++j) {
        const double* r = F.r.data() + pad(F, 0, j);
        double* b = C.b.data() + pad(C, 0, j >> 1);
        for (int i = 0; i < F.nx; ++i) b[i >> 1] += r[i];
    }
}

// Piecewise-constant correction of the fine cells that are in the equation.
void prolong_from(const MgLevel& C, MgLevel& F) {
    for (int j = 0; j < F.ny; ++j) {
        double* x = F.x.data() + pad(F, 0, j);
        const double* invd = F.invd.data() + pad(F, 0, j);
        const double* xc = C.x.data() + pad(C, 0, j >> 1);
        for (int i = 0; i < F.nx; ++i)
            if (invd[i] != 0.0) x[i] += xc[i >> 1];
    }
}

// Symmetric V-cycle for A x = b on level l from x = 0.
void vcycle(Multigrid& mg, std::size_t l) {
    MgLevel& L = mg.levels[l];
    std::fill(L.x.begin(), L.x.end(), 0.0);
    const bool wx = mg.wrap_x, wy = mg.wrap_y;
    if (l + 1 == mg.levels.size()) {
        for (int s = 0; s < kCoarseSweeps; ++s) {
            relax_colour(L, 0, wx, wy);
            relax_colour(L, 1, wx, wy);
        }
        for (int s = 0; s < kCoarseSweeps; ++s) {
            relax_colour(L, 1, wx, wy);
            relax_colour(L, 0, wx, wy);
        }
        return;
    }
    for (int s = 0; s < kSmooth; ++s) {
        relax_colour(L, 0, wx, wy);
        relax_colour(L, 1, wx, wy);
    }
    residual(L, wx, wy);
    restrict_to(L, mg.levels[l + 1]);
    vcycle(mg, l + 1);
    prolong_from(mg.levels[l + 1], L);
    for (int s = 0; s < kSmooth; ++s) {
        relax_colour(L, 1, wx, wy);
        relax_colour(L, 0, wx, wy);
    }
}

// Coarse operator: the Galerkin sum over 2 x 2 blocks for piecewise-constant transfers,
// halved. The plain sum is twice the operator a coarse grid would give the same Laplacian,
// and a correction that large overshoots the smooth error by a factor two.
void coarsen_operator(const MgLevel& F, MgLevel& C, bool wrap_x, bool wrap_y) {
    std::fill(C.d.begin(), C.d.end(), 0.0);
    std::fill(C.ce.begin(), C.ce.end(), 0.0);
    std::fill(C.cn.begin(), C.cn.end(), 0.0);
    double scale = 0;
    for (int j = 0; j < F.ny; ++j) {
        for (int i = 0; i < F.nx; ++i) {
            const idx k = pad(F, i, j);
            if (F.d[k] == 0.0) continue;
            scale = std::max(scale, F.d[k]);
            const idx K = pad(C, i >> 1, j >> 1);
            C.d[K] += F.d[k];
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
    // rounding); keep it out rather than divide by that rounding.
    const double floor = 1e-10 * scale;
    for (int j = 0; j < C.ny; ++j)
        for (int i = 0; i < C.nx; ++i) {
            const idx K = pad(C, i, j);
            C.d[K] *= 0.5;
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

double dot(const MgLevel& L, const double* a, const double* b) {
    double s = 0;
    for (int j = 0; j < L.ny; ++j) {
        const idx row = pad(L, 0, j);
        for (int i = 0; i < L.nx; ++i) s += a[row + i] * b[row + i];
    }
    return s;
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
    double *X = mg.cq.data(), *r = mg.cr.data(), *z = mg.cz.data(), *p = mg.cp.data();
    // The fine level's own x, b and r serve the V-cycle; CG keeps its vectors apart
    // (cq holds the iterate; the level's r is free between cycles and holds A p).

    // Right-hand side and start on the unknowns only.
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const std::size_t c = static_cast<std::size_t>(j) * nx + i;
            const idx k = pad(F, i, j);
            const bool in = mg.piece[c] >= 0;
            r[k] = in ? b[c] : 0.0;
            X[k] = in ? x[c] : 0.0;
        }
    if (mg.any_floating) remove_floating_means(mg, r);
    const double bnorm = std::sqrt(dot(F, r, r));
    if (bnorm == 0.0) {
        for (std::size_t c = 0; c < static_cast<std::size_t>(nx) * ny; ++c) x[c] = 0.0;
        return rep;
    }
    // r = b - A X
    apply_level(F, X, z, wx, wy);
    for (int j = 0; j < ny; ++j) {
        const idx row = pad(F, 0, j);
        for (int i = 0; i < nx; ++i) r[row + i] -= z[row + i];
    }

    double rel = std::sqrt(dot(F, r, r)) / bnorm;
    rep.residual = rel;
    if (rel <= tol) {
        rep.converged = true;
    } else {
        rep.converged = false;
        auto precondition = [&]() {
            std::copy(mg.cr.begin(), mg.cr.end(), F.b.begin());
            vcycle(mg, 0);
            std::copy(F.x.begin(), F.x.end(), mg.cz.begin());
        };
        precondition();
        std::copy(mg.cz.begin(), mg.cz.end(), mg.cp.begin());
        double rz = dot(F, r, z);
        std::vector<double>& q = F.r;  // the V-cycle's residual array is free between cycles
        for (int it = 1; it <= max_cycles; ++it) {
            apply_level(F, p, q.data(), wx, wy);
            const double pq = dot(F, p, q.data());
            if (!(pq > 0.0) || !std::isfinite(pq)) break;
            const double alpha = rz / pq;
            for (int j = 0; j < ny; ++j) {
                const idx row = pad(F, 0, j);
                for (int i = 0; i < nx; ++i) {
                    X[row + i] += alpha * p[row + i];
                    r[row + i] -= alpha * q[row + i];
                }
            }
            rep.cycles = it;
            rel = std::sqrt(dot(F, r, r)) / bnorm;
            rep.residual = rel;
            if (rel <= tol) {
                rep.converged = true;
                break;
            }
            if (!std::isfinite(rel)) break;
            precondition();
            const double rz_new = dot(F, r, z);
            const double beta = rz_new / rz;
            rz = rz_new;
            for (int j = 0; j < ny; ++j) {
                const idx row = pad(F, 0, j);
                for (int i = 0; i < nx; ++i) p[row + i] = z[row + i] + beta * p[row + i];
            }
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

#include "solver/multigrid.hpp"

#include <algorithm>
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

// One colour (0: i + j even) of a Gauss-Seidel sweep of A x = b. Cells of one colour
// depend only on the other's, so the rows split across threads without changing a bit.
// `from_zero`: x is known to be 0 on the other colour, so the update is the diagonal one
// (and the stale values there need no clearing first).
void relax_colour(MgLevel& L, int colour, bool wrap_x, bool wrap_y, bool from_zero = false) {
    double* x = L.x.data();
    const double *b = L.b.data(), *ce = L.ce.data(), *cn = L.cn.data(), *invd = L.invd.data();
    const idx s = L.nx + 2;
    if (!from_zero) halo(L, x, wrap_x, wrap_y);
    parallel_rows(L.nx / 2, L.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const idx row = pad(L, 0, j);
            const int i0 = (j + colour) & 1;
            if (from_zero) {
                for (int i = i0; i < L.nx; i += 2) x[row + i] = invd[row + i] * b[row + i];
                continue;
            }
            for (int i = i0; i < L.nx; i += 2) {
                const idx k = row + i;
                x[k] = invd[k] * (b[k] + ce[k] * x[k + 1] + ce[k - 1] * x[k - 1] +
                                  cn[k] * x[k + s] + cn[k - s] * x[k - s]);
            }
        }
    });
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

// The residual b - A x of the fine level, summed over each 2 x 2 block straight into the
// coarse right-hand side (the fine residual itself is not needed).
void restrict_residual(MgLevel& F, MgLevel& C, bool wrap_x, bool wrap_y) {
    double* x = F.x.data();
    halo(F, x, wrap_x, wrap_y);
    const double *b = F.b.data(), *ce = F.ce.data(), *cn = F.cn.data(), *d = F.d.data();
    const idx s = F.nx + 2;
    parallel_rows(F.nx * 2, C.ny, [&](int J0, int J1) {
        for (int J = J0; J < J1; ++J) {
            double* cb = C.b.data() + pad(C, 0, J);
            std::fill(cb, cb + C.nx, 0.0);
            for (int j = 2 * J; j < std::min(2 * J + 2, F.ny); ++j) {
                const idx row = pad(F, 0, j);
                for (int i = 0; i < F.nx; ++i) {
                    const idx k = row + i;
                    const double ax = d[k] * x[k] - (ce[k] * x[k + 1] + ce[k - 1] * x[k - 1] +
                                                     cn[k] * x[k + s] + cn[k - s] * x[k - s]);
                    cb[i >> 1] += b[k] - ax;
                }
            }
        }
    });
}

// Piecewise-constant correction of the fine cells that are in the equation.
void prolong_from(const MgLevel& C, MgLevel& F) {
    parallel_rows(F.nx, F.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            double* x = F.x.data() + pad(F, 0, j);
            const double* invd = F.invd.data() + pad(F, 0, j);
            const double* xc = C.x.data() + pad(C, 0, j >> 1);
            for (int i = 0; i < F.nx; ++i)
                if (invd[i] != 0.0) x[i] += xc[i >> 1];
        }
    });
}

// Symmetric V-cycle for A x = b on level l from x = 0.
void vcycle(Multigrid& mg, std::size_t l) {
    MgLevel& L = mg.levels[l];
    const bool wx = mg.wrap_x, wy = mg.wrap_y;
    // An odd count of cells across a periodic direction puts two cells of one colour side by
    // side at the wrap: then the other colour's stale values would be read, so clear them.
    const bool coloured = !(wx && (L.nx & 1)) && !(wy && (L.ny & 1));
    if (!coloured) std::fill(L.x.begin(), L.x.end(), 0.0);
    relax_colour(L, 0, wx, wy, coloured);
    if (l + 1 == mg.levels.size()) {
        relax_colour(L, 1, wx, wy);
        for (int s = 1; s < kCoarseSweeps; ++s) {
            relax_colour(L, 0, wx, wy);
            relax_colour(L, 1, wx, wy);
        }
        for (int s = 0; s < kCoarseSweeps; ++s) {
            relax_colour(L, 1, wx, wy);
            relax_colour(L, 0, wx, wy);
        }
        return;
    }
    relax_colour(L, 1, wx, wy);
    for (int s = 1; s < kSmooth; ++s) {
        relax_colour(L, 0, wx, wy);
        relax_colour(L, 1, wx, wy);
    }
    restrict_residual(L, mg.levels[l + 1], wx, wy);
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

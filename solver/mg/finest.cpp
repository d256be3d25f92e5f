#include "solver/mg/finest.hpp"

#include <cmath>
#include <cstddef>

#include "solver/mg/level.hpp"
#include "solver/mg/stencil.hpp"
#include "solver/mg/wide.hpp"

namespace kb::mg {
namespace {

KB_WIDE double dot_row(const double* __restrict a, const double* __restrict b, int n) {
    return lane_sum(n, [&](int i) { return a[i] * b[i]; });
}
KB_WIDE double dot_row(const double* __restrict a, const float* __restrict z, int n) {
    return lane_sum(n, [&](int i) { return a[i] * static_cast<double>(z[i]); });
}

// A v along a row of the finest level (pointers at its first cell): as in the cycle, a face
// to a cell outside the equation reads a 0, and the cells outside get 0. The diagonal of a
// block with the interior stencil is the constant kd. `use(i, v, Av)` is handed eight cells
// at a time, then the tail's one by one, and returns what the row sums (in dot_row's lanes
// and order). Every caller gets the same bits of A v, so a product can be made again
// rather than stored.
template <class Use>
[[gnu::always_inline]] inline double product_row(const double* __restrict v,
                                                 const double* __restrict d,
                                                 const unsigned char* __restrict inner, double kd,
                                                 double kx, double ky, idx s, int n, Use&& use) {
    const vd kd_v = vd{} + kd;
    vd sum = {};
    RowBlocks<vd, double> r(v, s, n);
    int i = 0;
    for (; i + kLanesD <= n; i += kLanesD) {
        // (a last eight past the last whole block of sixteen has no mark)
        const bool constant = (i / kLanes + 1) * kLanes <= n && inner[i / kLanes];
        r.at(i);
        const vd dd = constant ? kd_v : load(d + i);
        const vd t = product(dd, r.centre(),
                             uniform_terms(kx, ky, r.east(), r.west(), r.north(i), r.south(i)));
        sum += use(i, r.centre(), dd > 0.0 ? t : vd{});
        r.advance();
    }
    double a[kLanesD];
    std::memcpy(a, &sum, sizeof a);
    for (; i < n; ++i) {
        const double y =
            d[i] > 0.0 ? product(d[i], v[i],
                                 uniform_terms(kx, ky, v[i + 1], v[i - 1], v[i + s], v[i - s]))
                       : 0.0;
        a[i & 7] += use(i, v[i], y);
    }
    return lanes_total(a);
}

// y = A v, returning v . y.
KB_WIDE double apply_row(const double* __restrict v, double* __restrict y,
                         const double* __restrict d, const unsigned char* __restrict inner,
                         double kd, double kx, double ky, idx s, int n) {
    return product_row(v, d, inner, kd, kx, ky, s, n, [&](int i, auto vi, auto avi) {
        put(y + i, avi);
        return vi * avi;
    });
}

// v . A v alone.
KB_WIDE double product_dot_row(const double* __restrict v, const double* __restrict d,
                               const unsigned char* __restrict inner, double kd, double kx,
                               double ky, idx s, int n) {
    return product_row(v, d, inner, kd, kx, ky, s, n,
                       [](int, auto vi, auto avi) { return vi * avi; });
}

// The conjugate-gradient steps along a row of the finest level (`L`). Each returns the row's
// r . r; `fb` gets the new residual times `scale`, the cycle's right-hand side.
// x += alpha p, r -= alpha A p, with A p made again from p: reading it back would cost more.
KB_WIDE double step_row(double* __restrict x, const double* __restrict p, double* __restrict r,
                        float* __restrict fb, const MgLevel& L, const unsigned char* inner,
                        double kx, double ky, idx row, double alpha, double scale) {
    return product_row(p, L.d.data() + row, inner, L.inner_dd, kx, ky, L.stride, L.nx,
                       [&](int i, auto pi, auto api) {
                           using W = decltype(api);
                           put(x + i, get<W>(x + i) + alpha * pi);
                           const W ri = get<W>(r + i) - alpha * api;
                           put(r + i, ri);
                           put(fb + i, scale * ri);
                           return ri * ri;
                       });
}

// A start from zero: the residual is b as it is.
KB_WIDE double cold_row(const double* __restrict b, float* __restrict fb, int n, double scale) {
    return lane_sum(n, [&](int k) {
        fb[k] = static_cast<float>(scale * b[k]);
        return b[k] * b[k];
    });
}

// The start's residual r -= A x.
KB_WIDE double start_row(double* __restrict r, const double* __restrict x, float* __restrict fb,
                         const MgLevel& L, const unsigned char* inner, double kx, double ky,
                         idx row, double scale) {
    return product_row(x, L.d.data() + row, inner, L.inner_dd, kx, ky, L.stride, L.nx,
                       [&](int i, auto, auto axi) {
                           using W = decltype(axi);
                           const W ri = get<W>(r + i) - axi;
                           put(r + i, ri);
                           put(fb + i, scale * ri);
                           return ri * ri;
                       });
}

// The residual b - A x (x's rows around this one made): `fb` gets it times `scale`.
KB_WIDE double residual_row(const double* __restrict x, const double* __restrict b,
                            float* __restrict fb, const MgLevel& L, const unsigned char* inner,
                            double kx, double ky, idx row, double scale) {
    return product_row(x, L.d.data() + row, inner, L.inner_dd, kx, ky, L.stride, L.nx,
                       [&](int i, auto, auto axi) {
                           using W = decltype(axi);
                           const W ri = get<W>(b + i) - axi;
                           put(fb + i, scale * ri);
                           return ri * ri;
                       });
}

// (`from_zero`: x is 0 before, and is not read; the same bits)
KB_WIDE void correct_row(double* __restrict x, const float* __restrict z, double factor, int n,
                         bool from_zero) {
    if (from_zero) {
        for (int i = 0; i < n; ++i) x[i] = 0.0 + factor * static_cast<double>(z[i]);
        return;
    }
    for (int i = 0; i < n; ++i) x[i] += factor * static_cast<double>(z[i]);
}

KB_WIDE void direction_row(double* __restrict p, const float* __restrict z, double beta, int n,
                           bool first) {
    if (first) {
        for (int i = 0; i < n; ++i) p[i] = z[i];
        return;
    }
    for (int i = 0; i < n; ++i) p[i] = z[i] + beta * p[i];
}

// to[i] = from[i] on the unknowns (a piece), 0 elsewhere, along a row.
KB_WIDE void take_unknowns(const double* __restrict from, const int* __restrict piece, int n,
                           double* __restrict to) {
    for (int i = 0; i < n; ++i) to[i] = piece[i] >= 0 ? from[i] : 0.0;
}

// The sum of |v| over a row's unknowns.
KB_WIDE double unknowns_size(const double* __restrict v, const int* __restrict piece, int n) {
    return lane_sum(n, [&](int i) { return piece[i] >= 0 ? std::fabs(v[i]) : 0.0; });
}

// Each row of the finest level is made by `make` (into v), then `use`d, which reads the rows
// beside it: in one trip through memory, a thread makes its rows a row ahead of their use,
// and the uses of its first and last rows, which read a neighbour's row, wait for every
// thread. The same bits as two whole passes, on any number of threads.
template <class Make, class Use>
void make_then_use(const Multigrid& mg, double* v, Make&& make, Use&& use) {
    const MgLevel& L = mg.levels[0];
    const bool wrap_x = pads_wrap(mg.wrap_x, L.nx), wrap_y = pads_wrap(mg.wrap_y, L.ny);
    solve_rows_two_phase(
        L.nx, L.ny,
        [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j) {
                make(j);
                if (wrap_x) wrap_row_x(L, v, j);
                if (j - 1 > j0) use(j - 1);
            }
            if (wrap_y && j0 == 0) wrap_row_y(L, v, 0, L.ny);
            if (wrap_y && j1 == L.ny) wrap_row_y(L, v, L.ny - 1, -1);
        },
        [&](int j0, int j1) {
            use(j0);
            if (j1 - 1 > j0) use(j1 - 1);
        });
}

template <class T>
double dot_rows(const MgLevel& L, const double* a, const T* b, double* rows) {
    solve_rows(L.nx, L.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const idx row = pad(L, 0, j);
            rows[j] = dot_row(a + row, b + row, L.nx);
        }
    });
    return sum_rows(rows, L.ny);
}

}  // namespace

double sum_rows(const double* rows, int ny) {
    double s = 0;
    for (int j = 0; j < ny; ++j) s += rows[j];
    return s;
}

void load_problem(const Multigrid& mg, const double* x, const double* b, double* r,
                  double* rows, double* rows2) {
    const MgLevel& F = mg.levels[0];
    const int nx = F.nx;
    solve_rows(nx, F.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const std::size_t c = static_cast<std::size_t>(j) * nx;
            const idx k = pad(F, 0, j);
            take_unknowns(b + c, mg.piece.data() + c, nx, r + k);
            rows[j] = unknowns_size(x + c, mg.piece.data() + c, nx);
            rows2[j] = dot_row(r + k, r + k, nx);
        }
    });
}

void take_start(const Multigrid& mg, const double* x, double* X) {
    const MgLevel& F = mg.levels[0];
    solve_rows(F.nx, F.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const std::size_t c = static_cast<std::size_t>(j) * F.nx;
            take_unknowns(x + c, mg.piece.data() + c, F.nx, X + pad(F, 0, j));
        }
    });
}

void give_solution(const Multigrid& mg, const double* X, double* x) {
    const MgLevel& F = mg.levels[0];
    solve_rows(F.nx, F.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const std::size_t c = static_cast<std::size_t>(j) * F.nx;
            take_unknowns(X + pad(F, 0, j), mg.piece.data() + c, F.nx, x + c);
        }
    });
}

double dot(const Multigrid& mg, const double* a, const double* b, double* rows) {
    return dot_rows(mg.levels[0], a, b, rows);
}
double dot(const Multigrid& mg, const double* a, const float* b, double* rows) {
    return dot_rows(mg.levels[0], a, b, rows);
}

double start_residual(Multigrid& mg, double* X, const double* b, double scale, double* rows) {
    MgLevel& F = mg.levels[0];
    float* fb = F.b.data();
    if (X) halo(F, X, mg.wrap_x, mg.wrap_y);
    solve_rows(F.nx, F.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const idx row = pad(F, 0, j);
            const unsigned char* inner = row_marks(F.inner, j, F.nx);
            rows[j] = X ? residual_row(X + row, b + row, fb + row, F, inner, mg.kx, mg.ky, row,
                                       scale)
                        : cold_row(b + row, fb + row, F.nx, scale);
        }
    });
    return sum_rows(rows, F.ny);
}

double residual_in_place(Multigrid& mg, double* X, double* r, double scale, double* rows) {
    MgLevel& F = mg.levels[0];
    float* fb = F.b.data();
    halo(F, X, mg.wrap_x, mg.wrap_y);
    solve_rows(F.nx, F.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const idx row = pad(F, 0, j);
            rows[j] = start_row(r + row, X + row, fb + row, F, row_marks(F.inner, j, F.nx),
                                mg.kx, mg.ky, row, scale);
        }
    });
    return sum_rows(rows, F.ny);
}

void correct_and_residual(Multigrid& mg, double* X, const double* b, double factor,
                          double scale, double* rows, bool from_zero) {
    MgLevel& L = mg.levels[0];
    const float* z = L.x.data();
    float* fb = L.b.data();
    make_then_use(
        mg, X,
        [&](int j) {
            const idx row = pad(L, 0, j);
            correct_row(X + row, z + row, factor, L.nx, from_zero);
        },
        [&](int j) {
            const idx row = pad(L, 0, j);
            rows[j] = residual_row(X + row, b + row, fb + row, L, row_marks(L.inner, j, L.nx),
                                   mg.kx, mg.ky, row, scale);
        });
}

void direction_apply(const Multigrid& mg, const float* z, double beta, bool first, double* p,
                     double* rows) {
    const MgLevel& L = mg.levels[0];
    make_then_use(
        mg, p,
        [&](int j) {
            const idx row = pad(L, 0, j);
            direction_row(p + row, z + row, beta, L.nx, first);
        },
        [&](int j) {
            const idx row = pad(L, 0, j);
            rows[j] = product_dot_row(p + row, L.d.data() + row, row_marks(L.inner, j, L.nx),
                                      L.inner_dd, mg.kx, mg.ky, L.stride, L.nx);
        });
}

double cg_step(Multigrid& mg, double* X, const double* p, double* r, double alpha, double scale,
               double* rows) {
    MgLevel& F = mg.levels[0];
    float* fb = F.b.data();
    solve_rows(F.nx, F.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const idx row = pad(F, 0, j);
            rows[j] = step_row(X + row, p + row, r + row, fb + row, F,
                               row_marks(F.inner, j, F.nx), mg.kx, mg.ky, row, alpha, scale);
        }
    });
    return sum_rows(rows, F.ny);
}

void apply_level(const Multigrid& mg, double* v, double* y) {
    const MgLevel& L = mg.levels[0];
    halo(L, v, mg.wrap_x, mg.wrap_y);
    const idx s = L.stride;
    solve_rows(L.nx, L.ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const idx row = pad(L, 0, j);
            apply_row(v + row, y + row, L.d.data() + row, row_marks(L.inner, j, L.nx),
                      L.inner_dd, mg.kx, mg.ky, s, L.nx);
        }
    });
}

}  // namespace kb::mg

#include "compressible/weno.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <vector>

#include "core/parallel.hpp"
#include "solver/operators.hpp"

namespace kb {

namespace {

// One derivative direction: `count` lines of n cells, neighbours on a line `along` apart.
struct Lines {
    int n, count;
    std::ptrdiff_t along, across;
    bool wrap;
};

Lines x_lines(const Case& c, int periodic) {
    return {c.nx, c.ny, 1, c.nx, wraps_x_if_1_or_3(periodic)};
}
Lines y_lines(const Case& c, int periodic) {
    return {c.ny, c.nx, c.nx, 1, wraps_y_if_2_or_3(periodic)};
}

// Covers line positions lo..hi with runs of cells that are contiguous in memory and share
// their neighbour offsets: fn(k, count, dm, dp) for cells k .. k+count-1, whose previous and
// next cells on the line are dm and dp away (wrapped at the line ends).
// Runs are independent: the rows (x lines) or the line positions (y lines) are shared
// among the threads.
template <class Fn>
void for_runs(const Lines& L, int lo, int hi, Fn&& fn) {
    const std::ptrdiff_t span = static_cast<std::ptrdiff_t>(L.n - 1) * L.along;
    auto dm = [&](int i) { return i == 0 ? span : -L.along; };
    auto dp = [&](int i) { return i == L.n - 1 ? -span : L.along; };
    const std::size_t work = static_cast<std::size_t>(std::max(L.n, 0)) * std::max(L.count, 0);
    if (L.along == 1) {  // lines are rows: one run per row between the two ends
        const int a = std::max(lo, 1), b = std::min(hi, L.n - 2);
        parallel_for(0, L.count, work, [&](int l0, int l1) {
            for (int l = l0; l < l1; ++l) {
                const std::ptrdiff_t row = l * L.across;
                if (lo == 0) fn(row, 1, dm(0), dp(0));
                if (b >= a) fn(row + a, b - a + 1, -1, 1);
                if (hi == L.n - 1 && L.n > 1) fn(row + L.n - 1, 1, dm(L.n - 1), dp(L.n - 1));
            }
        });
    } else {  // lines are columns: one run per row, across all of them
        parallel_for(lo, hi + 1, work, [&](int i0, int i1) {
            for (int i = i0; i < i1; ++i) fn(i * L.along, L.count, dm(i), dp(i));
        });
    }
}

// Derivative of A + B (right- and left-going parts) in conservative form: each face value is
// reconstructed once, by the cell upwind of it, and shared by the two cells beside the face.
// (Taking both faces of a cell from its own reconstruction leans the scheme downwind: a
// carried density jump then grows without bound and shocks land off their positions.)
void split_derivative(const Lines& L, double h, const double* A, const double* B, double* fp,
                      double* fm, double* out) {
    const int lo = L.wrap ? 0 : 1, hi = L.wrap ? L.n - 1 : L.n - 2;
    // fp(i): right-going part at face i+1/2; fm(i): left-going part at face i-1/2.
    for_runs(L, lo, hi, [&](std::ptrdiff_t k0, int count, std::ptrdiff_t dm, std::ptrdiff_t dp) {
        for (std::ptrdiff_t k = k0; k < k0 + count; ++k) {
            fp[k] = weno_face_plus(A[k + dm], A[k], A[k + dp]);
            fm[k] = weno_face_minus(B[k + dm], B[k], B[k + dp]);
        }
    });
    if (!L.wrap) {
        // A bounded end cell has no stencil; the face beside it takes the first-order upwind
        // value, and the end cell itself (replaced by the boundary conditions) gets 0.
        for (int l = 0; l < L.count; ++l) {
            const std::ptrdiff_t first = l * L.across;
            const std::ptrdiff_t last = first + static_cast<std::ptrdiff_t>(L.n - 1) * L.along;
            fp[first] = A[first];
            fm[last] = B[last];
            out[first] = 0.0;
            out[last] = 0.0;
        }
    }
    const double inv_h = 1.0 / h;
    for_runs(L, lo, hi, [&](std::ptrdiff_t k0, int count, std::ptrdiff_t dm, std::ptrdiff_t dp) {
        for (std::ptrdiff_t k = k0; k < k0 + count; ++k)
            out[k] = (fp[k] - fp[k + dm] + fm[k + dp] - fm[k]) * inv_h;
    });
}

const double* conserved(const Fields& f, Equation eq) {
    switch (eq) {
        case Equation::Mass: return f.rho.data();
        case Equation::MomentumX: return f.rhou.data();
        case Equation::MomentumY: return f.rhov.data();
        case Equation::Energy: break;
    }
    return f.rhox.data();
}

void lfr_split(Fields& f, const double* flux, Equation eq, const double* speed) {
    const double* U = conserved(f, eq);
    double* A = f.work3.data();
    double* B = f.work4.data();
    parallel_cells(f.work3.size(), [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            A[k] = (flux[k] + speed[k] * U[k]) * 0.5;
            B[k] = (flux[k] - speed[k] * U[k]) * 0.5;
        }
    });
}

// Steger-Warming split of the fluxes normal to x (X) or y, the four equations at once: the
// sound speed and the smoothed eigenvalues are the same for all of them. The eigenvalues
// are split with a smoothed absolute value, so the parts never switch abruptly at 0.
// A[e], B[e]: right- and left-going parts of equation e (mass, x and y momentum, energy).
template <bool X>
[[gnu::always_inline]] inline void sw_cell(double g, double r, double ru, double rv, double pk, double E, double* A,
                    double* B) {
    const double g1 = g - 1.0;
    const double u = ru / r, v = rv / r;
    const double cs = std::sqrt(g * pk / r);
    const double q = X ? u : v;
    const double e = 0.01 * cs * cs;
    const double l1 = q - cs, l2 = q, l3 = q + cs;
    const double r1 = std::sqrt(l1 * l1 + e), r2 = std::sqrt(l2 * l2 + e),
                 r3 = std::sqrt(l3 * l3 + e);
    const double K = r * 0.5 / g;
    const double p1 = l1 + r1, p2 = l2 + r2, p3 = l3 + r3;
    const double m1 = l1 - r1, m2 = l2 - r2, m3 = l3 - r3;
    auto put = [&](int eq, double a1, double a2, double a3) {
        A[eq] = K * 0.5 * (a1 * p1 + a2 * p2 + a3 * p3);
        B[eq] = K * 0.5 * (a1 * m1 + a2 * m2 + a3 * m3);
    };
    put(0, 1.0, 2.0 * g1, 1.0);
    // the momentum normal to the direction carries the acoustic speeds, the other does not
    put(1, X ? u - cs : u, 2.0 * g1 * u, X ? u + cs : u);
    put(2, X ? v : v - cs, 2.0 * g1 * v, X ? v : v + cs);
    const double H = (E + pk) / r;
    put(3, H - q * cs, g1 * (u * u + v * v), H + q * cs);
}

int equation_index(Equation eq) { return static_cast<int>(eq) - 1; }

template <bool X>
void sw_split(const Case& c, Fields& f, Equation eq) {
    const double *rho = f.rho.data(), *rhou = f.rhou.data(), *rhov = f.rhov.data(),
                 *p = f.p.data(), *rhox = f.rhox.data();
    double *A = f.work3.data(), *B = f.work4.data();
    const int e = equation_index(eq);
    parallel_cells(f.rho.size(), [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            double a[4], b[4];
            sw_cell<X>(c.gamma, rho[k], rhou[k], rhov[k], p[k], rhox[k], a, b);
            A[k] = a[e];
            B[k] = b[e];
        }
    });
}

void derivative(const Lines& L, double h, Fields& f, double* out) {
    split_derivative(L, h, f.work3.data(), f.work4.data(), f.work5.data(), f.work8.data(), out);
}

// One line of n cells for all four equations: the split parts, then for each equation its
// face values and their difference, d[e][i] = (fp(i) - fp(i-1) + fm(i+1) - fm(i)) / h as in
// split_derivative, with the same ends.
template <bool X>
[[gnu::always_inline]] inline void sw_line(double g, int n, bool wrap, double h, const double* rho, const double* ru,
             const double* rv, const double* p, const double* E, double* buf,
             double* const d[4]) {
    double *A = buf, *B = buf + 4 * static_cast<std::ptrdiff_t>(n);
    double *fp = B + 4 * static_cast<std::ptrdiff_t>(n), *fm = fp + n;
    for (int i = 0; i < n; ++i) {
        double a[4], b[4];
        sw_cell<X>(g, rho[i], ru[i], rv[i], p[i], E[i], a, b);
        for (int e = 0; e < 4; ++e) {
            A[e * n + i] = a[e];
            B[e * n + i] = b[e];
        }
    }
    const double inv_h = 1.0 / h;
    for (int e = 0; e < 4; ++e) {
        const double* Ae = A + e * n;
        const double* Be = B + e * n;
        double* o = d[e];
        for (int i = 1; i < n - 1; ++i) {
            fp[i] = weno_face_plus(Ae[i - 1], Ae[i], Ae[i + 1]);
            fm[i] = weno_face_minus(Be[i - 1], Be[i], Be[i + 1]);
        }
        if (wrap) {
            for (int i : {0, n - 1}) {
                const int im = i == 0 ? n - 1 : i - 1, ip = i == n - 1 ? 0 : i + 1;
                fp[i] = weno_face_plus(Ae[im], Ae[i], Ae[ip]);
                fm[i] = weno_face_minus(Be[im], Be[i], Be[ip]);
            }
            for (int i : {0, n - 1}) {
                const int im = i == 0 ? n - 1 : i - 1, ip = i == n - 1 ? 0 : i + 1;
                o[i] = (fp[i] - fp[im] + fm[ip] - fm[i]) * inv_h;
            }
        } else {
            fp[0] = Ae[0];
            fm[n - 1] = Be[n - 1];
            o[0] = 0.0;
            o[n - 1] = 0.0;
        }
        for (int i = 1; i < n - 1; ++i) o[i] = (fp[i] - fp[i - 1] + fm[i + 1] - fm[i]) * inv_h;
    }
}

// The two directions' kernels, each compiled for the wider vector units too.
KB_WIDE void sw_line_x(double g, int n, bool wrap, double h, const double* rho, const double* ru,
                       const double* rv, const double* p, const double* E, double* buf,
                       double* const d[4]) {
    sw_line<true>(g, n, wrap, h, rho, ru, rv, p, E, buf, d);
}
KB_WIDE void sw_line_y(double g, int n, bool wrap, double h, const double* rho, const double* ru,
                       const double* rv, const double* p, const double* E, double* buf,
                       double* const d[4]) {
    sw_line<false>(g, n, wrap, h, rho, ru, rv, p, E, buf, d);
}

// Line scratch of each thread: grows with the first step of a larger grid, then stays.
double* line_scratch(std::size_t count) {
    thread_local std::vector<double> buf;
    if (buf.size() < count) buf.resize(count);
    return buf.data();
}

}  // namespace

void weno_sw_rhs(const Case& c, Fields& f) {
    const int nx = c.nx, ny = c.ny;
    if (nx <= 0 || ny <= 0) return;
    const double g = c.gamma;
    const double *rho = f.rho.data(), *ru = f.rhou.data(), *rv = f.rhov.data(),
                 *p = f.p.data(), *E = f.rhox.data();
    // x-derivatives first, into the right-hand sides (energy into prhs, where the
    // equation-by-equation path leaves it), then the y pass finishes each cell.
    double* const dx[4] = {f.rhs_rho.data(), f.rhs_rhou.data(), f.rhs_rhov.data(),
                           f.prhs.data()};
    const bool wrap_x = wraps_x_if_1_or_3(c.periodic), wrap_y = wraps_y_if_2_or_3(c.periodic);
    parallel_rows(nx, ny, [&](int j0, int j1) {
        double* buf = line_scratch(10 * static_cast<std::size_t>(nx));
        for (int j = j0; j < j1; ++j) {
            const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(j) * nx;
            double* const d[4] = {dx[0] + k, dx[1] + k, dx[2] + k, dx[3] + k};
            sw_line_x(g, nx, wrap_x, c.dx, rho + k, ru + k, rv + k, p + k, E + k, buf, d);
        }
    });
    // Columns, gathered into the thread's scratch: 5 state lines, 10 for the line kernel,
    // 4 derivative lines.
    double* dy_energy = f.work9.data();
    parallel_for(0, nx, f.size(), [&](int i0, int i1) {
        const std::size_t n = static_cast<std::size_t>(ny);
        double* buf = line_scratch(19 * n);
        double *cr = buf, *cu = cr + n, *cv = cu + n, *cp = cv + n, *cE = cp + n;
        double* work = cE + n;
        double* d0 = work + 10 * n;
        double* const d[4] = {d0, d0 + n, d0 + 2 * n, d0 + 3 * n};
        for (int i = i0; i < i1; ++i) {
            for (int j = 0; j < ny; ++j) {
                const std::size_t k = static_cast<std::size_t>(j) * nx + i;
                cr[j] = rho[k];
                cu[j] = ru[k];
                cv[j] = rv[k];
                cp[j] = p[k];
                cE[j] = E[k];
            }
            sw_line_y(g, ny, wrap_y, c.dy, cr, cu, cv, cp, cE, work, d);
            for (int j = 0; j < ny; ++j) {
                const std::size_t k = static_cast<std::size_t>(j) * nx + i;
                dx[0][k] = -dx[0][k] - d[0][j];
                dx[1][k] = c.gx * (rho[k] - c.rho_ref) - (dx[1][k] + d[1][j]);
                dx[2][k] = c.gy * (rho[k] - c.rho_ref) - (dx[2][k] + d[2][j]);
                f.rhs_rhox[k] = -(dx[3][k] + d[3][j]);
                dy_energy[k] = d[3][j];
            }
        }
    });
}

void wave_speeds(const Case& c, Fields& f) {
    const double *rho = f.rho.data(), *rhou = f.rhou.data(), *rhov = f.rhov.data(),
                 *p = f.p.data();
    double *ax = f.rho_hist1.data(), *ay = f.rho_hist0.data();
    parallel_cells(f.rho.size(), [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            const double r = rho[k], u = rhou[k] / r, v = rhov[k] / r;
            const double cs = std::sqrt(c.gamma * p[k] / r);
            ax[k] = std::max(std::abs(u - cs), std::abs(u + cs));
            ay[k] = std::max(std::abs(v - cs), std::abs(v + cs));
        }
    });
}

void weno_lfr_ddx(const Case& c, Fields& f, const double* flux, Equation eq, double* out,
                  int periodic) {
    lfr_split(f, flux, eq, f.rho_hist1.data());
    derivative(x_lines(c, periodic), c.dx, f, out);
}

void weno_lfr_ddy(const Case& c, Fields& f, const double* flux, Equation eq, double* out,
                  int periodic) {
    lfr_split(f, flux, eq, f.rho_hist0.data());
    derivative(y_lines(c, periodic), c.dy, f, out);
}

void weno_sw_ddx(const Case& c, Fields& f, Equation eq, double* out, int periodic) {
    sw_split<true>(c, f, eq);
    derivative(x_lines(c, periodic), c.dx, f, out);
}

void weno_sw_ddy(const Case& c, Fields& f, Equation eq, double* out, int periodic) {
    sw_split<false>(c, f, eq);
    derivative(y_lines(c, periodic), c.dy, f, out);
}

}  // namespace kb

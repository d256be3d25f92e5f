#include "compressible/weno.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/parallel.hpp"
#include "solver/operators.hpp"
#include "solver/row_stencils.hpp"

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

// What both directions' split of one cell share: the velocities, the sound speed (the
// square root of the state; the smoothed eigenvalues take one more each), e, K and H, each
// formed exactly as sw_cell<X> forms it.
struct CellSplit {
    double u, v, cs, e, K, H;
};

[[gnu::always_inline]] inline CellSplit cell_state(double g, double r, double ru, double rv,
                                                   double pk, double E) {
    CellSplit s;
    s.u = ru / r;
    s.v = rv / r;
    s.cs = std::sqrt(g * pk / r);
    s.e = 0.01 * s.cs * s.cs;
    s.K = r * 0.5 / g;
    s.H = (E + pk) / r;
    return s;
}

// Rows of split parts: A[e], B[e] right- and left-going parts of equation e.
struct SplitRows {
    double *A[4], *B[4];
};

// The state of row cells 0..n-1 that both directions' splits share, one line per value.
KB_WIDE void row_states(double g, int n, const double* __restrict rho,
                        const double* __restrict ru, const double* __restrict rv,
                        const double* __restrict p, const double* __restrict E,
                        double* __restrict u, double* __restrict v, double* __restrict cs,
                        double* __restrict e, double* __restrict K, double* __restrict H) {
    for (int i = 0; i < n; ++i) {
        const CellSplit s = cell_state(g, rho[i], ru[i], rv[i], p[i], E[i]);
        u[i] = s.u, v[i] = s.v, cs[i] = s.cs, e[i] = s.e, K[i] = s.K, H[i] = s.H;
    }
}

// One direction's split of a row from its states: A[e], B[e] right- and left-going parts.
template <bool X>
[[gnu::always_inline]] inline void split_line(double g, int n, const double* __restrict u,
                                              const double* __restrict v,
                                              const double* __restrict cs,
                                              const double* __restrict e,
                                              const double* __restrict K,
                                              const double* __restrict H,
                                              double* __restrict a0, double* __restrict a1,
                                              double* __restrict a2, double* __restrict a3,
                                              double* __restrict b0, double* __restrict b1,
                                              double* __restrict b2, double* __restrict b3) {
    const double g1 = g - 1.0;
    for (int i = 0; i < n; ++i) {
        // sw_cell<X> from the shared state, spelt out
        const double ui = u[i], vi = v[i], c = cs[i], ei = e[i], Ki = K[i], Hi = H[i];
        const double q = X ? ui : vi;
        const double l1 = q - c, l2 = q, l3 = q + c;
        const double r1 = std::sqrt(l1 * l1 + ei), r2 = std::sqrt(l2 * l2 + ei),
                     r3 = std::sqrt(l3 * l3 + ei);
        const double p1 = l1 + r1, p2 = l2 + r2, p3 = l3 + r3;
        const double m1 = l1 - r1, m2 = l2 - r2, m3 = l3 - r3;
        const double k = Ki * 0.5;
        a0[i] = k * (1.0 * p1 + 2.0 * g1 * p2 + 1.0 * p3);
        b0[i] = k * (1.0 * m1 + 2.0 * g1 * m2 + 1.0 * m3);
        const double u1 = X ? ui - c : ui, u3 = X ? ui + c : ui;
        a1[i] = k * (u1 * p1 + 2.0 * g1 * ui * p2 + u3 * p3);
        b1[i] = k * (u1 * m1 + 2.0 * g1 * ui * m2 + u3 * m3);
        const double v1 = X ? vi : vi - c, v3 = X ? vi : vi + c;
        a2[i] = k * (v1 * p1 + 2.0 * g1 * vi * p2 + v3 * p3);
        b2[i] = k * (v1 * m1 + 2.0 * g1 * vi * m2 + v3 * m3);
        const double h1 = Hi - q * c, h2 = g1 * (ui * ui + vi * vi), h3 = Hi + q * c;
        a3[i] = k * (h1 * p1 + h2 * p2 + h3 * p3);
        b3[i] = k * (h1 * m1 + h2 * m2 + h3 * m3);
    }
}

// The output lines go in as parameters: through an array of pointers GCC leaves the loop
// scalar.
KB_WIDE void split_line_x(double g, int n, const double* u, const double* v, const double* cs,
                          const double* e, const double* K, const double* H, double* a0,
                          double* a1, double* a2, double* a3, double* b0, double* b1,
                          double* b2, double* b3) {
    split_line<true>(g, n, u, v, cs, e, K, H, a0, a1, a2, a3, b0, b1, b2, b3);
}
KB_WIDE void split_line_y(double g, int n, const double* u, const double* v, const double* cs,
                          const double* e, const double* K, const double* H, double* a0,
                          double* a1, double* a2, double* a3, double* b0, double* b1,
                          double* b2, double* b3) {
    split_line<false>(g, n, u, v, cs, e, K, H, a0, a1, a2, a3, b0, b1, b2, b3);
}

// Face values along a row (x): fp(i) at face i+1/2, fm(i) at face i-1/2, and the
// difference d(i) = (fp(i) - fp(i-1) + fm(i+1) - fm(i)) / h as split_derivative forms it.
KB_WIDE void x_derivative(int n, bool wrap, double inv_h, const double* __restrict A,
                          const double* __restrict B, double* __restrict fp,
                          double* __restrict fm, double* __restrict o) {
    for (int i = 1; i < n - 1; ++i) {
        fp[i] = weno_face_plus(A[i - 1], A[i], A[i + 1]);
        fm[i] = weno_face_minus(B[i - 1], B[i], B[i + 1]);
    }
    if (wrap) {
        for (int i : {0, n - 1}) {
            const int im = i == 0 ? n - 1 : i - 1, ip = i == n - 1 ? 0 : i + 1;
            fp[i] = weno_face_plus(A[im], A[i], A[ip]);
            fm[i] = weno_face_minus(B[im], B[i], B[ip]);
        }
        for (int i : {0, n - 1}) {
            const int im = i == 0 ? n - 1 : i - 1, ip = i == n - 1 ? 0 : i + 1;
            o[i] = (fp[i] - fp[im] + fm[ip] - fm[i]) * inv_h;
        }
    } else {
        fp[0] = A[0];
        fm[n - 1] = B[n - 1];
        o[0] = 0.0;
        o[n - 1] = 0.0;
    }
    for (int i = 1; i < n - 1; ++i) o[i] = (fp[i] - fp[i - 1] + fm[i + 1] - fm[i]) * inv_h;
}

// Face values across rows (y) of one equation: from the rows below (m), at (0) and above
// (p) a cell, the right-going part at its upper face and the left-going part at its lower.
KB_WIDE void y_faces(int n, const double* __restrict am, const double* __restrict a0,
                     const double* __restrict ap, const double* __restrict bm,
                     const double* __restrict b0, const double* __restrict bp,
                     double* __restrict fp, double* __restrict fm) {
    for (int i = 0; i < n; ++i) {
        fp[i] = weno_face_plus(am[i], a0[i], ap[i]);
        fm[i] = weno_face_minus(bm[i], b0[i], bp[i]);
    }
}

// The y-difference of one equation from the faces below, at and above a row.
KB_WIDE void y_difference(int n, double inv_h, const double* __restrict fp0,
                          const double* __restrict fpm, const double* __restrict fmp,
                          const double* __restrict fm0, double* __restrict o) {
    for (int i = 0; i < n; ++i) o[i] = (fp0[i] - fpm[i] + fmp[i] - fm0[i]) * inv_h;
}

// The right-hand sides of one row from its x- and y-differences.
struct RowOut {
    double *rho, *ru, *rv, *E, *dx_energy, *dy_energy;
};

KB_WIDE void finish_row(int n, double gx, double gy, double rho_ref, const double* __restrict rho,
                        const double* __restrict x0, const double* __restrict x1,
                        const double* __restrict x2, const double* __restrict x3,
                        const double* __restrict y0, const double* __restrict y1,
                        const double* __restrict y2, const double* __restrict y3,
                        double* __restrict o0, double* __restrict o1, double* __restrict o2,
                        double* __restrict o3, double* __restrict px, double* __restrict py) {
    for (int i = 0; i < n; ++i) {
        o0[i] = -x0[i] - y0[i];
        o1[i] = gx * (rho[i] - rho_ref) - (x1[i] + y1[i]);
        o2[i] = gy * (rho[i] - rho_ref) - (x2[i] + y2[i]);
        o3[i] = -(x3[i] + y3[i]);
        px[i] = x3[i];
        py[i] = y3[i];
    }
}

// A thread's split rows and face rows, six of each.
using RowSlots = rows::RowSlots<6>;

// One thread's sweep down its rows. A cell row is split once for both directions; its
// x-derivatives are taken at once (they need only the row) and kept with its y split. Each
// y face row is reconstructed once from three split rows and shared by the rows beside it.
struct SwSweep {
    const Case& c;
    int nx, ny;
    bool wrap_x, wrap_y;
    double inv_hx, inv_hy;
    const double *rho, *ru, *rv, *p, *E;
    RowSlots cells;  // y split A[4], B[4], then the x-derivatives of the four equations
    RowSlots faces;  // fp[4] (upper face), fm[4] (lower face)
    SplitRows xs{};  // the row's x split
    double *xfp = nullptr, *xfm = nullptr;
    double* dy[4] = {};  // the row's y-differences
    double* state[6] = {};  // the row's u, v, cs, e, K, H
    int own0 = 0, own1 = 0;  // the thread's rows

    SplitRows slot_rows(const RowSlots& r, int s, int first) const {
        SplitRows q;
        for (int e = 0; e < 4; ++e) {
            q.A[e] = r.array(s, first + e);
            q.B[e] = r.array(s, first + 4 + e);
        }
        return q;
    }
    SplitRows y_split(int s) const { return slot_rows(cells, s, 0); }
    SplitRows x_deriv(int s) const {
        SplitRows q{};
        for (int e = 0; e < 4; ++e) q.A[e] = cells.array(s, 8 + e);
        return q;
    }

    int cell_row(int j) {
        bool fresh;
        const int s = cells.slot_for(j, fresh);
        if (!fresh) return s;
        const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(j) * nx;
        const SplitRows ys = y_split(s);
        double *const *st = state;
        row_states(c.gamma, nx, rho + k, ru + k, rv + k, p + k, E + k, st[0], st[1], st[2], st[3],
                   st[4], st[5]);
        split_line_x(c.gamma, nx, st[0], st[1], st[2], st[3], st[4], st[5], xs.A[0], xs.A[1],
                     xs.A[2], xs.A[3], xs.B[0], xs.B[1], xs.B[2], xs.B[3]);
        split_line_y(c.gamma, nx, st[0], st[1], st[2], st[3], st[4], st[5], ys.A[0], ys.A[1],
                     ys.A[2], ys.A[3], ys.B[0], ys.B[1], ys.B[2], ys.B[3]);
        if (j < own0 || j >= own1) return s;  // another thread's row: its y split only
        for (int e = 0; e < 4; ++e)
            x_derivative(nx, wrap_x, inv_hx, xs.A[e], xs.B[e], xfp, xfm, cells.array(s, 8 + e));
        return s;
    }

    int wrapped(int j) const { return j < 0 ? j + ny : j >= ny ? j - ny : j; }

    // Face row j: fp at face j+1/2, fm at face j-1/2, both from cell row j.
    int face_row(int j) {
        bool fresh;
        const int s = faces.slot_for(j, fresh);
        if (!fresh) return s;
        const SplitRows face = slot_rows(faces, s, 0);
        if (!wrap_y && (j == 0 || j == ny - 1)) {
            // first-order upwind value beside a bounded end
            const SplitRows own = y_split(cell_row(j));
            for (int e = 0; e < 4; ++e) {
                if (j == 0) std::copy(own.A[e], own.A[e] + nx, face.A[e]);
                if (j == ny - 1) std::copy(own.B[e], own.B[e] + nx, face.B[e]);
            }
            return s;
        }
        const int sm = cell_row(wrapped(j - 1)), s0 = cell_row(j), sp = cell_row(wrapped(j + 1));
        const SplitRows m = y_split(sm), c0 = y_split(s0), p1 = y_split(sp);
        for (int e = 0; e < 4; ++e)
            y_faces(nx, m.A[e], c0.A[e], p1.A[e], m.B[e], c0.B[e], p1.B[e], face.A[e],
                    face.B[e]);
        return s;
    }

    void row(int j, const RowOut& o) {
        const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(j) * nx;
        if (!wrap_y && (j == 0 || j == ny - 1)) {
            // no y-difference on the ends of a bounded column
            for (int e = 0; e < 4; ++e) std::fill(dy[e], dy[e] + nx, 0.0);
        } else {
            // Face rows first: forming one may replace cell rows, never face rows in use.
            const SplitRows below = slot_rows(faces, face_row(wrapped(j - 1)), 0);
            const SplitRows at = slot_rows(faces, face_row(j), 0);
            const SplitRows above = slot_rows(faces, face_row(wrapped(j + 1)), 0);
            for (int e = 0; e < 4; ++e)
                y_difference(nx, inv_hy, at.A[e], below.A[e], above.B[e], at.B[e], dy[e]);
        }
        const SplitRows dx = x_deriv(cell_row(j));
        finish_row(nx, c.gx, c.gy, c.rho_ref, rho + k, dx.A[0], dx.A[1], dx.A[2], dx.A[3], dy[0],
                   dy[1], dy[2], dy[3], o.rho, o.ru, o.rv, o.E, o.dx_energy, o.dy_energy);
    }
};

}  // namespace

void weno_sw_rhs(const Case& c, Fields& f) {
    const int nx = c.nx, ny = c.ny;
    if (nx <= 0 || ny <= 0) return;
    const std::ptrdiff_t row = rows::padded_line(nx);
    // Per thread: 6 cell rows of 12 lines, 6 face rows of 8, the x split (8), x faces (2),
    // the y-differences (4) and the cell states (6).
    const std::size_t scratch = static_cast<std::size_t>((RowSlots::kSlots * 20 + 20) * row);
    parallel_rows(nx, ny, [&](int j0, int j1) {
        double* buf = thread_scratch(scratch);
        SwSweep w{.c = c,
                  .nx = nx,
                  .ny = ny,
                  .wrap_x = wraps_x_if_1_or_3(c.periodic),
                  .wrap_y = wraps_y_if_2_or_3(c.periodic),
                  .inv_hx = 1.0 / c.dx,
                  .inv_hy = 1.0 / c.dy,
                  .rho = f.rho.data(),
                  .ru = f.rhou.data(),
                  .rv = f.rhov.data(),
                  .p = f.p.data(),
                  .E = f.rhox.data(),
                  .cells = {},
                  .faces = {},
                  .own0 = j0,
                  .own1 = j1};
        double* rest = w.cells.reset(buf, row, 12);
        rest = w.faces.reset(rest, row, 8);
        for (int e = 0; e < 4; ++e) {
            w.xs.A[e] = rest + e * row;
            w.xs.B[e] = rest + (4 + e) * row;
        }
        w.xfp = rest + 8 * row;
        w.xfm = rest + 9 * row;
        for (int e = 0; e < 4; ++e) w.dy[e] = rest + (10 + e) * row;
        for (int e = 0; e < 6; ++e) w.state[e] = rest + (14 + e) * row;
        for (int j = j0; j < j1; ++j) {
            const std::size_t k = static_cast<std::size_t>(j) * nx;
            w.row(j, {f.rhs_rho.data() + k, f.rhs_rhou.data() + k, f.rhs_rhov.data() + k,
                      f.rhs_rhox.data() + k, f.prhs.data() + k, f.work9.data() + k});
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

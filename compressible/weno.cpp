#include "compressible/weno.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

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
template <class Fn>
void for_runs(const Lines& L, int lo, int hi, Fn&& fn) {
    const std::ptrdiff_t span = static_cast<std::ptrdiff_t>(L.n - 1) * L.along;
    auto dm = [&](int i) { return i == 0 ? span : -L.along; };
    auto dp = [&](int i) { return i == L.n - 1 ? -span : L.along; };
    if (L.along == 1) {  // lines are rows: one run per row between the two ends
        const int a = std::max(lo, 1), b = std::min(hi, L.n - 2);
        for (int l = 0; l < L.count; ++l) {
            const std::ptrdiff_t row = l * L.across;
            if (lo == 0) fn(row, 1, dm(0), dp(0));
            if (b >= a) fn(row + a, b - a + 1, -1, 1);
            if (hi == L.n - 1 && L.n > 1) fn(row + L.n - 1, 1, dm(L.n - 1), dp(L.n - 1));
        }
    } else {  // lines are columns: one run per row, across all of them
        for (int i = lo; i <= hi; ++i) fn(i * L.along, L.count, dm(i), dp(i));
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
    const std::size_t n = f.work3.size();
    for (std::size_t k = 0; k < n; ++k) {
        A[k] = (flux[k] + speed[k] * U[k]) * 0.5;
        B[k] = (flux[k] - speed[k] * U[k]) * 0.5;
    }
}

// Steger-Warming split of the flux of equation `eq` normal to x (X) or y. The eigenvalues
// are split with a smoothed absolute value, so the parts never switch abruptly at 0.
template <bool X>
void sw_split(const Case& c, Fields& f, Equation eq) {
    const double g = c.gamma, g1 = g - 1.0;
    const double *rho = f.rho.data(), *rhou = f.rhou.data(), *rhov = f.rhov.data(),
                 *p = f.p.data(), *rhox = f.rhox.data();
    double *A = f.work3.data(), *B = f.work4.data();
    const std::size_t n = f.rho.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double r = rho[k], u = rhou[k] / r, v = rhov[k] / r, pk = p[k];
        const double cs = std::sqrt(g * pk / r);
        const double q = X ? u : v;
        const double e = 0.01 * cs * cs;
        const double l1 = q - cs, l2 = q, l3 = q + cs;
        const double r1 = std::sqrt(l1 * l1 + e), r2 = std::sqrt(l2 * l2 + e),
                     r3 = std::sqrt(l3 * l3 + e);
        double a1, a2, a3;  // weights of the three eigenvalues
        if (eq == Equation::Mass) {
            a1 = 1.0;
            a2 = 2.0 * g1;
            a3 = 1.0;
        } else if (eq == Equation::MomentumX || eq == Equation::MomentumY) {
            const double m = eq == Equation::MomentumX ? u : v;
            const bool normal = (eq == Equation::MomentumX) == X;
            a1 = normal ? m - cs : m;
            a2 = 2.0 * g1 * m;
            a3 = normal ? m + cs : m;
        } else {
            const double H = (rhox[k] + pk) / r;
            a1 = H - q * cs;
            a2 = g1 * (u * u + v * v);
            a3 = H + q * cs;
        }
        const double K = r * 0.5 / g;
        A[k] = K * 0.5 * (a1 * (l1 + r1) + a2 * (l2 + r2) + a3 * (l3 + r3));
        B[k] = K * 0.5 * (a1 * (l1 - r1) + a2 * (l2 - r2) + a3 * (l3 - r3));
    }
}

void derivative(const Lines& L, double h, Fields& f, double* out) {
    split_derivative(L, h, f.work3.data(), f.work4.data(), f.work5.data(), f.work8.data(), out);
}

}  // namespace

void wave_speeds(const Case& c, Fields& f) {
    const double *rho = f.rho.data(), *rhou = f.rhou.data(), *rhov = f.rhov.data(),
                 *p = f.p.data();
    double *ax = f.rho_hist1.data(), *ay = f.rho_hist0.data();
    const std::size_t n = f.rho.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double r = rho[k], u = rhou[k] / r, v = rhov[k] / r;
        const double cs = std::sqrt(c.gamma * p[k] / r);
        ax[k] = std::max(std::abs(u - cs), std::abs(u + cs));
        ay[k] = std::max(std::abs(v - cs), std::abs(v + cs));
    }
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

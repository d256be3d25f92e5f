/*
 * Solves for a pressure by successive over-relaxation and corrects the cell momenta with its
 * gradient. pressure_solve builds the right-hand side from the divergence of the momenta and,
 * outside constant density, a density rate, then sweeps from zero in blocks of ten until p settles
 * or the blocks run out. project takes the p left by that solve, shifts and smooths it, and
 * subtracts dts times its gradient. Between the two pcorr changes meaning: first the previous
 * block's iterate, then the gauge pressure.
 */
#include "solver/pressure.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "solver/operators.hpp"

namespace kb {

// The means go to work1 while q stays untouched, so no cell averages a neighbour already smoothed.
// With sigma = 0.75, a lone interior 9 among zeros becomes 0.25 * 9 + 0.75 * 1 = 3.
void smooth_box(double* q, double sigma, const Grid& g, double* work1) {
    const int nx = g.nx, ny = g.ny;
    const std::size_t n = static_cast<std::size_t>(nx) * ny;
    std::copy(q, q + n, work1);
    for (int j = 1; j < ny - 1; ++j) {
        const double* dn = q + static_cast<std::ptrdiff_t>(j - 1) * nx;
        const double* md = dn + nx;
        const double* up = md + nx;
        double* o = work1 + static_cast<std::ptrdiff_t>(j) * nx;
        for (int i = 1; i < nx - 1; ++i)
            o[i] = (dn[i - 1] + dn[i] + dn[i + 1] + md[i - 1] + md[i] + md[i + 1] + up[i - 1] +
                    up[i] + up[i + 1]) / 9.0;
    }
    const double keep = 1.0 - sigma;
    for (std::size_t k = 0; k < n; ++k) q[k] = keep * q[k] + sigma * work1[k];
}

namespace {

// Update p = keep*p + kx*(west + east) + ky*(south + north) - kr*rhs, i.e. the relaxed
// five-point Gauss-Seidel step with the constant factor folded into the weights.
struct SorWeights {
    double keep, kx, ky, kr;
};

// Cells i0..i1 of one row, left to right, in place. Only the west neighbour is new in this
// row, so everything else is formed off the dependency chain; the chain is further halved by
// advancing two cells per step (p[i+1] straight from p[i-1] with kx^2). Exact Gauss-Seidel
// values up to rounding.
inline void sor_row(double* __restrict row, const double* __restrict south,
                    const double* __restrict north, const double* __restrict rhs, int i0,
                    int i1, const SorWeights& w) {
    const double keep = w.keep, kx = w.kx, ky = w.ky, kr = w.kr, kx2 = kx * kx;
    double west = row[i0 - 1];
    int i = i0;
    for (; i < i1; i += 2) {
        const double t0 = keep * row[i] + kx * row[i + 1] + ky * (south[i] + north[i]) -
                          kr * rhs[i];
        const double t1 = keep * row[i + 1] + kx * row[i + 2] +
                          ky * (south[i + 1] + north[i + 1]) - kr * rhs[i + 1];
        // The new p[i + 1] is t1 + kx * p[i] with p[i] = t0 + kx * west, which expands to t1 + kx
        // * t0 + kx2 * west. Both t0 and t1 need old values, so they are formed before either
        // write.
        const double pair = t1 + kx * t0;
        row[i] = t0 + kx * west;
        west = pair + kx2 * west;
        row[i + 1] = west;
    }
    // One cell is left over when their number is odd: for cells 1 to 3 the loop takes 1 and 2 and
    // stops at i = 3.
    if (i == i1)
        row[i] = keep * row[i] + kx * (west + row[i + 1]) + ky * (south[i] + north[i]) -
                 kr * rhs[i];
}

}  // namespace

void sor_sweeps(double* p, const double* prhs, const Grid& g, int periodic, double omega,
                int nsweeps) {
    const int nx = g.nx, ny = g.ny;
    // Three rows also keep south, row and north distinct when wrapped, as sor_row's restrict
    // pointers require.
    if (nx < 3 || ny < 3) return;
    const double dx2 = g.dx * g.dx, dy2 = g.dy * g.dy;
    const double c = dx2 * dy2 / (2.0 * (dx2 + dy2));
    // With dx = dy = 1 and omega = 1.5, c is 0.25, keep is -0.5 and the other three weights are
    // 0.375.
    const SorWeights w{1.0 - omega, omega * c / dx2, omega * c / dy2, omega * c};
    const bool wrap_x = wraps_x_unless_0_or_2(periodic), wrap_y = wraps_y_unless_0_or_1(periodic);
    const std::ptrdiff_t sx = nx;
    double* top = p + (ny - 1) * sx;

    auto cell = [&](std::ptrdiff_t k, double west, double east, double south, double north) {
        p[k] = w.keep * p[k] + w.kx * (west + east) + w.ky * (south + north) - w.kr * prhs[k];
    };

    for (int s = 0; s < nsweeps; ++s) {
        for (int j = 1; j < ny - 1; ++j) {
            double* row = p + j * sx;
            sor_row(row, row - sx, row + sx, prhs + j * sx, 1, nx - 2, w);
        }
        if (wrap_x) {
            for (int j = 1; j < ny - 1; ++j) {
                const std::ptrdiff_t k = j * sx;
                cell(k, p[k + nx - 1], p[k + 1], p[k - sx], p[k + sx]);
            }
            // Runs after column 0, whose new values it reads as east neighbours; the last row
            // likewise reads the new row 0. Open edges and the four corners are not written and
            // keep the caller's values.
            for (int j = 1; j < ny - 1; ++j) {
                const std::ptrdiff_t k = j * sx + nx - 1;
                cell(k, p[k - 1], p[j * sx], p[k - sx], p[k + sx]);
            }
        }
        if (wrap_y) {
            sor_row(p, top, p + sx, prhs, 1, nx - 2, w);
            sor_row(top, top - sx, p, prhs + (ny - 1) * sx, 1, nx - 2, w);
        }
    }
}

PressureReport pressure_solve(const Case& c, Fields& f, double dts, const PressureHooks& hooks) {
    const PressureSettings set = pressure_settings(c);
    const Grid g = c.grid();
    const int nx = g.nx, ny = g.ny;
    const std::size_t n = f.size();
    deriv_x(c.opset, f.rhou.data(), f.work1.data(), g, c.periodic);
    deriv_y(c.opset, f.rhov.data(), f.work2.data(), g, c.periodic);
    f.eps = 1.0;
    for (std::size_t k = 0; k < n; ++k) {
        // The sweeps do not write open edges, so the zeros set here hold p at 0 there for the
        // whole solve.
        f.p[k] = 0.0;
        f.pcorr[k] = 0.0;
        f.prhs[k] = (f.work1[k] + f.work2[k]) / dts;
        // Oldest first, so that no density is overwritten before it has been passed on.
        f.rho_hist2[k] = f.rho_hist1[k];
        f.rho_hist1[k] = f.rho_hist0[k];
    }
    if (!c.is(Mode::ConstantDensity)) {
        for (std::size_t k = 0; k < n; ++k) {
            f.rho_hist0[k] = f.rho[k];
            // After the shift rho_hist2 lies two calls back, hence the 2 dts; the second division
            // by dts puts the rate on the same scale as the divergence term.
            f.prhs[k] += c.drhofac * ((f.rho_hist0[k] - f.rho_hist2[k]) / (2.0 * dts)) / dts;
        }
    }
    smooth_box(f.prhs.data(), c.filter, g, f.work1.data());

    // Rounds down: itmax = 125 gives 12 blocks, or 120 sweeps. Below 10 nothing runs, f.eps stays
    // at 1 and the report says not converged.
    const int nblocks = set.itmax / 10;
    // The r below is the largest change over ten sweeps, so this bound amounts to holding the mean
    // change per sweep, f.eps, to tol.
    const double threshold = 10.0 * set.tol;
    int sweeps = 0;
    for (int block = 1; block <= nblocks; ++block) {
        if (hooks.between_blocks) hooks.between_blocks(hooks.context);
        sor_sweeps(f.p.data(), f.prhs.data(), g, c.periodic, set.prelax, 10);
        sweeps += 10;
        double r = -10.0;
        for (int j = 1; j < ny - 1; ++j) {
            for (int i = 1; i < nx - 1; ++i) {
                const std::size_t k = static_cast<std::size_t>(j) * nx + i;
                const double d = std::fabs(f.p[k] - f.pcorr[k]);
                // Once r is NaN no later d compares greater, so it stays NaN and the test against
                // the threshold fails.
                if (d > r)
                    r = d;
                else if (std::isnan(d))
                    r = d;  // a diverged iterate must show, not pass as converged
                f.pcorr[k] = f.p[k];
            }
        }
        f.eps = r / 10.0;
        if (r <= threshold) return PressureReport::solve(sweeps, f.eps, true);
    }
    return PressureReport::solve(sweeps, f.eps, false);
}

namespace {

inline bool is_inflow_code(double code) {
    return code == CELL_INFLOW1 || code == CELL_INFLOW2 || code == CELL_INFLOW3;
}

}  // namespace

void project(const Case& c, Fields& f, double dts) {
    const Grid g = c.grid();
    const int nx = g.nx, ny = g.ny;
    const std::size_t n = f.size();
    double* p = f.p.data();
    const double* bc = f.bc_code.data();
    auto at = [nx](int i, int j) { return static_cast<std::size_t>(j) * nx + i; };

    double pmin = 1e10;
    auto ring_min = [&](std::size_t k) {
        if (bc[k] == CELL_FLUID && p[k] < pmin) pmin = p[k];
    };
    for (int i = 0; i < nx; ++i) {
        ring_min(at(i, 0));
        ring_min(at(i, ny - 1));
    }
    for (int j = 1; j < ny - 1; ++j) {
        ring_min(at(0, j));
        ring_min(at(nx - 1, j));
    }
    for (std::size_t k = 0; k < n; ++k) p[k] -= pmin;

    // The inflow pressure reaches the fifth cell in from an edge.
    if (nx >= 5) {
        for (int j = 0; j < ny; ++j) {
            if (!is_inflow_code(bc[at(0, j)])) continue;
            // Taken before column 3 is overwritten. With 4 and 6 in columns 3 and 4, columns 0 to
            // 3 all become 5, which leaves p flat next to the inflow until the smoothing below.
            const double a = (p[at(3, j)] + p[at(4, j)]) / 2.0;
            for (int i = 0; i <= 3; ++i) p[at(i, j)] = a;
        }
        for (int j = 0; j < ny; ++j) {
            if (!is_inflow_code(bc[at(nx - 1, j)])) continue;
            const double a = (p[at(nx - 5, j)] + p[at(nx - 4, j)]) / 2.0;
            for (int i = nx - 4; i < nx; ++i) p[at(i, j)] = a;
        }
    }
    if (ny >= 5) {
        for (int i = 0; i < nx; ++i) {
            if (!is_inflow_code(bc[at(i, 0)])) continue;
            const double a = (p[at(i, 3)] + p[at(i, 4)]) / 2.0;
            for (int j = 0; j <= 3; ++j) p[at(i, j)] = a;
        }
        for (int i = 0; i < nx; ++i) {
            if (!is_inflow_code(bc[at(i, ny - 1)])) continue;
            const double a = (p[at(i, ny - 5)] + p[at(i, ny - 4)]) / 2.0;
            for (int j = ny - 4; j < ny; ++j) p[at(i, j)] = a;
        }
    }

    smooth_box(p, 0.75, g, f.work1.data());
    ddx(p, f.work1.data(), g, c.periodic);
    ddy(p, f.work2.data(), g, c.periodic);
    for (std::size_t k = 0; k < n; ++k) {
        // The derivatives are zero on open edges, so the momentum normal to such an edge is left
        // as it was.
        f.rhou[k] -= dts * f.work1[k];
        f.rhov[k] -= dts * f.work2[k];
        // Saved before p0 is added, so that pcorr stays relative to p0.
        f.pcorr[k] = p[k];
        p[k] += c.p0;
    }
}

}  // namespace kb

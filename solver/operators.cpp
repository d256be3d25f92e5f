#include "solver/operators.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>


namespace kb {

// Results are divided by the spacing factor (not multiplied by its reciprocal) so that every
// cell holds exactly (difference) / (2 dx) or / (12 dx).

namespace {

inline std::size_t cells(const Grid& g) {
    return g.nx > 0 && g.ny > 0 ? static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny)
                                : 0;
}

inline int wrap_index(int i, int n) { return ((i % n) + n) % n; }

}  // namespace

void ddx(const double* __restrict q, double* __restrict d, const Grid& g, int periodic) {
    const int nx = g.nx, ny = g.ny;
    if (cells(g) == 0) return;
    // Too few columns for a centred difference: no x-derivative at all.
    if (nx < 3) {
        std::fill(d, d + cells(g), 0.0);
        return;
    }
    const double h = 2.0 * g.dx;
    const bool wrap = wraps_x_unless_0_or_2(periodic);
    for (int j = 0; j < ny; ++j) {
        const double* r = q + static_cast<std::ptrdiff_t>(j) * nx;
        double* o = d + static_cast<std::ptrdiff_t>(j) * nx;
        for (int i = 1; i < nx - 1; ++i) o[i] = (r[i + 1] - r[i - 1]) / h;
        if (wrap) {
            o[0] = (r[1] - r[nx - 1]) / h;
            o[nx - 1] = (r[0] - r[nx - 2]) / h;
        } else {
            o[0] = 0.0;
            o[nx - 1] = 0.0;
        }
    }
}

void ddy(const double* __restrict q, double* __restrict d, const Grid& g, int periodic) {
    const int nx = g.nx, ny = g.ny;
    if (cells(g) == 0) return;
    if (ny < 3) {
        std::fill(d, d + cells(g), 0.0);
        return;
    }
    const double h = 2.0 * g.dy;
    const bool wrap = wraps_y_unless_0_or_1(periodic);
    auto row = [nx](int j) { return static_cast<std::ptrdiff_t>(j) * nx; };
    for (int j = 1; j < ny - 1; ++j) {
        const double* up = q + row(j + 1);
        const double* dn = q + row(j - 1);
        double* o = d + row(j);
        for (int i = 0; i < nx; ++i) o[i] = (up[i] - dn[i]) / h;
    }
    double* first = d;
    double* last = d + row(ny - 1);
    if (wrap) {
        const double *q0 = q, *q1 = q + row(1), *e1 = q + row(ny - 1), *e2 = q + row(ny - 2);
        for (int i = 0; i < nx; ++i) {
            first[i] = (q1[i] - e1[i]) / h;
            last[i] = (q0[i] - e2[i]) / h;
        }
    } else {
        std::fill(first, first + nx, 0.0);
        std::fill(last, last + nx, 0.0);
    }
}

void ddx4(const double* __restrict q, double* __restrict d, const Grid& g, int periodic) {
    const int nx = g.nx, ny = g.ny;
    // The five-point stencils need five columns; fall back to second order below that.
    if (nx < 5) {
        ddx(q, d, g, periodic);
        return;
    }
    const double h = 12.0 * g.dx;
    const bool wrap = wraps_x_unless_0_or_2(periodic);
    for (int j = 0; j < ny; ++j) {
        const double* r = q + static_cast<std::ptrdiff_t>(j) * nx;
        double* o = d + static_cast<std::ptrdiff_t>(j) * nx;
        for (int i = 2; i < nx - 2; ++i)
            o[i] = (-r[i + 2] + 8.0 * r[i + 1] - 8.0 * r[i - 1] + r[i - 2]) / h;
        if (wrap) {
            for (int i : {0, 1, nx - 2, nx - 1}) {
                const int m2 = wrap_index(i - 2, nx), m1 = wrap_index(i - 1, nx);
                const int p1 = wrap_index(i + 1, nx), p2 = wrap_index(i + 2, nx);
                o[i] = (-r[p2] + 8.0 * r[p1] - 8.0 * r[m1] + r[m2]) / h;
            }
        } else {
            o[0] = 0.0;
            o[nx - 1] = 0.0;
            o[1] = (-3.0 * r[0] - 10.0 * r[1] + 18.0 * r[2] - 6.0 * r[3] + r[4]) / h;
            o[nx - 2] = (3.0 * r[nx - 1] + 10.0 * r[nx - 2] - 18.0 * r[nx - 3] +
                         6.0 * r[nx - 4] - r[nx - 5]) / h;
        }
    }
}

void ddy4(const double* __restrict q, double* __restrict d, const Grid& g, int periodic) {
    const int nx = g.nx, ny = g.ny;
    if (ny < 5) {
        ddy(q, d, g, periodic);
        return;
    }
    const double h = 12.0 * g.dy;
    const bool wrap = wraps_y_unless_0_or_1(periodic);
    auto at = [q, nx](int j) { return q + static_cast<std::ptrdiff_t>(j) * nx; };
    auto out = [d, nx](int j) { return d + static_cast<std::ptrdiff_t>(j) * nx; };
    auto centred = [&](int j, int jm2, int jm1, int jp1, int jp2) {
        const double *m2 = at(jm2), *m1 = at(jm1), *p1 = at(jp1), *p2 = at(jp2);
        double* o = out(j);
        for (int i = 0; i < nx; ++i) o[i] = (-p2[i] + 8.0 * p1[i] - 8.0 * m1[i] + m2[i]) / h;
    };
    for (int j = 2; j < ny - 2; ++j) centred(j, j - 2, j - 1, j + 1, j + 2);
    if (wrap) {
        for (int j : {0, 1, ny - 2, ny - 1})
            centred(j, wrap_index(j - 2, ny), wrap_index(j - 1, ny), wrap_index(j + 1, ny),
                    wrap_index(j + 2, ny));
    } else {
        double *o0 = out(0), *o1 = out(1), *on2 = out(ny - 2), *on1 = out(ny - 1);
        const double *q0 = at(0), *q1 = at(1), *q2 = at(2), *q3 = at(3), *q4 = at(4);
        const double *e1 = at(ny - 1), *e2 = at(ny - 2), *e3 = at(ny - 3), *e4 = at(ny - 4),
                     *e5 = at(ny - 5);
        for (int i = 0; i < nx; ++i) {
            o1[i] = (-3.0 * q0[i] - 10.0 * q1[i] + 18.0 * q2[i] - 6.0 * q3[i] + q4[i]) / h;
            on2[i] = (3.0 * e1[i] + 10.0 * e2[i] - 18.0 * e3[i] + 6.0 * e4[i] - e5[i]) / h;
        }
        std::fill(o0, o0 + nx, 0.0);
        std::fill(on1, on1 + nx, 0.0);
    }
}

}  // namespace kb

#include "solver/operators.hpp"

#include <cstddef>
#include <initializer_list>

namespace kb {

void ddx(const double* q, double* d, const Grid& g, int periodic) {
    const int nx = g.nx, ny = g.ny;
    const double f = 1.0 / (2.0 * g.dx);
    const bool wrap = x_periodic(periodic);
    for (int j = 0; j < ny; ++j) {
        const double* r = q + static_cast<std::ptrdiff_t>(j) * nx;
        double* o = d + static_cast<std::ptrdiff_t>(j) * nx;
        for (int i = 1; i < nx - 1; ++i) o[i] = (r[i + 1] - r[i - 1]) * f;
        if (wrap) {
            o[0] = (r[1] - r[nx - 1]) * f;
            o[nx - 1] = (r[0] - r[nx - 2]) * f;
        } else {
            o[0] = 0.0;
            o[nx - 1] = 0.0;
        }
    }
}

void ddy(const double* q, double* d, const Grid& g, int periodic) {
    const int nx = g.nx, ny = g.ny;
    const double f = 1.0 / (2.0 * g.dy);
    const bool wrap = y_periodic(periodic);
    auto row = [&](int j) { return static_cast<std::ptrdiff_t>(j) * nx; };
    for (int j = 1; j < ny - 1; ++j) {
        const double* up = q + row(j + 1);
        const double* dn = q + row(j - 1);
        double* o = d + row(j);
        for (int i = 0; i < nx; ++i) o[i] = (up[i] - dn[i]) * f;
    }
    double* first = d;
    double* last = d + row(ny - 1);
    if (wrap) {
        for (int i = 0; i < nx; ++i) {
            first[i] = (q[row(1) + i] - q[row(ny - 1) + i]) * f;
            last[i] = (q[i] - q[row(ny - 2) + i]) * f;
        }
    } else {
        for (int i = 0; i < nx; ++i) first[i] = last[i] = 0.0;
    }
}

namespace {

inline int wrap_index(int i, int n) { return ((i % n) + n) % n; }

}  // namespace

void ddx4(const double* q, double* d, const Grid& g, int periodic) {
    const int nx = g.nx, ny = g.ny;
    const double f = 1.0 / (12.0 * g.dx);
    const bool wrap = x_periodic(periodic);
    for (int j = 0; j < ny; ++j) {
        const double* r = q + static_cast<std::ptrdiff_t>(j) * nx;
        double* o = d + static_cast<std::ptrdiff_t>(j) * nx;
        for (int i = 2; i < nx - 2; ++i)
            o[i] = (-r[i + 2] + 8.0 * r[i + 1] - 8.0 * r[i - 1] + r[i - 2]) * f;
        if (wrap) {
            for (int i : {0, 1, nx - 2, nx - 1}) {
                const int m2 = wrap_index(i - 2, nx), m1 = wrap_index(i - 1, nx);
                const int p1 = wrap_index(i + 1, nx), p2 = wrap_index(i + 2, nx);
                o[i] = (-r[p2] + 8.0 * r[p1] - 8.0 * r[m1] + r[m2]) * f;
            }
        } else {
            o[0] = 0.0;
            o[nx - 1] = 0.0;
            o[1] = (-3.0 * r[0] - 10.0 * r[1] + 18.0 * r[2] - 6.0 * r[3] + r[4]) * f;
            o[nx - 2] = (3.0 * r[nx - 1] + 10.0 * r[nx - 2] - 18.0 * r[nx - 3] +
                         6.0 * r[nx - 4] - r[nx - 5]) * f;
        }
    }
}

void ddy4(const double* q, double* d, const Grid& g, int periodic) {
    const int nx = g.nx, ny = g.ny;
    const double f = 1.0 / (12.0 * g.dy);
    const bool wrap = y_periodic(periodic);
    auto at = [&](int j) { return q + static_cast<std::ptrdiff_t>(j) * nx; };
    auto out = [&](int j) { return d + static_cast<std::ptrdiff_t>(j) * nx; };
    for (int j = 2; j < ny - 2; ++j) {
        const double *m2 = at(j - 2), *m1 = at(j - 1), *p1 = at(j + 1), *p2 = at(j + 2);
        double* o = out(j);
        for (int i = 0; i < nx; ++i) o[i] = (-p2[i] + 8.0 * p1[i] - 8.0 * m1[i] + m2[i]) * f;
    }
    if (wrap) {
        for (int j : {0, 1, ny - 2, ny - 1}) {
            const double *m2 = at(wrap_index(j - 2, ny)), *m1 = at(wrap_index(j - 1, ny));
            const double *p1 = at(wrap_index(j + 1, ny)), *p2 = at(wrap_index(j + 2, ny));
            double* o = out(j);
            for (int i = 0; i < nx; ++i)
                o[i] = (-p2[i] + 8.0 * p1[i] - 8.0 * m1[i] + m2[i]) * f;
        }
    } else {
        double *o0 = out(0), *o1 = out(1), *on2 = out(ny - 2), *on1 = out(ny - 1);
        const double *q0 = at(0), *q1 = at(1), *q2 = at(2), *q3 = at(3), *q4 = at(4);
        const double *e1 = at(ny - 1), *e2 = at(ny - 2), *e3 = at(ny - 3), *e4 = at(ny - 4),
                     *e5 = at(ny - 5);
        for (int i = 0; i < nx; ++i) {
            o0[i] = 0.0;
            on1[i] = 0.0;
            o1[i] = (-3.0 * q0[i] - 10.0 * q1[i] + 18.0 * q2[i] - 6.0 * q3[i] + q4[i]) * f;
            on2[i] = (3.0 * e1[i] + 10.0 * e2[i] - 18.0 * e3[i] + 6.0 * e4[i] - e5[i]) * f;
        }
    }
}

}  // namespace kb

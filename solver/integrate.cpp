#include "solver/integrate.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

namespace kb {

void rk_stage(int stage, int nstages, double dt, double* q, double* S, const double* R,
              std::size_t n) {
    if (nstages == 1) {
        for (std::size_t k = 0; k < n; ++k) q[k] += dt * R[k];
    } else if (nstages == 2) {
        if (stage == 1) {
            for (std::size_t k = 0; k < n; ++k) {
                S[k] = q[k];
                q[k] += 0.5 * dt * R[k];
            }
        } else if (stage == 2) {
            for (std::size_t k = 0; k < n; ++k) q[k] = S[k] + dt * R[k];
        }
    } else if (nstages == 3) {
        // Williamson's low-storage third-order scheme.
        static constexpr double A[3] = {0.0, -5.0 / 9.0, -153.0 / 128.0};
        static constexpr double B[3] = {1.0 / 3.0, 15.0 / 16.0, 8.0 / 15.0};
        if (stage < 1 || stage > 3) return;
        const double a = A[stage - 1], b = B[stage - 1];
        if (stage == 1) {
            for (std::size_t k = 0; k < n; ++k) {
                S[k] = dt * R[k];
                q[k] += b * S[k];
            }
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                S[k] = a * S[k] + dt * R[k];
                q[k] += b * S[k];
            }
        }
    }
}

namespace {

// Wall-aware neighbour: a wall value seen from a fluid centre is pulled towards the centre.
inline double wall_pull(double nb, double centre, bool nb_wall, bool centre_wall) {
    return (!centre_wall && nb_wall) ? 0.01 * nb + 0.99 * centre : nb;
}

template <bool Walls>
void filter_impl(double* q, double sigma, const Grid& g, int periodic, const double* bc,
                 double* w1, double* w2) {
    const int nx = g.nx, ny = g.ny;
    const std::size_t n = static_cast<std::size_t>(nx) * ny;
    std::copy(q, q + n, w1);
    std::copy(q, q + n, w2);
    const bool wrap_x = periodic == 1 || periodic == 3;
    const bool wrap_y = periodic == 2 || periodic == 3;
    auto idx = [nx](int i, int j) { return static_cast<std::size_t>(j) * nx + i; };
    auto is_wall = [bc](std::size_t k) { return Walls && bc[k] == 10.0; };

    auto x_cell = [&](int i, int j, int il, int ir) {
        const std::size_t c = idx(i, j), l = idx(il, j), r = idx(ir, j);
        double vl = q[l], vr = q[r];
        if constexpr (Walls) {
            const bool cw = is_wall(c);
            vl = wall_pull(vl, q[c], is_wall(l), cw);
            vr = wall_pull(vr, q[c], is_wall(r), cw);
        }
        w1[c] = (vl + 2.0 * q[c] + vr) * 0.25;
    };
    for (int j = 0; j < ny; ++j) {
        for (int i = 1; i < nx - 1; ++i) x_cell(i, j, i - 1, i + 1);
        if (wrap_x) {
            x_cell(0, j, nx - 1, 1);
            x_cell(nx - 1, j, nx - 2, 0);
        }
    }

    auto y_cell = [&](int i, int j, int jd, int ju) {
        const std::size_t c = idx(i, j), d = idx(i, jd), u = idx(i, ju);
        double vd = w1[d], vu = w1[u];
        if constexpr (Walls) {
            const bool cw = is_wall(c);
            vd = wall_pull(vd, w1[c], is_wall(d), cw);
            vu = wall_pull(vu, w1[c], is_wall(u), cw);
        }
        w2[c] = (vd + 2.0 * w1[c] + vu) * 0.25;
    };
    for (int j = 1; j < ny - 1; ++j)
        for (int i = 0; i < nx; ++i) y_cell(i, j, j - 1, j + 1);
    if (wrap_y) {
        for (int i = 0; i < nx; ++i) {
            y_cell(i, 0, ny - 1, 1);
            y_cell(i, ny - 1, ny - 2, 0);
        }
    }

    w2[idx(0, 0)] = (q[idx(1, 0)] + q[idx(0, 1)]) * 0.5;
    w2[idx(nx - 1, 0)] = (q[idx(nx - 2, 0)] + q[idx(nx - 1, 1)]) * 0.5;
    w2[idx(0, ny - 1)] = (q[idx(1, ny - 1)] + q[idx(0, ny - 2)]) * 0.5;
    w2[idx(nx - 1, ny - 1)] = (q[idx(nx - 2, ny - 1)] + q[idx(nx - 1, ny - 2)]) * 0.5;

    const double keep = 1.0 - sigma;
    for (std::size_t k = 0; k < n; ++k) q[k] = keep * q[k] + sigma * w2[k];
}

}  // namespace

void filter_field(double* q, double sigma, const Grid& g, int periodic, double* work1,
                  double* work2) {
    filter_impl<false>(q, sigma, g, periodic, nullptr, work1, work2);
}

void filter_field_walls(double* q, double sigma, const Grid& g, int periodic,
                        const double* bc_code, double* work1, double* work2) {
    filter_impl<true>(q, sigma, g, periodic, bc_code, work1, work2);
}

void filter_step(const Case& c, Fields& f) {
    const Grid g = c.grid();
    const double s = c.filter;
    if (c.mode >= 0 && c.mode <= 2) {
        for (Field* q : {&f.rho, &f.rhou, &f.rhov}) filter_field(c, f, *q, s);
        if (c.scalar_on == 1)
            for (Field* q : {&f.rhoz, &f.rhox}) filter_field(c, f, *q, s);
    } else if (c.mode == 3) {
        auto apply = [&](Field& q) {
            if (c.filter_plain == 1)
                filter_field(c, f, q, s);
            else
                filter_field_walls(q.data(), s, g, c.periodic, f.bc_code.data(), f.work1.data(),
                                   f.work2.data());
        };
        for (Field* q : {&f.rho, &f.rhou, &f.rhov, &f.p, &f.rhox}) apply(*q);
        if (c.scalar_on == 1) apply(f.rhoz);
    }
}

}  // namespace kb

#include "solver/integrate.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include "core/parallel.hpp"
#include "solver/operators.hpp"

namespace kb {

// Here n is the end index of the block, not its length. A cell uses only its own q, S and R, so
// the result does not depend on how the range is split. A stage count other than 1, 2 or 3 leaves
// q as it is.
void rk_stage_cells(int stage, int nstages, double dt, double *q, double *S, const double *R,
                    std::size_t k0, std::size_t n) {
    if (nstages == 1) {
        for (std::size_t k = k0; k < n; ++k) q[k] += dt * R[k];
    } else if (nstages == 2) {
        // Midpoint rule: S keeps the starting value, and stage 2 restarts from it, dropping the
        // half step. With q = 1, dt = 0.1 and rates 2 then 2.2, q goes to 1.1 and then 1.22.
        if (stage == 1) {
            for (std::size_t k = k0; k < n; ++k) {
                S[k] = q[k];
                q[k] += 0.5 * dt * R[k];
            }
        } else if (stage == 2) {
            for (std::size_t k = k0; k < n; ++k) q[k] = S[k] + dt * R[k];
        }
    } else if (nstages == 3) {
        // Williamson's low-storage third-order scheme.
        static constexpr double A[3] = {0.0, -5.0 / 9.0, -153.0 / 128.0};
        static constexpr double B[3] = {1.0 / 3.0, 15.0 / 16.0, 8.0 / 15.0};
        if (stage < 1 || stage > 3) return;
        const double a = A[stage - 1], b = B[stage - 1];
        // Stage 1 sets S without reading it, so leftovers, even a nan, cannot leak in. For dt * R
        // = 1 in every stage, S is 1, 4/9, 15/32 and q grows by 1/3, 5/12, 1/4, one full step in
        // total.
        if (stage == 1) {
            for (std::size_t k = k0; k < n; ++k) {
                S[k] = dt * R[k];
                q[k] += b * S[k];
            }
        } else {
            for (std::size_t k = k0; k < n; ++k) {
                S[k] = a * S[k] + dt * R[k];
                q[k] += b * S[k];
            }
        }
    }
}

void rk_stage(int stage, int nstages, double dt, double *q, double *S, const double *R,
              std::size_t n) {
    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        rk_stage_cells(stage, nstages, dt, q, S, R, k0, k1);
    });
}

namespace {

// One 1-2-1 value. For the wall-aware filter a wall neighbour of a fluid centre
// is pulled towards the centre, so wall values do not smear into the fluid.
template <bool Walls>
inline double smooth3(double l, double c, double r, bool lw, bool cw, bool rw) {
    if constexpr (Walls) {
        // With a wall value of 0 beside fluid values of 10, the wall counts as 9.9 and the result
        // is 9.975 instead of 7.5. A wall centre keeps the plain weights.
        if (!cw) {
            if (lw) l = 0.01 * l + 0.99 * c;
            if (rw) r = 0.01 * r + 0.99 * c;
        }
    }
    // The weights add up to 1, so a constant field is unchanged, while a cell-to-cell alternation
    // of +1 and -1 cancels to 0.
    return (l + 2.0 * c + r) * 0.25;
}

// out[k] from l[k], c[k], r[k]: serves both passes (x: shifted views of one
// row; y: three rows).
template <bool Walls>
void smooth_run(const double *l, const double *c, const double *r, double *__restrict out, int n,
                const double *bl, const double *bc, const double *br) {
    // out is declared __restrict, so it must not overlap the inputs; this is why the passes write
    // to scratch arrays and not back into q.
    for (int k = 0; k < n; ++k) {
        if constexpr (Walls)
            out[k] = smooth3<true>(l[k], c[k], r[k], bl[k] == CELL_WALL, bc[k] == CELL_WALL,
                                   br[k] == CELL_WALL);
        else
            out[k] = smooth3<false>(l[k], c[k], r[k], false, false, false);
    }
}

// work1 ends as the x pass and work2 as the y pass with its corners, every cell
// written; the blend runs row by row behind the y pass, after the corners have
// read the unfiltered q.
template <bool Walls>
void filter_impl(double *q, double sigma, const Grid &g, int periodic, const double *bc, double *w1,
                 double *w2) {
    const int nx = g.nx, ny = g.ny;
    // The edge rules and corners need two cells in each direction.
    if (nx < 2 || ny < 2) return;
    const bool wrap_x = wraps_x_if_1_or_3(periodic);
    const bool wrap_y = wraps_y_if_2_or_3(periodic);
    auto idx = [nx](int i, int j) { return static_cast<std::size_t>(j) * nx + i; };
    auto wall = [bc](std::size_t k) {
        if constexpr (Walls)
            return bc[k] == CELL_WALL;
        else
            return false;
    };
    // Rows of the code array; never read by the plain filter.
    auto code_row = [bc, nx](int j) -> const double * {
        return Walls ? bc + static_cast<std::size_t>(j) * nx : nullptr;
    };
    auto single = [&](const double *src, double *dst, std::size_t l, std::size_t c, std::size_t r) {
        dst[c] = smooth3<Walls>(src[l], src[c], src[r], wall(l), wall(c), wall(r));
    };

    // Each corner becomes the mean of its two edge neighbours, also on wrapping grids. The values
    // are taken here because the y pass overwrites q.
    const double c00 = (q[idx(1, 0)] + q[idx(0, 1)]) * 0.5;
    const double c10 = (q[idx(nx - 2, 0)] + q[idx(nx - 1, 1)]) * 0.5;
    const double c01 = (q[idx(1, ny - 1)] + q[idx(0, ny - 2)]) * 0.5;
    const double c11 = (q[idx(nx - 2, ny - 1)] + q[idx(nx - 1, ny - 2)]) * 0.5;

    // This pass must finish for all rows before the next starts, since row j there needs rows j -
    // 1 and j + 1 of w1.
    parallel_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const double *row = q + idx(0, j);
            const double *b = code_row(j);
            // Entry k is centred on column k + 1, so nx - 2 entries cover columns 1 to nx - 2 and
            // the two end columns are set below.
            smooth_run<Walls>(row, row + 1, row + 2, w1 + idx(1, j), nx - 2, b, b ? b + 1 : b,
                              b ? b + 2 : b);
            if (wrap_x) {
                single(q, w1, idx(nx - 1, j), idx(0, j), idx(1, j));
                single(q, w1, idx(nx - 2, j), idx(nx - 1, j), idx(0, j));
            } else {
                w1[idx(0, j)] = q[idx(0, j)];
                w1[idx(nx - 1, j)] = q[idx(nx - 1, j)];
            }
        }
    });

    // Rows of the y pass read only the x pass and their own row of q.
    const double keep = 1.0 - sigma;
    parallel_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            double *out = w2 + idx(0, j);
            if (j > 0 && j < ny - 1) {
                smooth_run<Walls>(w1 + idx(0, j - 1), w1 + idx(0, j), w1 + idx(0, j + 1), out, nx,
                                  code_row(j - 1), code_row(j), code_row(j + 1));
            } else if (wrap_y) {
                // With ny = 100, row 0 takes rows 99 and 1 as neighbours, and row 99 takes rows 98
                // and 0.
                const int jd = j == 0 ? ny - 1 : ny - 2, ju = j == 0 ? 1 : 0;
                smooth_run<Walls>(w1 + idx(0, jd), w1 + idx(0, j), w1 + idx(0, ju), out, nx,
                                  code_row(jd), code_row(j), code_row(ju));
            } else {
                // The copy comes from q and not from w1, so without wrapping these rows skip the x
                // smoothing too; only their corners change.
                std::copy(q + idx(0, j), q + idx(0, j) + nx, out);
            }
            if (j == 0) {
                out[0] = c00;
                out[nx - 1] = c10;
            }
            if (j == ny - 1) {
                out[0] = c01;
                out[nx - 1] = c11;
            }
            double *qr = q + idx(0, j);
            // A sigma of 1 replaces q by the filtered value and 0 keeps it; with q = 8, out = 4
            // and sigma = 0.25 the result is 7.
            for (int i = 0; i < nx; ++i) qr[i] = keep * qr[i] + sigma * out[i];
        }
    });
}

// The same 1-2-1 blend written as exchanges across faces: each face between two fluid cells
// moves sigma/4 of their difference from the higher to the lower, so the sum over the fluid
// is kept to rounding and nothing passes into or out of a solid. work is scratch.
void filter_exchange(double *q, double sigma, const Grid &g, int periodic, const double *bc,
                     const double *obj, double *work) {
    const int nx = g.nx, ny = g.ny;
    if (nx < 2 || ny < 2) return;
    const double s = 0.25 * sigma;
    auto fluid = [&](std::size_t k) { return bc[k] != CELL_WALL && obj[k] != CELL_OBJECT; };
    auto pass = [&](int n, int lines, std::size_t along, std::size_t across, bool wrap) {
        std::copy(q, q + static_cast<std::size_t>(nx) * ny, work);
        parallel_for(0, lines, static_cast<std::size_t>(nx) * ny, [&](int l0, int l1) {
            for (int l = l0; l < l1; ++l) {
                const std::size_t base = l * across;
                for (int i = 0; i < n; ++i) {
                    const std::size_t k = base + i * along;
                    if (!fluid(k)) continue;
                    double d = 0.0;
                    if (i > 0 || wrap) {
                        const std::size_t m = base + (i > 0 ? i - 1 : n - 1) * along;
                        if (fluid(m)) d += work[m] - work[k];
                    }
                    if (i < n - 1 || wrap) {
                        const std::size_t p = base + (i < n - 1 ? i + 1 : 0) * along;
                        if (fluid(p)) d += work[p] - work[k];
                    }
                    q[k] = work[k] + s * d;
                }
            }
        });
    };
    pass(nx, ny, 1, nx, wraps_x_if_1_or_3(periodic));
    pass(ny, nx, nx, 1, wraps_y_if_2_or_3(periodic));
}

// The sealed compressible filter smooths the conserved fields only; pressure and temperature
// follow from them.
void filter_sealed_compressible(const Case &c, Fields &f) {
    const Grid g = c.grid();
    for (Field *q : {&f.rho, &f.rhou, &f.rhov, &f.rhox})
        filter_exchange(q->data(), c.filter, g, c.periodic, f.bc_code.data(),
                        f.obj_code.data(), f.work1.data());
    if (c.scalar_on == 1)
        filter_exchange(f.rhoz.data(), c.filter, g, c.periodic, f.bc_code.data(),
                        f.obj_code.data(), f.work1.data());
    const double g1 = c.gamma - 1.0;
    for (std::size_t k = 0; k < f.rho.size(); ++k) {
        if (f.bc_code[k] == CELL_WALL || f.obj_code[k] == CELL_OBJECT) continue;
        const double r = f.rho[k];
        f.p[k] = g1 * (f.rhox[k] - 0.5 * (f.rhou[k] * f.rhou[k] + f.rhov[k] * f.rhov[k]) / r);
        f.T[k] = f.p[k] / c.R / r;
    }
}

}  // namespace

void filter_field(double *q, double sigma, const Grid &g, int periodic, double *work1,
                  double *work2) {
    // The null code array is fine here because this instance never dereferences it.
    filter_impl<false>(q, sigma, g, periodic, nullptr, work1, work2);
}

void filter_field_walls(double *q, double sigma, const Grid &g, int periodic, const double *bc_code,
                        double *work1, double *work2) {
    filter_impl<true>(q, sigma, g, periodic, bc_code, work1, work2);
}

void filter_step(const Case &c, Fields &f) {
    const Grid g = c.grid();
    const double s = c.filter;
    if (c.mode >= 0 && c.mode <= 2) {
        for (Field *q : {&f.rho, &f.rhou, &f.rhov}) filter_field(c, f, *q, s);
        if (c.scalar_on == 1)
            for (Field *q : {&f.rhoz, &f.rhox}) filter_field(c, f, *q, s);
    } else if (sealed_compressible(c)) {
        filter_sealed_compressible(c, f);
    } else if (c.mode == 3) {
        auto apply = [&](Field &q) {
            if (c.filter_plain == 1)
                filter_field(c, f, q, s);
            else
                filter_field_walls(q.data(), s, g, c.periodic, f.bc_code.data(), f.work1.data(),
                                   f.work2.data());
        };
        for (Field *q : {&f.rho, &f.rhou, &f.rhov, &f.p, &f.rhox}) apply(*q);
        if (c.scalar_on == 1) apply(f.rhoz);
    }
}

}  // namespace kb

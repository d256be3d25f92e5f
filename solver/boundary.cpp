#include "solver/boundary.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/parallel.hpp"
#include "core/pressure_treatment.hpp"
#include "solver/operators.hpp"

namespace kb {
namespace {

using idx = std::ptrdiff_t;

struct Region {
    double rho, u, v, scalar, temp, xi;
};

Region region_of(const Case& c, double code) {
    if (code == CELL_INFLOW1) return {c.rho1, c.u1, c.v1, c.scalar1, c.temp1, 1.0};
    if (code == CELL_INFLOW2) return {c.rho2, c.u2, c.v2, c.scalar2, c.temp2, 1.0};
    return {c.rho3, c.u3, c.v3, c.scalar3, c.temp3, 0.0};
}

// Region 3 is an inflow only where the second scalar is solved; elsewhere it is plain fluid.
bool edge_inflow_in_mode(int mode, double code) {
    return code == CELL_INFLOW1 || code == CELL_INFLOW2 || (mode == 1 && code == CELL_INFLOW3);
}

// Raw views of the arrays one call touches, plus the mode's edge-copy list.
struct View {
    double *rho, *rhou, *rhov, *p, *rhoz, *T, *rhox;
    const double* bc;
    std::array<double*, 7> copy;
    int ncopy;
};

View make_view(int mode, Fields& f) {
    View a{f.rho.data(), f.rhou.data(), f.rhov.data(), f.p.data(), f.rhoz.data(),
           f.T.data(),   f.rhox.data(), f.bc_code.data(), {}, 0};
    a.copy = {a.p, a.rho, a.rhou, a.rhov, a.rhoz, nullptr, nullptr};
    a.ncopy = 5;
    if (mode == 1 || mode == 2) a.copy[a.ncopy++] = a.T;
    if (mode == 1 || mode == 3) a.copy[a.ncopy++] = a.rhox;
    return a;
}

// q at the n-th cell inward from edge cell e (normal stride s) becomes the mean of three.
inline void mean3(double* q, idx e, idx s, int n) {
    const idx k = e + n * s;
    q[k] = (q[k - s] + q[k] + q[k + s]) / 3.0;
}

void inflow_cell(const Case& c, const View& a, idx e, idx s, double code, bool left_edge) {
    const Region r = region_of(c, code);
    if (sealed_projection(c)) {
        // The sealed treatment holds the inflow state on the cell's face; smoothing the cells
        // inside would break the projected divergence and the face velocity.
        a.rho[e] = r.rho;
        a.rhou[e] = r.rho * r.u;
        a.rhov[e] = r.rho * r.v;
        a.rhoz[e] = c.mode == 0 && !boussinesq(c) ? 0.0 : r.rho * r.scalar;
        if (c.mode != 0) a.T[e] = r.temp;
        if (c.mode == 1) a.rhox[e] = r.rho * r.xi;
        a.p[e] = a.p[e + s];
        return;
    }
    switch (c.mode) {
        case 0: {
            // The left edge keeps its historical treatment: region 1 smooths from the inside
            // out, region 2 keeps its own pressure.
            const bool inside_out = left_edge && code == CELL_INFLOW1;
            for (int t = 0; t < 3; ++t) {
                const int n = inside_out ? 3 - t : 1 + t;
                mean3(a.p, e, s, n);
                mean3(a.rho, e, s, n);
                mean3(a.rhou, e, s, n);
                mean3(a.rhov, e, s, n);
            }
            if (!(left_edge && code == CELL_INFLOW2)) a.p[e] = a.p[e + s];
            a.rho[e] = r.rho;
            a.rhou[e] = r.rho * r.u;
            a.rhov[e] = r.rho * r.v;
            // A temperature keeps its region's value at the inflow, as a wall keeps tempw.
            a.rhoz[e] = boussinesq(c) ? r.rho * r.scalar : 0.0;
            break;
        }
        case 1:
        case 2:
            a.rho[e] = r.rho;
            a.rhou[e] = r.rho * r.u;
            a.rhov[e] = r.rho * r.v;
            a.rhoz[e] = r.rho * r.scalar;
            a.T[e] = r.temp;
            if (c.mode == 1) a.rhox[e] = r.rho * r.xi;
            for (int n = 1; n <= 3; ++n) {
                mean3(a.p, e, s, n);
                mean3(a.rho, e, s, n);
                mean3(a.rhou, e, s, n);
                mean3(a.rhov, e, s, n);
            }
            a.p[e] = a.p[e + s];
            break;
        case 3:
            if (sealed_compressible(c)) {
                // The painted state, and nothing inside it: the flux from this cell into
                // the first fluid cell is what enters.
                a.rho[e] = r.rho;
                a.rhou[e] = r.rho * r.u;
                a.rhov[e] = r.rho * r.v;
                a.rhoz[e] = 0.0;
                a.p[e] = c.p0;
                a.rhox[e] = c.p0 / (c.gamma - 1.0) + 0.5 * r.rho * (r.u * r.u + r.v * r.v);
                break;
            }
            a.rho[e] = r.rho;
            a.rhou[e] = r.rho * r.u;
            a.rhov[e] = r.rho * r.v;
            a.rhoz[e] = 0.0;
            for (int n = 3; n >= 1; --n) {
                mean3(a.p, e, s, n);
                mean3(a.rho, e, s, n);
                mean3(a.rhou, e, s, n);
                mean3(a.rhov, e, s, n);
                mean3(a.rhox, e, s, n);
            }
            a.p[e] = c.p0;
            // Same as (rhou^2 + rhov^2) / (2 rho) of the imposed state, without 0/0 when the
            // region density is zero.
            a.rhox[e] = c.p0 / (c.gamma - 1.0) + 0.5 * r.rho * (r.u * r.u + r.v * r.v);
            break;
        default:
            break;
    }
}

// One edge: count cells from e0 with stride step; s points inward.
void edge_pass(const Case& c, const View& a, idx e0, idx step, idx count, idx s, bool copy,
               bool left_edge) {
    for (idx k = 0; k < count; ++k) {
        const idx e = e0 + k * step;
        const double code = a.bc[e];
        if (edge_inflow_in_mode(c.mode, code)) {
            inflow_cell(c, a, e, s, code, left_edge);
        } else if (copy) {
            for (int q = 0; q < a.ncopy; ++q) a.copy[q][e] = a.copy[q][e + s];
        }
    }
}

// 1-2-1 smoothing of the pressure along one edge line, from a copy so that the order of
// the cells does not matter. Code-0 cells and the two ends keep their value.
void smooth_edge_pressure(const View& a, double* w, idx e0, idx step, idx count) {
    for (idx k = 0; k < count; ++k) w[e0 + k * step] = a.p[e0 + k * step];
    for (idx k = 1; k < count - 1; ++k) {
        const idx e = e0 + k * step;
        if (a.bc[e] != CELL_FLUID) a.p[e] = (2.0 * w[e] + w[e - step] + w[e + step]) / 4.0;
    }
}

void domain_edges(const Case& c, Fields& f) {
    const View a = make_view(c.mode, f);
    const idx nx = f.nx, ny = f.ny;
    const bool copy_x = !wraps_x_unless_0_or_2(c.periodic);
    const bool copy_y = !wraps_y_unless_0_or_1(c.periodic);
    edge_pass(c, a, 0, nx, ny, 1, copy_x, true);
    edge_pass(c, a, nx - 1, nx, ny, -1, copy_x, false);
    // The sealed compressible edges take their cells' own pressure with their state.
    const bool smooth = c.mode == 3 && !sealed_compressible(c);
    if (smooth) {
        smooth_edge_pressure(a, f.work1.data(), 0, nx, ny);
        smooth_edge_pressure(a, f.work1.data(), nx - 1, nx, ny);
    }
    edge_pass(c, a, 0, 1, nx, nx, copy_y, false);
    edge_pass(c, a, (ny - 1) * nx, 1, nx, -nx, copy_y, false);
    if (smooth) {
        smooth_edge_pressure(a, f.work1.data(), 0, 1, nx);
        smooth_edge_pressure(a, f.work1.data(), (ny - 1) * nx, 1, nx);
    }
}

// Raised to 0 first, then capped at rho (a negative rho wins).
void clip_to_density(Field& q, const Field& rho) {
    double* v = q.data();
    const double* r = rho.data();
    const std::size_t n = q.size();
    for (std::size_t k = 0; k < n; ++k) v[k] = std::min(std::max(v[k], 0.0), r[k]);
}

void paint_solids_premixed(const Case& c, Fields& f) {
    static constexpr int probe[8][2] = {{3, 0}, {-3, 0}, {0, -3}, {0, 3},
                                        {3, 3}, {3, -3}, {-3, 3}, {-3, -3}};
    const int nx = f.nx, ny = f.ny;
    const auto at = [nx](int i, int j) { return static_cast<std::size_t>(i + j * nx); };
    for (int j = 3; j <= ny - 4; ++j) {
        for (int i = 3; i <= nx - 4; ++i) {
            const std::size_t k = at(i, j);
            const double code = f.bc_code[k];
            if (code != CELL_WALL && code != CELL_OBJECT) continue;
            bool inside = true;
            for (const auto& o : probe) {
                const std::size_t q = at(i + o[0], j + o[1]);
                if (f.bc_code[q] == code) continue;
                f.rhox[k] = f.rhox[q] >= 0.5 * f.rho[q] ? f.rho[k] : 0.0;
                inside = false;
                break;
            }
            if (!inside) continue;
            f.rhox[k] = 0.5 * f.rho[k];
            const double temp = code == CELL_WALL ? c.tempw : c.tempobj;
            if ((temp == 0.0 && !c.xi_on) || (temp < 0.0 && c.xi_on)) f.rhoz[k] = 0.0;
        }
    }
}

void paint_solids_nonpremixed(const Case& c, Fields& f) {
    static constexpr int probe[4][2] = {{2, 0}, {-2, 0}, {0, -2}, {0, 2}};
    const int nx = f.nx, ny = f.ny;
    const auto at = [nx](int i, int j) { return static_cast<std::size_t>(i + j * nx); };
    for (int j = 2; j <= ny - 3; ++j) {
        for (int i = 2; i <= nx - 3; ++i) {
            const std::size_t k = at(i, j);
            const double code = f.bc_code[k];
            if (code != CELL_WALL && code != CELL_OBJECT) continue;
            double value = f.rho[k];
            for (const auto& o : probe) {
                const std::size_t q = at(i + o[0], j + o[1]);
                if (f.bc_code[q] == code) continue;
                value = f.rhoz[q] >= c.Zst * f.rho[q] ? f.rho[k] : 0.0;
                break;
            }
            f.rhoz[k] = value;
        }
    }
}

}  // namespace

void move_objects(const Case& c, Fields& f, int di, int dj) {
    const int nx = f.nx, ny = f.ny;
    const bool wrap = c.objwrap == 1;
    std::fill(f.work1.begin(), f.work1.end(), 0.0);
    for (int j = 0; j < ny; ++j) {
        int tj = j + dj;
        if (tj < 0 || tj >= ny) {
            if (!wrap) continue;
            tj = ((tj % ny) + ny) % ny;
        }
        for (int i = 0; i < nx; ++i) {
            if (f.obj_code[static_cast<std::size_t>(j) * nx + i] != CELL_OBJECT) continue;
            int ti = i + di;
            if (ti < 0 || ti >= nx) {
                if (!wrap) continue;
                ti = ((ti % nx) + nx) % nx;
            }
            f.work1[static_cast<std::size_t>(tj) * nx + ti] = CELL_OBJECT;
        }
    }
    std::copy(f.work1.begin(), f.work1.end(), f.obj_code.begin());
}

namespace {

// One step of object travel: the accumulators gather |uobj|*dt and |vobj|*dt, and each
// direction moves the object by at most one cell.
void advance_objects(const Case& c, Fields& f) {
    if (c.uobj == 0.0 && c.vobj == 0.0) return;
    f.objshift_x += (c.uobj < 0 ? -c.uobj : c.uobj) * c.dt;
    f.objshift_y += (c.vobj < 0 ? -c.vobj : c.vobj) * c.dt;
    if (c.dx <= f.objshift_x) {
        f.objshift_x -= c.dx;
        move_objects(c, f, c.uobj > 0.0 ? 1 : -1, 0);
    }
    if (c.dy <= f.objshift_y) {
        f.objshift_y -= c.dy;
        move_objects(c, f, 0, c.vobj > 0.0 ? 1 : -1);
    }
}

}  // namespace

void apply_boundary_conditions(const Case& c, Fields& f, bool once_per_step) {
    const std::size_t n = f.size();
    const bool known_mode = c.mode >= 0 && c.mode <= 3;

    // The inflow smoothing reaches four cells inward; smaller grids get no edge treatment.
    if (known_mode && f.nx >= 5 && f.ny >= 5) domain_edges(c, f);

    if (c.mode == 1) {
        clip_to_density(f.rhox, f.rho);
        clip_to_density(f.rhoz, f.rho);
    } else if (c.mode == 2) {
        clip_to_density(f.rhoz, f.rho);
    }

    if (once_per_step) advance_objects(c, f);

    if (c.mode == 1) paint_solids_premixed(c, f);
    if (c.mode == 2) paint_solids_nonpremixed(c, f);

    const bool thermal = boussinesq(c);
    // Walls, object cells and sources only touch their own cell, so one sweep keeps the
    // order of the three assignments, and the threads can share it by blocks of cells.
    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            const double code = f.bc_code[k];
            if (code == CELL_WALL) {
                if (c.tempw > 0.0) {
                    f.T[k] = c.tempw;
                    f.rho[k] = c.rhow;
                    if (c.mode == 1) f.rhoz[k] = c.scalarw * f.rho[k];
                }
                if (thermal) f.rhoz[k] = c.tempw * f.rho[k];
                f.rhou[k] = 0.0;
                f.rhov[k] = 0.0;
            }
            if (f.obj_code[k] == CELL_OBJECT) {
                if (c.tempobj > 0.0) {
                    f.T[k] = c.tempobj;
                    f.rho[k] = c.rhoobj;
                    if (c.mode == 1) f.rhoz[k] = c.scalarobj * f.rho[k];
                }
                f.rhou[k] = f.rho[k] * c.uobj;
                f.rhov[k] = f.rho[k] * c.vobj;
            }
            if (code == CELL_SCALAR_SOURCE) f.rhoz[k] = c.scalarin * f.rho[k];
        }
    });
}

}  // namespace kb

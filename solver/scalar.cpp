#include "solver/scalar.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>


#include "core/parallel.hpp"
#include "solver/integrate.hpp"
#include "solver/operators.hpp"
#include "solver/row_stencils.hpp"

namespace kb {

namespace {

using namespace rows;

// Transport of a scalar phi = q / rho in one sweep down each thread's rows, as the momentum
// right-hand side does it: rows of phi and its fluxes (rho u phi, rho v phi), and rows of
// the diffusive fluxes D rho dphi/dx, D rho dphi/dy, formed when first needed and kept in
// the thread's caches. Every value takes the operations, in the order, of differentiating
// whole fields one at a time:
//   rhs = (dx(D rho phi_x) + dy(D rho phi_y)) - (dx(rho u phi) + dy(rho v phi)).
enum Flow { kPhi, kFx, kFy };
enum Grad { kSx, kSy };

KB_WIDE void flow_row(const double* __restrict q, const double* __restrict rho,
                      const double* __restrict ru, const double* __restrict rv,
                      double* __restrict phi, double* __restrict fx, double* __restrict fy,
                      int n) {
    for (int i = 0; i < n; ++i) phi[i] = q[i] / rho[i];
    for (int i = 0; i < n; ++i) {
        fx[i] = ru[i] * phi[i];
        fy[i] = rv[i] * phi[i];
    }
}

template <int XO, YKind YO>
[[gnu::always_inline]] inline void grad_inner(double D, const double* __restrict rho,
                                              const double* __restrict phi, YRows s,
                                              double hx, double hy, double* __restrict sx,
                                              double* __restrict sy, int a, int b) {
    for (int i = a; i < b; ++i) {
        sx[i] = D * rho[i] * dxc<XO>(phi, i, hx);
        sy[i] = D * rho[i] * dyc<YO>(s, i, hy);
    }
}

KB_WIDE void grad_columns(int xo, YKind yk, double D, const double* rho, const double* phi,
                          YRows s, double hx, double hy, double* sx, double* sy, int a, int b) {
    with_orders(xo, yk, [&](auto x, auto y) __attribute__((always_inline)) {
        grad_inner<decltype(x)::value, decltype(y)::value>(D, rho, phi, s, hx, hy, sx, sy, a, b);
    });
}

struct OutRows {
    const double *sx, *fx;  // row j
    YRows sy, fy;           // stencil rows
};

template <int XO, YKind YO>
[[gnu::always_inline]] inline void out_inner(const OutRows& q, double hx, double hy,
                                             double* __restrict o, int a, int b) {
    const double *__restrict sx = q.sx, *__restrict fx = q.fx;
    for (int i = a; i < b; ++i) {
        const double d = dxc<XO>(sx, i, hx) + dyc<YO>(q.sy, i, hy);
        o[i] = d - (dxc<XO>(fx, i, hx) + dyc<YO>(q.fy, i, hy));
    }
}

KB_WIDE void out_columns(int xo, YKind yk, const OutRows& q, double hx, double hy, double* o,
                         int a, int b) {
    with_orders(xo, yk, [&](auto x, auto y) __attribute__((always_inline)) {
        out_inner<decltype(x)::value, decltype(y)::value>(q, hx, hy, o, a, b);
    });
}

struct Sweep {
    const Case& c;
    XOp x;
    double D;
    const double *q, *rho, *ru, *rv;
    RowCache flow, grad;

    const double* row_of(const double* a, int j) const {
        return a + static_cast<std::ptrdiff_t>(j) * c.nx;
    }

    int flow_slot(int j) {
        return flow.row(j, [&](int s) {
            flow_row(row_of(q, j), row_of(rho, j), row_of(ru, j), row_of(rv, j),
                     flow.array(s, kPhi), flow.array(s, kFx), flow.array(s, kFy), c.nx);
        });
    }

    int grad_slot(int j) {
        bool fresh;
        const int t = grad.slot_for(j, fresh);
        if (!fresh) return t;
        const YStencil ys = y_stencil(c, j);
        YRows s{};
        for (int m = 0; m < ys.count; ++m) s.r[m] = flow.array(flow_slot(ys.rows[m]), kPhi);
        const double* phi = flow.array(flow_slot(j), kPhi);
        const double* r = row_of(rho, j);
        double *sx = grad.array(t, kSx), *sy = grad.array(t, kSy);
        split_row(
            x, false,
            [&](int a, int b) {
                grad_columns(x.order, ys.kind, D, r, phi, s, x.h, ys.h, sx, sy, a, b);
            },
            [&](int a, int b) {
                for (int i = a; i < b; ++i) {
                    sx[i] = D * r[i] * dx_at(phi, i, x);
                    sy[i] = D * r[i] * dy_at(ys, s, i);
                }
            });
        return t;
    }

    void out_row(int j, double* o) {
        const YStencil ys = y_stencil(c, j);
        OutRows q{};
        // Gradient rows first: forming one may replace flow rows, never gradient rows in use.
        for (int m = 0; m < ys.count; ++m) q.sy.r[m] = grad.array(grad_slot(ys.rows[m]), kSy);
        q.sx = grad.array(grad_slot(j), kSx);
        for (int m = 0; m < ys.count; ++m) q.fy.r[m] = flow.array(flow_slot(ys.rows[m]), kFy);
        q.fx = flow.array(flow_slot(j), kFx);
        split_row(
            x, false, [&](int a, int b) { out_columns(x.order, ys.kind, q, x.h, ys.h, o, a, b); },
            [&](int a, int b) {
                for (int i = a; i < b; ++i) {
                    const double d = dx_at(q.sx, i, x) + dy_at(ys, q.sy, i);
                    o[i] = d - (dx_at(q.fx, i, x) + dy_at(ys, q.fy, i));
                }
            });
    }
};

}  // namespace

void scalar_rhs(const Case& c, Fields& f, Field& q, Field& rhs, ScalarKind kind) {
    const std::size_t n = f.size();
    const double *rho = f.rho.data();
    const int nx = c.nx, ny = c.ny;
    if (n == 0 || nx <= 0 || ny <= 0) return;
    double* out = rhs.data();
    parallel_rows(nx, ny, [&](int j0, int j1) {
        const std::ptrdiff_t line = padded_line(nx);
        double* buf = thread_scratch(static_cast<std::size_t>(5 * RowCache::kSlots * line));
        Sweep w{c, x_op(c), c.diff, q.data(), rho, f.rhou.data(), f.rhov.data(), {}, {}};
        w.flow.reset(buf, line, 3);
        w.grad.reset(buf + 3 * RowCache::kSlots * line, line, 2);
        for (int j = j0; j < j1; ++j) w.out_row(j, out + static_cast<std::ptrdiff_t>(j) * nx);
    });

    if (kind == ScalarKind::Reacting) add_reaction_source(c, f, q, rhs);
}

void add_reaction_source(const Case& c, Fields& f, const Field& q, Field& rhs) {
    const std::size_t n = f.size();
    const double* rho = f.rho.data();
    const bool xi = c.xi_on == 1;
    for (std::size_t k = 0; k < n; ++k) {
        if (f.bc_code[k] == CELL_WALL || f.obj_code[k] == CELL_OBJECT) {
            f.omega[k] = 0.0;
            continue;
        }
        const double r = rho[k], T = f.T[k];
        double w = c.A * r * (1.0 - q[k] / r) * std::pow(T, c.beta) * std::exp(-c.Ta / T);
        if (xi) w *= f.rhox[k] / r;
        f.omega[k] = w;
    }
    filter_field(c, f, f.omega, c.filter);
    filter_field(c, f, f.omega, c.filter);
    for (std::size_t k = 0; k < n; ++k) rhs[k] += f.omega[k];
}

// The temperature laws hold for 0 <= Z <= 1. The transported scalar overshoots that range
// between the clips (central differences, density changes without rescaling rhoz); taken as
// it is, a mixture fraction past 1 drives T below both streams, the relaxed density up, Z
// further past 1, and the run to negative temperatures within a few steps.
inline double bounded_fraction(double rhoz, double rho) {
    return std::clamp(rhoz / rho, 0.0, 1.0);
}

void update_properties(const Case& c, Fields& f) {
    const std::size_t n = f.size();
    if (c.mode == 1) {
        for (std::size_t k = 0; k < n; ++k) {
            const double Z = bounded_fraction(f.rhoz[k], f.rho[k]);
            f.T[k] = c.Tu + (c.Tb - c.Tu) * Z;
            f.rho[k] = f.p[k] / (c.R * f.T[k]);
        }
    } else if (c.mode == 2) {
        const bool first_low = c.scalar1 <= c.scalar2;
        const double T0 = first_low ? c.temp1 : c.temp2;
        const double T1 = first_low ? c.temp2 : c.temp1;
        for (std::size_t k = 0; k < n; ++k) {
            const double Z = bounded_fraction(f.rhoz[k], f.rho[k]);
            f.T[k] = Z <= c.Zst ? T0 + Z * (c.Tb - T0) / c.Zst
                                : c.Tb - (Z - c.Zst) * (c.Tb - T1) / (1.0 - c.Zst);
        }
        filter_field(c, f, f.T, c.filter);
        const double rr = c.rhorelax;
        for (std::size_t k = 0; k < n; ++k) {
            const double r = (1.0 - rr) * f.rhs_rho[k] + rr * f.p[k] / (c.R * f.T[k]);
            f.rho[k] = r;
            f.rhs_rho[k] = r;
        }
    }
}

}  // namespace kb

#include "solver/momentum.hpp"

#include <cstddef>

#include "core/parallel.hpp"
#include "solver/momentum_rows.hpp"
#include "solver/operators.hpp"
#include "solver/row_stencils.hpp"

namespace kb {

// One sweep down each thread's block of rows. Rows of velocities and fluxes, and rows of
// stresses, are formed when an output row first needs them and kept in two small caches of
// the thread's own, so the grid is read once and written once: the intermediate fields never
// go out to memory. Every value is formed by the same operations in the same order as
// differentiating whole fields one at a time (ddx, ddy, ddx4, ddy4) would. The columns away
// from the x ends take a loop without branches, one for each x order and y stencil kind;
// the few end cells take the general per-cell path.
namespace {

using namespace rows;
using namespace momentum_rows;


[[gnu::always_inline]] inline void stress_cell(const Stress& s, double ux, double uy, double vx,
                                               double vy, double* txx, double* txy,
                                               double* tyy) {
    *txx = s.two_mu * ux - s.two_thirds_mu * (ux + vy);
    *txy = s.mu * (uy + vx);
    *tyy = s.two_mu * vy - s.two_thirds_mu * (ux + vy);
}

// Inner columns of a stress row: U, V the row itself, u, v their stencil rows.
template <int XO, YKind YO>
[[gnu::always_inline]] inline void stress_inner(const Stress& s, const double* __restrict U,
                                                const double* __restrict V, YRows u, YRows v,
                                                double hx, double hy, double* __restrict txx,
                                                double* __restrict txy, double* __restrict tyy,
                                                int a, int b) {
    // Two loops, each with few enough row pointers to keep them all in registers.
    for (int i = a; i < b; ++i) {
        const double ux = dxc<XO>(U, i, hx), vy = dyc<YO>(v, i, hy);
        txx[i] = s.two_mu * ux - s.two_thirds_mu * (ux + vy);
        tyy[i] = s.two_mu * vy - s.two_thirds_mu * (ux + vy);
    }
    for (int i = a; i < b; ++i) {
        const double uy = dyc<YO>(u, i, hy), vx = dxc<XO>(V, i, hx);
        txy[i] = s.mu * (uy + vx);
    }
}


template <int XO, YKind YO>
[[gnu::always_inline]] inline void out_inner(const OutRows& q, double hx, double hy,
                                             double* __restrict ou, double* __restrict ov,
                                             int a, int b) {
    const double *__restrict txx = q.txx, *__restrict txy = q.txy, *__restrict uu = q.uu,
                             *__restrict uv = q.uv;
    // One loop per output: both at once would keep more row pointers than there are
    // registers.
    for (int i = a; i < b; ++i) {
        double x = dxc<XO>(txx, i, hx) + dyc<YO>(q.sxy, i, hy);
        ou[i] = x - dxc<XO>(uu, i, hx) - dyc<YO>(q.suv, i, hy);
    }
    for (int i = a; i < b; ++i) {
        double y = dxc<XO>(txy, i, hx) + dyc<YO>(q.syy, i, hy);
        ov[i] = y - dxc<XO>(uv, i, hx) - dyc<YO>(q.svv, i, hy);
    }
}

// Columns a..b-1 of the inner loops for the x order and the y stencil kind.
KB_WIDE void stress_columns(int xo, YKind yk, const Stress& s, const double* U, const double* V,
                            YRows u, YRows v, double hx, double hy, double* txx, double* txy,
                            double* tyy, int a, int b) {
    with_orders(xo, yk, [&](auto x, auto y) __attribute__((always_inline)) {
        stress_inner<decltype(x)::value, decltype(y)::value>(s, U, V, u, v, hx, hy, txx, txy,
                                                             tyy, a, b);
    });
}

KB_WIDE void out_columns(int xo, YKind yk, const OutRows& q, double hx, double hy, double* ou,
                         double* ov, int a, int b) {
    with_orders(xo, yk, [&](auto x, auto y) __attribute__((always_inline)) {
        out_inner<decltype(x)::value, decltype(y)::value>(q, hx, hy, ou, ov, a, b);
    });
}


// Columns a..b-1: the aligned blocks inside them by the 512-bit copies where the machine has
// them, the rest by `ragged`.
template <class Blocks, class Ragged>
void by_blocks(int a, int b, Blocks&& blocks, Ragged&& ragged) {
    const int a8 = (a + 7) / 8 * 8, b8 = b / 8 * 8;
    if (!rows_512() || b8 <= a8) {
        ragged(a, b);
        return;
    }
    if (a < a8) ragged(a, a8);
    blocks(a8, b8);
    if (b8 < b) ragged(b8, b);
}

KB_WIDE void flow_row(const double* __restrict rho, const double* __restrict ru,
                      const double* __restrict rv, double* __restrict u, double* __restrict v,
                      double* __restrict uu, double* __restrict uv, double* __restrict vv,
                      int n) {
    for (int i = 0; i < n; ++i) {
        u[i] = ru[i] / rho[i];
        v[i] = rv[i] / rho[i];
        uu[i] = ru[i] * ru[i] / rho[i];
        uv[i] = ru[i] * rv[i] / rho[i];
        vv[i] = rv[i] * rv[i] / rho[i];
    }
}

enum Flow { kU, kV, kUU, kUV, kVV };
enum StressArr { kTXX, kTXY, kTYY };

struct Sweep {
    const Case& c;
    XOp x;
    Stress s;
    const double *rho, *ru, *rv;
    RowCache flow, stress;

    // A row that wraps in x gets two copied columns past each end, so the inner loops cover
    // all its columns with the very differences the wrapped indices would give.
    bool halo() const { return x.wrap && x.order != 0; }

    void wrap_ends(double* r) const {
        const int n = c.nx;
        r[-2] = r[n - 2];
        r[-1] = r[n - 1];
        r[n] = r[0];
        r[n + 1] = r[1];
    }

    const double* row_of(const double* q, int j) const {
        return q + static_cast<std::ptrdiff_t>(j) * c.nx;
    }

    int flow_slot(int j) {
        return flow.row(j, [&](int s) {
            flow_row(row_of(rho, j), row_of(ru, j), row_of(rv, j), flow.array(s, kU),
                     flow.array(s, kV), flow.array(s, kUU), flow.array(s, kUV),
                     flow.array(s, kVV), c.nx);
            if (halo()) {
                for (int a = kU; a <= kVV; ++a) wrap_ends(flow.array(s, a));
            }
        });
    }

    // Inner columns a..b-1 of a stress or output row, in aligned vector blocks where the
    // machine has them.
    void stress_inner_columns(YKind yk, const double* U, const double* V, const YRows& u,
                              const YRows& v, double hy, double* txx, double* txy, double* tyy,
                              int a, int b) {
        auto ragged = [&](int a0, int b0) {
            stress_columns(x.order, yk, s, U, V, u, v, x.h, hy, txx, txy, tyy, a0, b0);
        };
        by_blocks(
            a, b,
            [&](int a0, int b0) {
                stress_blocks_512(x.order, yk, s, U, V, u, v, x.h, hy, txx, txy, tyy, a0, b0);
            },
            ragged);
    }

    void out_inner_columns(YKind yk, const OutRows& q, double hy, double* ou, double* ov, int a,
                           int b) {
        auto ragged = [&](int a0, int b0) {
            out_columns(x.order, yk, q, x.h, hy, ou, ov, a0, b0);
        };
        by_blocks(
            a, b, [&](int a0, int b0) { out_blocks_512(x.order, yk, q, x.h, hy, ou, ov, a0, b0); },
            ragged);
    }

    // Every cell of a row by the general formulas.
    void stress_general(const YStencil& ys, const double* U, const double* V, const YRows& u,
                        const YRows& v, double* txx, double* txy, double* tyy, int a, int b) {
        for (int i = a; i < b; ++i)
            stress_cell(s, dx_at(U, i, x), dy_at(ys, u, i), dx_at(V, i, x), dy_at(ys, v, i),
                        txx + i, txy + i, tyy + i);
    }

    int stress_slot(int j) {
        bool fresh;
        const int t = stress.slot_for(j, fresh);
        if (!fresh) return t;
        const YStencil ys = y_stencil(c, j);
        YRows u{}, v{};
        for (int m = 0; m < ys.count; ++m) {
            const int sl = flow_slot(ys.rows[m]);
            u.r[m] = flow.array(sl, kU);
            v.r[m] = flow.array(sl, kV);
        }
        const int own = flow_slot(j);
        const double *U = flow.array(own, kU), *V = flow.array(own, kV);
        double *txx = stress.array(t, kTXX), *txy = stress.array(t, kTXY),
               *tyy = stress.array(t, kTYY);
        split_row(
            x, halo(),
            [&](int a, int b) {
                stress_inner_columns(ys.kind, U, V, u, v, ys.h, txx, txy, tyy, a, b);
            },
            [&](int a, int b) { stress_general(ys, U, V, u, v, txx, txy, tyy, a, b); });
        if (halo()) {
            wrap_ends(txx);
            wrap_ends(txy);
            wrap_ends(tyy);
        }
        return t;
    }

    void out_general(const YStencil& ys, const OutRows& q, double* ou, double* ov, int a,
                     int b) {
        for (int i = a; i < b; ++i) {
            double p = dx_at(q.txx, i, x) + dy_at(ys, q.sxy, i);
            ou[i] = p - dx_at(q.uu, i, x) - dy_at(ys, q.suv, i);
            double r = dx_at(q.txy, i, x) + dy_at(ys, q.syy, i);
            ov[i] = r - dx_at(q.uv, i, x) - dy_at(ys, q.svv, i);
        }
    }

    void out_row(int j, double* ou, double* ov) {
        const YStencil ys = y_stencil(c, j);
        OutRows q{};
        // Stress rows first: forming one may replace flow rows, never stress rows in use.
        for (int m = 0; m < ys.count; ++m) {
            const int t = stress_slot(ys.rows[m]);
            q.sxy.r[m] = stress.array(t, kTXY);
            q.syy.r[m] = stress.array(t, kTYY);
        }
        const int t = stress_slot(j);
        q.txx = stress.array(t, kTXX);
        q.txy = stress.array(t, kTXY);
        for (int m = 0; m < ys.count; ++m) {
            const int sl = flow_slot(ys.rows[m]);
            q.suv.r[m] = flow.array(sl, kUV);
            q.svv.r[m] = flow.array(sl, kVV);
        }
        const int own = flow_slot(j);
        q.uu = flow.array(own, kUU);
        q.uv = flow.array(own, kUV);
        split_row(
            x, halo(), [&](int a, int b) { out_inner_columns(ys.kind, q, ys.h, ou, ov, a, b); },
            [&](int a, int b) { out_general(ys, q, ou, ov, a, b); });
    }
};

}  // namespace

void momentum_rhs(const Case& c, Fields& f) {
    const int nx = c.nx, ny = c.ny;
    if (f.size() == 0 || nx <= 0 || ny <= 0) return;
    const double mu = c.visc;
    double *ou = f.rhs_rhou.data(), *ov = f.rhs_rhov.data();
    parallel_rows(nx, ny, [&](int j0, int j1) {
        // Each line starts 8 columns into its slot, leaving the columns before it and the
        // padding after it for the copied ends.
        const std::ptrdiff_t line = padded_line(nx);
        double* buf = thread_scratch(static_cast<std::size_t>(8 * RowCache::kSlots * line + 8)) + 8;
        Sweep w{c, x_op(c), {mu, 2.0 * mu, (2.0 / 3.0) * mu}, f.rho.data(), f.rhou.data(),
                f.rhov.data(), {}, {}};
        w.flow.reset(buf, line, 5);
        w.stress.reset(buf + 5 * RowCache::kSlots * line, line, 3);
        for (int j = j0; j < j1; ++j) {
            const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(j) * nx;
            w.out_row(j, ou + k, ov + k);
        }
    });
}

}  // namespace kb

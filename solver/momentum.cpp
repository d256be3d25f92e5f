#include "solver/momentum.hpp"

#include <cstddef>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/parallel.hpp"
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

struct Stress {
    double mu, two_mu, two_thirds_mu;
};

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

// Inner columns of an output row: ou = dx(txx) + dy(txy) - dx(uu) - dy(uv), and
// ov = dx(txy) + dy(tyy) - dx(uv) - dy(vv); the rows of the output row j and the stencils.
struct OutRows {
    const double *txx, *txy, *uu, *uv;  // row j
    YRows sxy, syy, suv, svv;           // stencil rows
};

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

#ifdef KB_CLONES
#define KB_ROWS_512 1

// The same inner columns with 512-bit vectors written out. A row's x-difference reads its
// shifted neighbours out of three aligned loads (valignq) instead of four unaligned ones,
// each of which would straddle two cache lines; the arithmetic is the scalar expression's,
// operation for operation, so the bits are the same. Columns a..b-1 go as whole aligned
// blocks of eight, the ragged ends through the loops above. The row caches are 64-byte
// aligned; the output rows need not be.
#define KB_512 __attribute__((target("avx512f")))

// -v as the scalar code negates: the sign bit flipped (0 - v would turn -0 into +0).
KB_512 [[gnu::always_inline]] inline __m512d neg512(__m512d v) {
    return _mm512_castsi512_pd(_mm512_xor_epi64(_mm512_castpd_si512(v),
                                                _mm512_set1_epi64(static_cast<long long>(1ULL << 63))));
}

template <int O>
KB_512 [[gnu::always_inline]] inline __m512d dx512(const double* r, int i, __m512d h) {
    const __m512i a = _mm512_castpd_si512(_mm512_load_pd(r + i - 8));
    const __m512i b = _mm512_castpd_si512(_mm512_load_pd(r + i));
    const __m512i c = _mm512_castpd_si512(_mm512_load_pd(r + i + 8));
    const __m512d m1 = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, b, a, 7));
    const __m512d p1 = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, c, b, 1));
    if constexpr (O == 2) {
        return _mm512_div_pd(_mm512_sub_pd(p1, m1), h);
    } else {
        const __m512d m2 = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, b, a, 6));
        const __m512d p2 = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, c, b, 2));
        const __m512d eight = _mm512_set1_pd(8.0);
        const __m512d neg_p2 = neg512(p2);
        __m512d t = _mm512_add_pd(neg_p2, _mm512_mul_pd(eight, p1));
        t = _mm512_sub_pd(t, _mm512_mul_pd(eight, m1));
        t = _mm512_add_pd(t, m2);
        return _mm512_div_pd(t, h);
    }
}

template <YKind K>
KB_512 [[gnu::always_inline]] inline __m512d dy512(const YRows& q, int i, __m512d h) {
#define ld(m) _mm512_load_pd(q.r[m] + i)
#define mul(k, v) _mm512_mul_pd(_mm512_set1_pd(k), v)
    if constexpr (K == YKind::C2) {
        return _mm512_div_pd(_mm512_sub_pd(ld(1), ld(0)), h);
    } else if constexpr (K == YKind::C4) {
        __m512d t = _mm512_add_pd(neg512(ld(3)), mul(8.0, ld(2)));
        t = _mm512_sub_pd(t, mul(8.0, ld(1)));
        return _mm512_div_pd(_mm512_add_pd(t, ld(0)), h);
    } else if constexpr (K == YKind::Lo) {
        __m512d t = _mm512_sub_pd(mul(-3.0, ld(0)), mul(10.0, ld(1)));
        t = _mm512_add_pd(t, mul(18.0, ld(2)));
        t = _mm512_sub_pd(t, mul(6.0, ld(3)));
        return _mm512_div_pd(_mm512_add_pd(t, ld(4)), h);
    } else if constexpr (K == YKind::Hi) {
        __m512d t = _mm512_add_pd(mul(3.0, ld(0)), mul(10.0, ld(1)));
        t = _mm512_sub_pd(t, mul(18.0, ld(2)));
        t = _mm512_add_pd(t, mul(6.0, ld(3)));
        return _mm512_div_pd(_mm512_sub_pd(t, ld(4)), h);
    } else {
        return _mm512_setzero_pd();
    }
#undef ld
#undef mul
}

template <int XO, YKind YO>
KB_512 void stress_blocks(const Stress& s, const double* __restrict U, const double* __restrict V,
                          YRows u, YRows v, double hx, double hy, double* __restrict txx,
                          double* __restrict txy, double* __restrict tyy, int a, int b) {
    const __m512d vhx = _mm512_set1_pd(hx), vhy = _mm512_set1_pd(hy);
    const __m512d mu = _mm512_set1_pd(s.mu), two_mu = _mm512_set1_pd(s.two_mu),
                  ttm = _mm512_set1_pd(s.two_thirds_mu);
    for (int i = a; i < b; i += 8) {
        const __m512d ux = dx512<XO>(U, i, vhx), vy = dy512<YO>(v, i, vhy);
        const __m512d sum = _mm512_add_pd(ux, vy);
        _mm512_store_pd(txx + i, _mm512_sub_pd(_mm512_mul_pd(two_mu, ux), _mm512_mul_pd(ttm, sum)));
        _mm512_store_pd(tyy + i, _mm512_sub_pd(_mm512_mul_pd(two_mu, vy), _mm512_mul_pd(ttm, sum)));
    }
    for (int i = a; i < b; i += 8) {
        const __m512d uy = dy512<YO>(u, i, vhy), vx = dx512<XO>(V, i, vhx);
        _mm512_store_pd(txy + i, _mm512_mul_pd(mu, _mm512_add_pd(uy, vx)));
    }
}

template <int XO, YKind YO>
KB_512 void out_blocks(const OutRows& q, double hx, double hy, double* __restrict ou,
                       double* __restrict ov, int a, int b) {
    const __m512d vhx = _mm512_set1_pd(hx), vhy = _mm512_set1_pd(hy);
    for (int i = a; i < b; i += 8) {
        const __m512d x = _mm512_add_pd(dx512<XO>(q.txx, i, vhx), dy512<YO>(q.sxy, i, vhy));
        const __m512d o = _mm512_sub_pd(_mm512_sub_pd(x, dx512<XO>(q.uu, i, vhx)),
                                        dy512<YO>(q.suv, i, vhy));
        _mm512_storeu_pd(ou + i, o);
    }
    for (int i = a; i < b; i += 8) {
        const __m512d y = _mm512_add_pd(dx512<XO>(q.txy, i, vhx), dy512<YO>(q.syy, i, vhy));
        const __m512d o = _mm512_sub_pd(_mm512_sub_pd(y, dx512<XO>(q.uv, i, vhx)),
                                        dy512<YO>(q.svv, i, vhy));
        _mm512_storeu_pd(ov + i, o);
    }
}

bool rows_512() {
    static const bool ok = __builtin_cpu_supports("avx512f");
    return ok;
}

// Columns a..b-1: the aligned blocks inside them by the vectors above, the rest by `ragged`.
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
#endif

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
        bool fresh;
        const int s = flow.slot_for(j, fresh);
        if (fresh) {
            flow_row(row_of(rho, j), row_of(ru, j), row_of(rv, j), flow.array(s, kU),
                     flow.array(s, kV), flow.array(s, kUU), flow.array(s, kUV),
                     flow.array(s, kVV), c.nx);
            if (halo()) {
                for (int a = kU; a <= kVV; ++a) wrap_ends(flow.array(s, a));
            }
        }
        return s;
    }

    // Inner columns a..b-1 of a stress or output row, in aligned vector blocks where the
    // machine has them.
    void stress_inner_columns(YKind yk, const double* U, const double* V, const YRows& u,
                              const YRows& v, double hy, double* txx, double* txy, double* tyy,
                              int a, int b) {
        auto ragged = [&](int a0, int b0) {
            stress_columns(x.order, yk, s, U, V, u, v, x.h, hy, txx, txy, tyy, a0, b0);
        };
#ifdef KB_ROWS_512
        by_blocks(a, b, [&](int a0, int b0) {
            with_orders(x.order, yk, [&](auto xo, auto yo) {
                stress_blocks<decltype(xo)::value, decltype(yo)::value>(s, U, V, u, v, x.h, hy, txx,
                                                                       txy, tyy, a0, b0);
            });
        }, ragged);
#else
        ragged(a, b);
#endif
    }

    void out_inner_columns(YKind yk, const OutRows& q, double hy, double* ou, double* ov, int a,
                           int b) {
        auto ragged = [&](int a0, int b0) {
            out_columns(x.order, yk, q, x.h, hy, ou, ov, a0, b0);
        };
#ifdef KB_ROWS_512
        by_blocks(a, b, [&](int a0, int b0) {
            with_orders(x.order, yk, [&](auto xo, auto yo) {
                out_blocks<decltype(xo)::value, decltype(yo)::value>(q, x.h, hy, ou, ov, a0, b0);
            });
        }, ragged);
#else
        ragged(a, b);
#endif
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
        const int nx = c.nx;
        const int e = x.order == 4 ? 2 : 1;  // columns at each end that leave the inner loop
        if (halo()) {
            stress_inner_columns(ys.kind, U, V, u, v, ys.h, txx, txy, tyy, 0, nx);
            wrap_ends(txx);
            wrap_ends(txy);
            wrap_ends(tyy);
        } else if (x.order != 0 && nx > 2 * e) {
            stress_inner_columns(ys.kind, U, V, u, v, ys.h, txx, txy, tyy, e, nx - e);
            stress_general(ys, U, V, u, v, txx, txy, tyy, 0, e);
            stress_general(ys, U, V, u, v, txx, txy, tyy, nx - e, nx);
        } else {
            stress_general(ys, U, V, u, v, txx, txy, tyy, 0, nx);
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
        const int nx = c.nx;
        const int e = x.order == 4 ? 2 : 1;
        if (halo()) {
            out_inner_columns(ys.kind, q, ys.h, ou, ov, 0, nx);
        } else if (x.order != 0 && nx > 2 * e) {
            out_inner_columns(ys.kind, q, ys.h, ou, ov, e, nx - e);
            out_general(ys, q, ou, ov, 0, e);
            out_general(ys, q, ou, ov, nx - e, nx);
        } else {
            out_general(ys, q, ou, ov, 0, nx);
        }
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

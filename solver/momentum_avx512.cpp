// The momentum sweep's inner columns with 512-bit vectors written out (the plain loops are in
// momentum.cpp). A row's x-difference reads its shifted neighbours out of three aligned loads
// (valignq) instead of four unaligned ones, each of which would straddle two cache lines;
// the arithmetic is the stencil table's, operation for operation, so the bits are the same.
// The row caches are 64-byte aligned; the output rows need not be.
#include "solver/momentum_rows.hpp"

#include "core/parallel.hpp"
#include "solver/stencil_table.hpp"

#if defined(KB_CLONES) && defined(__x86_64__)
#include <immintrin.h>

namespace kb::momentum_rows {
namespace {

// Only functions carrying this attribute are compiled for AVX-512F, so they may run only once
// `rows_512()` has returned true; `by_blocks` in momentum.cpp makes that test before it calls the
// entry points below.
#define KB_512 __attribute__((target("avx512f")))

// -v as the scalar code negates: the sign bit flipped (0 - v would turn -0 into +0).
KB_512 [[gnu::always_inline]] inline __m512d neg512(__m512d v) {
    // The flip goes through integer vectors because the floating-point xor on 512 bits needs
    // AVX-512DQ, which the target does not enable.
    return _mm512_castsi512_pd(_mm512_xor_epi64(
        _mm512_castpd_si512(v), _mm512_set1_epi64(static_cast<long long>(1ULL << 63))));
}

// The table's sum over v[0..n-1] with 512-bit operations, the terms formed and added or
// subtracted as stencil::weighted_sum forms them for doubles.
template <const stencil::Weights& S, int K = 0>
KB_512 [[gnu::always_inline]] inline __m512d fold512(const __m512d* v, __m512d s) {
    // Recursion over K unrolls the sum at compile time: `v[K]` is paired with `S.w[K]`, and the
    // running sum comes back once K reaches `S.n`.
    if constexpr (K == S.n) {
        return s;
    } else {
        constexpr double c = S.w[K], m = c < 0 ? -c : c;
        __m512d t = v[K];
        // The first term replaces the incoming `s` rather than being added to it, so the zero the
        // callers pass never enters the sum and a leading -0 survives.
        if constexpr (K == 0) {
            if constexpr (c == -1.0)
                t = neg512(t);
            else if constexpr (c != 1.0)
                t = _mm512_mul_pd(_mm512_set1_pd(c), t);
            return fold512<S, K + 1>(v, t);
        } else {
            // The weight's size multiplies and its sign picks the operation: a weight of -3 at K =
            // 1 gives s - 3 * v[1].
            if constexpr (m != 1.0) t = _mm512_mul_pd(_mm512_set1_pd(m), t);
            return fold512<S, K + 1>(v, c < 0 ? _mm512_sub_pd(s, t) : _mm512_add_pd(s, t));
        }
    }
}

template <int O>
KB_512 [[gnu::always_inline]] inline __m512d dx512(const double* r, int i, __m512d h) {
    using namespace stencil;
    const __m512i a = _mm512_castpd_si512(_mm512_load_pd(r + i - 8));
    const __m512i b = _mm512_castpd_si512(_mm512_load_pd(r + i));
    const __m512i c = _mm512_castpd_si512(_mm512_load_pd(r + i + 8));
    // For i = 8 this joins lane 7 of `a` to lanes 0..6 of `b`, giving r[7..14]; `p1` likewise
    // becomes r[9..16].
    const __m512d m1 = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, b, a, 7));
    const __m512d p1 = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, c, b, 1));
    if constexpr (O == 2) {
        const __m512d v[2] = {p1, m1};
        return _mm512_div_pd(fold512<kCentral2>(v, _mm512_setzero_pd()), h);
    } else {
        const __m512d m2 = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, b, a, 6));
        const __m512d p2 = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, c, b, 2));
        // The order matters: each entry meets the weight of the same index in the table.
        const __m512d v[4] = {p2, p1, m1, m2};
        return _mm512_div_pd(fold512<kCentral4>(v, _mm512_setzero_pd()), h);
    }
}

template <rows::YKind K>
KB_512 [[gnu::always_inline]] inline __m512d dy512(const YRows& q, int i, __m512d h) {
    // No row pointer is read for this kind.
    if constexpr (K == YKind::Zero) {
        return _mm512_setzero_pd();
    } else {
        constexpr const stencil::Weights& S = rows::y_weights<K>();
        __m512d v[S.n];
        for (int k = 0; k < S.n; ++k) v[k] = _mm512_load_pd(q.r[rows::y_row<K>(k)] + i);
        const __m512d s = fold512<S>(v, _mm512_setzero_pd());
        return _mm512_div_pd(s, h);
    }
}

template <int XO, YKind YO>
KB_512 void stress_blocks(const Stress& s, const double* __restrict U, const double* __restrict V,
                          YRows u, YRows v, double hx, double hy, double* __restrict txx,
                          double* __restrict txy, double* __restrict tyy, int a, int b) {
    const __m512d vhx = _mm512_set1_pd(hx), vhy = _mm512_set1_pd(hy);
    const __m512d mu = _mm512_set1_pd(s.mu), two_mu = _mm512_set1_pd(s.two_mu),
                  ttm = _mm512_set1_pd(s.two_thirds_mu);
    // With a = 8 and b = 24 the steps cover columns 8..15 and 16..23; a `b` off a multiple of 8
    // would make the last store run past it.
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
        // Subtracted one after the other, as the plain loop does; grouping the two flux terms
        // first could round differently.
        const __m512d o = _mm512_sub_pd(_mm512_sub_pd(x, dx512<XO>(q.uu, i, vhx)),
                                        dy512<YO>(q.suv, i, vhy));
        // Unaligned because output row j starts at j * nx: with nx = 100, row 1 starts at element
        // 100, which is no multiple of 8.
        _mm512_storeu_pd(ou + i, o);
    }
    for (int i = a; i < b; i += 8) {
        const __m512d y = _mm512_add_pd(dx512<XO>(q.txy, i, vhx), dy512<YO>(q.syy, i, vhy));
        const __m512d o = _mm512_sub_pd(_mm512_sub_pd(y, dx512<XO>(q.uv, i, vhx)),
                                        dy512<YO>(q.svv, i, vhy));
        _mm512_storeu_pd(ov + i, o);
    }
}

}  // namespace

bool rows_512() {
    // The processor is asked once, on the first call; the static's initialisation is thread-safe,
    // as the sweep's threads may arrive together.
    static const bool ok = __builtin_cpu_supports("avx512f");
    return ok;
}

void stress_blocks_512(int xo, YKind yk, const Stress& s, const double* U, const double* V,
                       YRows u, YRows v, double hx, double hy, double* txx, double* txy,
                       double* tyy, int a, int b) {
    // `with_orders` turns the run-time order and kind into template arguments. The lambda itself
    // lacks the AVX-512 target, so it can call `stress_blocks` but not the always-inlined helpers.
    rows::with_orders(xo, yk, [&](auto x, auto y) {
        stress_blocks<decltype(x)::value, decltype(y)::value>(s, U, V, u, v, hx, hy, txx, txy,
                                                             tyy, a, b);
    });
}

void out_blocks_512(int xo, YKind yk, const OutRows& q, double hx, double hy, double* ou,
                    double* ov, int a, int b) {
    rows::with_orders(xo, yk, [&](auto x, auto y) {
        out_blocks<decltype(x)::value, decltype(y)::value>(q, hx, hy, ou, ov, a, b);
    });
}

}  // namespace kb::momentum_rows

#else

namespace kb::momentum_rows {

// False sends every column through the plain loops, so the empty bodies below only satisfy the
// linker.
bool rows_512() { return false; }
void stress_blocks_512(int, YKind, const Stress&, const double*, const double*, YRows, YRows,
                       double, double, double*, double*, double*, int, int) {}
void out_blocks_512(int, YKind, const OutRows&, double, double, double*, double*, int, int) {}

}  // namespace kb::momentum_rows

#endif

// First-derivative stencils, written once: the weights of the values each reads, in the
// order their terms are added (the sum is then divided by h: 2 dx for the second-order
// stencil, 12 dx for the fourth-order ones). Every loop that differentiates evaluates them
// through `weighted_sum`, which forms each term and adds or subtracts it exactly as the
// written-out expression would (a weight of 1 is the value, -1 its negation), so every form
// of a stencil gives the same bits.
#pragma once

#include <utility>

namespace kb::stencil {

struct Weights {
    int n;
    double w[5];
};

// (r[i+1], r[i-1])
inline constexpr Weights kCentral2{2, {1, -1}};
// (r[i+2], r[i+1], r[i-1], r[i-2])
inline constexpr Weights kCentral4{4, {-1, 8, -8, 1}};
// One-sided, at the second cell from a bounded end: (r[0] .. r[4]) for cell 1, and
// (r[n-1] .. r[n-5]) for cell n-2.
inline constexpr Weights kOneSidedLow{5, {-3, -10, 18, -6, 1}};
inline constexpr Weights kOneSidedHigh{5, {3, 10, -18, 6, -1}};

// The arithmetic on doubles; a wide copy of a loop passes its own.
struct ScalarOps {
    [[gnu::always_inline]] static double neg(double v) { return -v; }
    [[gnu::always_inline]] static double mul(double c, double v) { return c * v; }
    [[gnu::always_inline]] static double add(double a, double b) { return a + b; }
    [[gnu::always_inline]] static double sub(double a, double b) { return a - b; }
};

namespace detail {
// |weight K| times the value, as written: the value itself for 1. (The weight is named by
// its table and place: not every compiler takes a double as a template argument.)
template <const Weights& S, int K, class Ops, class V>
[[gnu::always_inline]] inline V magnitude(V v) {
    constexpr double C = S.w[K];
    if constexpr (C == 1.0 || C == -1.0)
        return v;
    else
        return Ops::mul(C < 0 ? -C : C, v);
}
template <const Weights& S, class Ops, class At, int... K>
[[gnu::always_inline]] inline auto sum(At& at, std::integer_sequence<int, K...>) {
    constexpr double first = S.w[0];
    auto s = [&]() __attribute__((always_inline)) {
        if constexpr (first == 1.0)
            return at(0);
        else if constexpr (first == -1.0)
            return Ops::neg(at(0));
        else
            return Ops::mul(first, at(0));
    }();
    auto next = [&](auto k) __attribute__((always_inline)) {
        constexpr double c = S.w[decltype(k)::value];
        const auto m = magnitude<S, decltype(k)::value, Ops>(at(decltype(k)::value));
        s = c < 0 ? Ops::sub(s, m) : Ops::add(s, m);
    };
    (next(std::integral_constant<int, K + 1>{}), ...);
    return s;
}
}  // namespace detail

// The stencil's sum over at(0) .. at(n - 1), the values in the table's order.
template <const Weights& S, class Ops = ScalarOps, class At>
[[gnu::always_inline]] inline auto weighted_sum(At&& at) {
    return detail::sum<S, Ops>(at, std::make_integer_sequence<int, S.n - 1>{});
}

}  // namespace kb::stencil

// The five-point operator (-Laplacian, positive), written once per kind of level: the terms
// a cell's neighbours contribute, and the three forms the loops take of them (the product,
// the residual, the relaxed value). The forms fix the order of every addition, so a block of
// cells and a single cell, in float or double, give the same bits wherever they are used.
#pragma once

#include <tuple>

#include "solver/mg/level.hpp"
#include "solver/mg/wide.hpp"

namespace kb::mg {

// The finest level: every face couples by kx (east, west) or ky (north, south); a face to a
// cell outside the equation reads that cell's value, which stays 0.
template <class K, class V>
[[gnu::always_inline]] inline auto uniform_terms(K kx, K ky, V e, V w, V n, V s) {
    return std::tuple<V, V>{kx * (e + w), ky * (n + s)};
}

// The coarser levels: a coupling for each face.
template <class Ke, class Kw, class Kn, class Ks, class V>
[[gnu::always_inline]] inline auto coupled_terms(Ke ce, Kw cw, Kn cn, Ks cs, V e, V w, V n,
                                                 V s) {
    return std::tuple<V, V, V, V>{ce * e, cw * w, cn * n, cs * s};
}

// The neighbours' terms added in order.
template <class Terms>
[[gnu::always_inline]] inline auto neighbours(const Terms& t) {
    return std::apply([](auto first, auto... rest) { return (first + ... + rest); }, t);
}
// (A x) at a cell of diagonal d.
template <class D, class V, class Terms>
[[gnu::always_inline]] inline V product(D d, V x, const Terms& t) {
    return d * x - neighbours(t);
}
// b - A x at a cell.
template <class B, class D, class V, class Terms>
[[gnu::always_inline]] inline V residual(B b, D d, V x, const Terms& t) {
    return b - product(d, x, t);
}
// The value that zeroes the cell's residual with its neighbours held: (b + terms) / d.
template <class I, class B, class Terms>
[[gnu::always_inline]] inline B relaxed(I invd, B b, const Terms& t) {
    return invd * std::apply([&](auto... term) { return (b + ... + term); }, t);
}

// A row's blocks with their four neighbours, in order (pointer at the row's first cell, s
// the padded stride): east and west are shuffled from the blocks either side, as loads one
// cell off would straddle cache lines. Every load of a block is made before the caller
// stores into it, so a sweep may update the row in place.
template <class V, class T>
struct RowBlocks {
    static constexpr int kWidth = sizeof(V) / sizeof(T);
    const T* x;
    idx s;
    V before = {}, c = {}, next = {};
    [[gnu::always_inline]] RowBlocks(const T* row, idx stride, int n) : x(row), s(stride) {
        before[kWidth - 1] = x[-1];
        c = n >= kWidth ? load(x) : V{};
    }
    // The block at i; then `advance` to the next.
    [[gnu::always_inline]] void at(int i) { next = load(x + i + kWidth); }
    [[gnu::always_inline]] void advance() {
        before = c;
        c = next;
    }
    [[gnu::always_inline]] V centre() const { return c; }
    [[gnu::always_inline]] V east() const { return shift_out(c, next); }
    [[gnu::always_inline]] V west() const { return shift_in(before, c); }
    [[gnu::always_inline]] V north(int i) const { return load(x + i + s); }
    [[gnu::always_inline]] V south(int i) const { return load(x + i - s); }
};

// The west couplings of a coarser level's blocks: the east couplings shifted in by one, the
// block before's from its arrays or the interior constant.
struct WestCouplings {
    vf before = {};
    [[gnu::always_inline]] explicit WestCouplings(const float* ce) { before[kLanes - 1] = ce[-1]; }
    [[gnu::always_inline]] vf of(vf east) const { return shift_in(before, east); }
    [[gnu::always_inline]] void passed(vf east) { before = east; }
};

}  // namespace kb::mg

// Wide loops of the pressure solve, written with the compiler's vector types: sixteen floats
// (one cache line) or eight doubles at a time. The helpers pass such vectors by value; they
// are inlined and never cross a library boundary (the build silences the compiler's note on
// their ABI).
#pragma once

#include <cstring>
#include <type_traits>

#include "solver/mg/level.hpp"

namespace kb::mg {

using vf = float __attribute__((vector_size(64)));
using vi = int __attribute__((vector_size(64)));
using vd = double __attribute__((vector_size(64)));
using vf8 = float __attribute__((vector_size(32)));

// A wide load from any address.
template <class V, class T>
inline V load_as(const T* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline vf load(const float* p) { return load_as<vf>(p); }
inline vi load(const int* p) { return load_as<vi>(p); }
inline vd load(const double* p) { return load_as<vd>(p); }
inline void store(float* p, vf v) { std::memcpy(p, &v, sizeof v); }
inline vf8 load8(const float* p) { return load_as<vf8>(p); }
inline void store8(float* p, vf8 v) { std::memcpy(p, &v, sizeof v); }

// The block one cell west of c, from c and the block before it: a load from x + i - 1 would
// straddle the store just made and wait for it.
inline vf shift_in(vf before, vf c) {
    return __builtin_shufflevector(before, c, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                   28, 29, 30);
}
// The block one cell east, from c and the block after it (a load from x + i + 1 would
// straddle two cache lines; this saves about a tenth of the solve).
inline vf shift_out(vf c, vf next) {
    return __builtin_shufflevector(c, next, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
}
// The same for eight doubles.
inline vd shift_in(vd before, vd c) {
    return __builtin_shufflevector(before, c, 7, 8, 9, 10, 11, 12, 13, 14);
}
inline vd shift_out(vd c, vd next) { return __builtin_shufflevector(c, next, 1, 2, 3, 4, 5, 6, 7, 8); }

// Lanes of the colour whose first cell has parity i0 (a block starts on an even cell).
inline vi colour_lanes(int i0) {
    const vi lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return (lane & 1) == i0;
}

// Sum of cell(i) along a row of n, kept in eight fixed lanes and added in a fixed order at
// the end: the loops vectorise, and a row's sum has the same bits wherever it runs.
inline double lanes_total(const double (&a)[8]) {
    return ((a[0] + a[1]) + (a[2] + a[3])) + ((a[4] + a[5]) + (a[6] + a[7]));
}
template <class Cell>
[[gnu::always_inline]] inline double lane_sum(int n, Cell&& cell) {
    double a[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int l = 0; l < 8; ++l) a[l] += cell(i + l);
    for (; i < n; ++i) a[i & 7] += cell(i);
    return lanes_total(a);
}

// Stores of eight doubles or one, into doubles or (rounded) floats, and loads of the same
// width: the finest level's loops run one body over blocks and over the tail's cells.
inline void put(double* p, vd v) { std::memcpy(p, &v, sizeof v); }
inline void put(double* p, double v) { *p = v; }
inline void put(float* p, vd v) {
    const vf8 f = __builtin_convertvector(v, vf8);
    std::memcpy(p, &f, sizeof f);
}
inline void put(float* p, double v) { *p = static_cast<float>(v); }
template <class W>
inline W get(const double* p) {
    if constexpr (std::is_same_v<W, double>)
        return *p;
    else
        return load(p);
}

}  // namespace kb::mg

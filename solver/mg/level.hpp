// A level's padded layout: where cell (i, j) sits, the wrapped copies in the pad, and the
// row loops the solve runs over a level.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/parallel.hpp"
#include "solver/multigrid.hpp"

namespace kb::mg {

using idx = std::ptrdiff_t;

// Rows start a cache line apart, each's first cell on a line boundary (the arrays start on
// one), so a wide loop's stores never straddle two lines: a row's pad cell to the west is
// the last of the line before, and the stride is the row with its pads rounded up to whole
// lines (of floats; the same count of doubles is two lines).
constexpr int kLineFloats = 16;
constexpr int kRowStart = kLineFloats;
// The wide loops take a line at a time: sixteen floats, or eight doubles.
constexpr int kLanes = kLineFloats;
constexpr int kLanesD = kLanes / 2;

// Elements of a level's padded arrays: the rows -1..ny and the lead-in before the first.
inline std::size_t level_size(const MgLevel& L) {
    return static_cast<std::size_t>(L.ny + 2) * static_cast<std::size_t>(L.stride) + kRowStart;
}

// Padded index of cell (i, j), -1 <= i <= nx, -1 <= j <= ny.
inline idx pad(const MgLevel& L, int i, int j) {
    return static_cast<idx>(i + kRowStart) + static_cast<idx>(j + 1) * L.stride;
}

// Blocks of sixteen cells a row's wide loops take whole.
inline int blocks(int nx) { return nx / kLanes; }
// Row j's marks, one per block, in a level's per-block array (`inner`, `whole`).
inline const unsigned char* row_marks(const std::vector<unsigned char>& marks, int j, int nx) {
    return marks.data() + static_cast<std::size_t>(j) * blocks(nx);
}

// The solve's loops over the rows of an nx x ny level: light ones (see light_work).
template <class Fn>
void solve_rows(int nx, int ny, Fn&& fn) {
    parallel_for(0, ny, light_work(static_cast<std::size_t>(nx) * ny), fn);
}
template <class First, class Second>
void solve_rows_two_phase(int nx, int ny, First&& first, Second&& second) {
    parallel_blocks_two_phase(ny, light_work(static_cast<std::size_t>(nx) * ny), first, second);
}

// Wrapped copies of the edge cells into the pad, where a direction is periodic.
// A direction one cell across has no neighbour but the cell itself, and no face: its pad
// stays 0, as the finest level's loops read every pad as a neighbour.
inline bool pads_wrap(bool wrap, int n) { return wrap && n > 1; }

// Row j's edge cells into its pads across a periodic x.
template <class T>
void wrap_row_x(const MgLevel& L, T* v, int j) {
    v[pad(L, -1, j)] = v[pad(L, L.nx - 1, j)];
    v[pad(L, L.nx, j)] = v[pad(L, 0, j)];
}

// Row `from`, with its pads (the corners), into the pad row `to` across a periodic y.
template <class T>
void wrap_row_y(const MgLevel& L, T* v, int from, int to) {
    std::copy_n(v + pad(L, -1, from), L.nx + 2, v + pad(L, -1, to));
}

template <class T>
void halo(const MgLevel& L, T* v, bool wrap_x, bool wrap_y) {
    wrap_x = pads_wrap(wrap_x, L.nx);
    wrap_y = pads_wrap(wrap_y, L.ny);
    if (wrap_x)
        for (int j = 0; j < L.ny; ++j) wrap_row_x(L, v, j);
    if (wrap_y) {  // with the corners, for the diagonal reads of the prolongation
        wrap_row_y(L, v, L.ny - 1, -1);
        wrap_row_y(L, v, 0, L.ny);
    }
}

}  // namespace kb::mg

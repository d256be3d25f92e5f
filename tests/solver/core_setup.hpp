// Small cases and fields for the solver-core tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/parallel.hpp"
#include "solver/operators.hpp"

namespace kbtest {

// A case of nx x ny cells with the given spacings (lx, ly follow from them).
inline kb::Case small_case(int nx, int ny, double dx = 1.0, double dy = 1.0) {
    kb::Case c;
    c.nx = nx;
    c.ny = ny;
    c.dx = dx;
    c.dy = dy;
    c.lx = dx * (nx - 1);
    c.ly = dy * (ny - 1);
    return c;
}

inline kb::Fields allocated(const kb::Case& c) {
    kb::Fields f;
    EXPECT_TRUE(kb::allocate_fields(f, c.nx, c.ny, 0, 0));
    return f;
}

inline std::size_t at(int nx, int i, int j) { return static_cast<std::size_t>(j) * nx + i; }
inline std::size_t at(const kb::Case& c, int i, int j) { return at(c.nx, i, j); }

// Field with q(i, j) = fn(i, j).
template <class Fn>
std::vector<double> field(int nx, int ny, Fn fn) {
    std::vector<double> q(static_cast<std::size_t>(nx) * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) q[at(nx, i, j)] = fn(i, j);
    return q;
}

// The cases a row sweep must match the whole-field operators on, bit for bit: every size
// class of the stencils (too short, second-order fallback, one-sided rows), both operator
// sets, every edge code, and a grid large enough to be shared by 2 and 3 threads.
// fn(nx, ny, opset, periodic) runs under a trace naming the case, with the thread count set.
template <class Fn>
void for_each_sweep_case(Fn&& fn) {
    const int sizes[][2] = {{1, 1}, {2, 7}, {3, 3}, {4, 6}, {5, 5}, {6, 4}, {7, 9},
                            {13, 11}, {37, 2}, {150, 123}};
    for (const auto& [nx, ny] : sizes)
        for (int opset : {1, 2})
            for (int periodic : {0, 1, 2, 3, 7})
                for (int threads : {1, 2, 3}) {
                    if (threads > 1 && nx * ny < 16384) continue;
                    SCOPED_TRACE(testing::Message() << nx << "x" << ny << " opset " << opset
                                                    << " periodic " << periodic << " threads "
                                                    << threads);
                    kb::set_threads(threads);
                    fn(nx, ny, opset, periodic);
                }
    kb::set_threads(0);
}

// Largest |d(rhou)/dx + d(rhov)/dy| (second order) over the cells at least `margin` from
// every edge; clobbers work1 and work2.
inline double max_divergence(const kb::Case& c, kb::Fields& f, int margin) {
    kb::ddx(f.rhou.data(), f.work1.data(), c.grid(), c.periodic);
    kb::ddy(f.rhov.data(), f.work2.data(), c.grid(), c.periodic);
    double m = 0;
    for (int j = margin; j < c.ny - margin; ++j)
        for (int i = margin; i < c.nx - margin; ++i)
            m = std::max(m, std::fabs(f.work1[at(c, i, j)] + f.work2[at(c, i, j)]));
    return m;
}

}  // namespace kbtest

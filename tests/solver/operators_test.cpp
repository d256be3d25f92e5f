/*
 * Checks the finite-difference derivative operators against values that can be worked out by hand,
 * for second and fourth order, in x and y, with closed and wrapping edges. line_field samples a
 * function of one index into a 2D field, apply runs an operator over it, and along pulls single
 * lines back out, so one set of checks serves both directions. The later tests call the kb
 * functions directly for tiny or empty grids and for the choice of order by opset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "core_setup.hpp"
#include "solver/operators.hpp"

namespace {

using kbtest::at;
using kbtest::field;
using Op = void (*)(const double*, double*, const kb::Grid&, int);

// One operator seen along its own direction: `along` is the index the derivative runs over,
// `across` the other one, so a single check serves x and y.
struct Dir {
    const char* name;
    Op second, fourth;
    bool is_x;
};
const Dir kDirs[] = {{"x", kb::ddx, kb::ddx4, true}, {"y", kb::ddy, kb::ddy4, false}};

struct Line {
    int n_along, n_across;
    double h;
};

// The cross spacing 0.7 differs from every h used here, so dividing by the wrong spacing shows: a
// ramp rising 1.5 per cell would give 2.14 instead of 3.
kb::Grid grid_for(const Dir& d, const Line& l) {
    return d.is_x ? kb::Grid{l.n_along, l.n_across, l.h, 0.7}
                  : kb::Grid{l.n_across, l.n_along, 0.7, l.h};
}

// q = fn(along position) plus a term in the other direction that the operator must ignore.
std::vector<double> line_field(const Dir& d, const Line& l, const std::function<double(double)>& fn) {
    const kb::Grid g = grid_for(d, l);
    return field(g.nx, g.ny, [&](int i, int j) {
        const int s = d.is_x ? i : j, t = d.is_x ? j : i;
        // The cross term is constant along a line and cancels in a correct difference; between t =
        // 1 and t = 2 it grows by 21, so a mixed-up index or stride stands out.
        return fn(s * l.h) + 7.0 * t * t;
    });
}

// Derivative values along the line at cross index t.
std::vector<double> along(const Dir& d, const Line& l, const std::vector<double>& out, int t) {
    const kb::Grid g = grid_for(d, l);
    std::vector<double> r(l.n_along);
    for (int s = 0; s < l.n_along; ++s)
        r[s] = out[d.is_x ? at(g.nx, s, t) : at(g.nx, t, s)];
    return r;
}

std::vector<double> apply(Op op, const Dir& d, const Line& l, const std::vector<double>& q,
                          int periodic) {
    // The prefill makes a cell that the operator leaves unwritten fail, which matters most at
    // edges expected to be exactly 0.
    std::vector<double> out(q.size(), -999.0);
    op(q.data(), out.data(), grid_for(d, l), periodic);
    return out;
}

struct WrapCase {
    int periodic;
    bool x_wraps, y_wraps;
};
// Codes outside 0..3 make both directions periodic.
const WrapCase kWrapCases[] = {{0, false, false}, {1, true, false}, {2, false, true},
                               {3, true, true},   {4, true, true},   {-1, true, true}};

TEST(DifferenceOperators, LinearFieldInteriorSlopeAndEdgesPerPeriodicCode) {
    const Line l{7, 4, 0.5};
    const double a = 3.0;
    const int n = l.n_along;
    for (const Dir& d : kDirs) {
        const std::vector<double> q = line_field(d, l, [a](double s) { return a * s; });
        for (const WrapCase& w : kWrapCases) {
            SCOPED_TRACE(std::string(d.name) + " periodic " + std::to_string(w.periodic));
            const bool wraps = d.is_x ? w.x_wraps : w.y_wraps;
            const std::vector<double> d2 = apply(d.second, d, l, q, w.periodic);
            const std::vector<double> d4 = apply(d.fourth, d, l, q, w.periodic);
            for (int t = 0; t < l.n_across; ++t) {
                const std::vector<double> r2 = along(d, l, d2, t), r4 = along(d, l, d4, t);
                for (int s = 1; s < n - 1; ++s) EXPECT_NEAR(r2[s], a, 1e-12);
                for (int s = 2; s < n - 2; ++s) EXPECT_NEAR(r4[s], a, 1e-12);
                // The line holds 0, 1.5, ..., 9. Cell 0 takes cell 6 as its left neighbour, so
                // second order gives (1.5 - 9) / (2 * 0.5) = -7.5, which is 3 * (2 - 7) / 2.
                if (wraps) {
                    // The ramp jumps back across the wrap.
                    EXPECT_NEAR(r2[0], a * (2 - n) / 2.0, 1e-12);
                    EXPECT_NEAR(r2[n - 1], -a * (n - 2) / 2.0, 1e-12);
                    // Fourth order weighs the near pair by 8 and the far pair by -1, over 12h: (8
                    // * (1.5 - 9) - (3 - 7.5)) / 6 = -9.25.
                    EXPECT_NEAR(r4[0], a * (12 - 7 * n) / 12.0, 1e-12);
                    // At cell 1 only the far left point wraps: (8 * (3 - 0) - (4.5 - 9)) / 6 =
                    // 4.75.
                    EXPECT_NEAR(r4[1], a * (n + 12) / 12.0, 1e-12);
                    EXPECT_NEAR(r4[n - 2], a * (n + 12) / 12.0, 1e-12);
                    EXPECT_NEAR(r4[n - 1], a * (12 - 7 * n) / 12.0, 1e-12);
                } else {
                    // A closed edge cell gets exactly 0, not a one-sided slope, but the cell next
                    // to it must still show the full slope in fourth order.
                    EXPECT_EQ(r2[0], 0.0);
                    EXPECT_EQ(r2[n - 1], 0.0);
                    EXPECT_EQ(r4[0], 0.0);
                    EXPECT_EQ(r4[n - 1], 0.0);
                    EXPECT_NEAR(r4[1], a, 1e-12);
                    EXPECT_NEAR(r4[n - 2], a, 1e-12);
                }
            }
        }
    }
}

// Only rounding may remain here. The quartic is checked from s = 1 on, where a fallback to second
// order would show: at x = 0.25 that gives 0.3125 / 0.5 = 0.625 against the true 0.6875.
TEST(DifferenceOperators, ExactOnPolynomialsOfTheirOrderIncludingNearEdgeStencils) {
    const Line l{9, 3, 0.25};
    auto quad = [](double x) { return 2.0 * x * x - x + 1.0; };
    auto quad_d = [](double x) { return 4.0 * x - 1.0; };
    auto quart = [](double x) { return x * x * x * x - 2.0 * x * x * x + x; };
    auto quart_d = [](double x) { return 4.0 * x * x * x - 6.0 * x * x + 1.0; };
    for (const Dir& d : kDirs) {
        SCOPED_TRACE(d.name);
        const std::vector<double> d2 = apply(d.second, d, l, line_field(d, l, quad), 0);
        const std::vector<double> d4 = apply(d.fourth, d, l, line_field(d, l, quart), 0);
        for (int t = 0; t < l.n_across; ++t) {
            const std::vector<double> r2 = along(d, l, d2, t), r4 = along(d, l, d4, t);
            for (int s = 1; s < l.n_along - 1; ++s) {
                EXPECT_NEAR(r2[s], quad_d(s * l.h), 1e-12) << "s=" << s;
                EXPECT_NEAR(r4[s], quart_d(s * l.h), 1e-11) << "s=" << s;
            }
        }
    }
}

TEST(DifferenceOperators, PeriodicSineConvergesAtTheirOrder) {
    // Sampled so that the wrap continues the sine: period n cells.
    const int n = 32;
    for (const Dir& d : kDirs) {
        SCOPED_TRACE(d.name);
        const Line l{n, 3, 0.1};
        // The wavelength is n * h, not (n - 1) * h, because cell 0 follows cell n - 1 one spacing
        // later.
        const double k = 2.0 * std::numbers::pi / (n * l.h);
        const std::vector<double> q = line_field(d, l, [k](double s) { return std::sin(k * s); });
        const std::vector<double> d2 = along(d, l, apply(d.second, d, l, q, 3), 1);
        const std::vector<double> d4 = along(d, l, apply(d.fourth, d, l, q, 3), 1);
        for (int s = 0; s < n; ++s) {
            const double c = std::cos(k * s * l.h);
            // Central differences of a sine give the sine's derivative at a reduced wave number.
            EXPECT_NEAR(d2[s], std::sin(k * l.h) / l.h * c, 1e-12);
            EXPECT_NEAR(d4[s], (8.0 * std::sin(k * l.h) - std::sin(2.0 * k * l.h)) / (6.0 * l.h) * c,
                        1e-12);
            // With k * h near 0.196 the fourth-order relative error is about (k * h)^4 / 30 =
            // 5e-5; second order is off by (k * h)^2 / 6 = 6.4e-3 and would miss this bound.
            EXPECT_NEAR(d4[s], k * c, 2e-3 * k);
        }
    }
}

TEST(DifferenceOperators, SmallestGridsTheStencilsAllow) {
    // nx = 3: one interior column for ddx; nx = 5: ddx4 has one interior, two near-edge columns.
    const kb::Grid g3{3, 2, 0.5, 1.0};
    const std::vector<double> q3 = {1.0, 2.0, 5.0, 0.0, 4.0, 4.0};
    std::vector<double> d3(6, -1.0);
    kb::ddx(q3.data(), d3.data(), g3, 0);
    // Row 0 is 1, 2, 5, so its middle slope is (5 - 1) / (2 * 0.5) = 4.
    EXPECT_EQ(d3, (std::vector<double>{0.0, 4.0, 0.0, 0.0, 4.0, 0.0}));

    const kb::Grid g5{5, 1, 1.0, 1.0};
    const std::vector<double> q5 = {0.0, 1.0, 4.0, 9.0, 16.0};  // i squared
    std::vector<double> d5(5, -1.0);
    kb::ddx4(q5.data(), d5.data(), g5, 0);
    EXPECT_EQ(d5[0], 0.0);
    EXPECT_DOUBLE_EQ(d5[1], 2.0);
    EXPECT_DOUBLE_EQ(d5[2], 4.0);
    EXPECT_DOUBLE_EQ(d5[3], 6.0);
    EXPECT_EQ(d5[4], 0.0);
}

TEST(DifferenceOperators, GridsTooSmallForAStencilStayInsideTheirArrays) {
    // Fourth order falls back to second order below five cells, second order gives zero
    // below three; nothing reads or writes outside the arrays (checked under ASan).
    struct Small {
        int nx, ny;
    };
    for (Small s : {Small{1, 1}, Small{2, 2}, Small{4, 4}, Small{1, 6}, Small{6, 1}, Small{3, 4}}) {
        for (int periodic : {0, 3}) {
            SCOPED_TRACE(std::to_string(s.nx) + "x" + std::to_string(s.ny) + " periodic " +
                         std::to_string(periodic));
            const kb::Grid g{s.nx, s.ny, 0.5, 0.25};
            const std::vector<double> q = field(s.nx, s.ny, [](int i, int j) { return i * i + 3.0 * j; });
            // The prefills differ, so equal results cannot come from both operators leaving a cell
            // untouched.
            std::vector<double> d2(q.size(), -1.0), d4(q.size(), -2.0);
            kb::ddx(q.data(), d2.data(), g, periodic);
            kb::ddx4(q.data(), d4.data(), g, periodic);
            if (s.nx < 5) {
                EXPECT_EQ(d4, d2);
            }
            if (s.nx < 3) {
                EXPECT_EQ(d2, std::vector<double>(q.size(), 0.0));
            }
            kb::ddy(q.data(), d2.data(), g, periodic);
            kb::ddy4(q.data(), d4.data(), g, periodic);
            if (s.ny < 5) {
                EXPECT_EQ(d4, d2);
            }
            if (s.ny < 3) {
                EXPECT_EQ(d2, std::vector<double>(q.size(), 0.0));
            }
        }
    }
    // Grids without cells must not touch the null pointers; in the second call ny = 5 suits the
    // stencil and only nx = 0 leaves nothing to do.
    kb::ddx(nullptr, nullptr, kb::Grid{0, 0, 1.0, 1.0}, 0);
    kb::ddy4(nullptr, nullptr, kb::Grid{0, 5, 1.0, 1.0}, 0);
}

TEST(DifferenceOperators, LowSpeedPairFollowsOpset) {
    const kb::Grid g{7, 7, 0.5, 0.5};
    // Cubes tell the orders apart: in the interior, second order gives 6i^2 + 2 at this spacing
    // and fourth order 6i^2.
    const std::vector<double> q = field(7, 7, [](int i, int j) { return std::pow(i, 3) + std::pow(j, 3); });
    std::vector<double> a(q.size()), b(q.size());
    for (int opset : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(opset);
        kb::deriv_x(opset, q.data(), a.data(), g, 0);
        (opset == 2 ? kb::ddx4 : kb::ddx)(q.data(), b.data(), g, 0);
        EXPECT_EQ(a, b);
        kb::deriv_y(opset, q.data(), a.data(), g, 0);
        (opset == 2 ? kb::ddy4 : kb::ddy)(q.data(), b.data(), g, 0);
        EXPECT_EQ(a, b);
    }
}

}  // namespace

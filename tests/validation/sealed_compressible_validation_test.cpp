// Long compressible runs under the sealed treatment against exact references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/isentropic_vortex.hpp"
#include "common/sealed_compressible_case.hpp"

namespace {

using namespace kb::testcase;

constexpr double kDeg = 180.0 / 3.14159265358979323846;

// Weak-shock angle of the theta-beta-M relation, by bisection between the Mach angle and
// the angle of the largest deflection.
double shock_angle(double mach, double theta, double g) {
    auto deflection = [&](double b) {
        const double m2 = mach * mach * std::sin(b) * std::sin(b);
        return std::atan(2.0 / std::tan(b) * (m2 - 1.0) / (mach * mach * (g + std::cos(2 * b)) + 2));
    };
    double lo = std::asin(1.0 / mach), hi = lo;
    for (double b = lo; b < 1.5; b += 1e-4)
        if (deflection(b) > deflection(hi)) hi = b;
    for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (lo + hi);
        (deflection(mid) < theta ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

struct Wedge {
    double beta = 0, pressure_ratio = 0;
    bool positive = true;
};

// Mach `mach` gas (density 1, sound speed 1) from a painted inflow column over a slip floor
// that turns into a 1:3 staircase ramp at x = 0.3; outflow at the top and right.
Wedge run_ramp(int per_unit, int opset, double mach) {
    const double h = 1.0 / per_unit;
    const int nx = static_cast<int>(1.5 * per_unit) + 1, ny = per_unit + 1;
    kb::Case c = sealed_case(nx, ny, h, opset, 0);
    const double p1 = 1.0 / c.gamma;
    c.p0 = p1;
    c.rho1 = 1.0;
    c.u1 = mach;
    kb::Fields f;
    Wedge w;
    if (!kb::allocate_fields(f, nx, ny, 0, 0)) return w;
    const double x0 = 0.3;
    auto floor_at = [&](double x) { return 0.5 * h + std::max(0.0, x - x0) / 3.0; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const std::size_t k = at(f, i, j);
            if (j * h < floor_at(i * h)) f.bc_code[k] = kb::CELL_WALL;
            else if (i == 0) f.bc_code[k] = kb::CELL_INFLOW1;
            set_state(c, f, k, 1.0, mach, 0.0, p1);
        }
    const double t_end = 4.0 * 1.5 / mach;
    const int steps = static_cast<int>(std::ceil(t_end / (0.4 * h / (mach + 1.0))));
    c.dt = t_end / steps;
    start(c, f);
    step(c, f, steps);
    for (std::size_t k = 0; k < f.rho.size(); ++k)
        if (!solid(f, k) && !(f.rho[k] > 0.0 && f.p[k] > 0.0)) w.positive = false;

    // The shock: in each column, the highest crossing of the mean of the two pressures.
    const double beta0 = shock_angle(mach, std::atan(1.0 / 3.0), c.gamma);
    const double mn = mach * std::sin(beta0);
    const double p2 = p1 * (1.0 + 2.0 * c.gamma / (c.gamma + 1.0) * (mn * mn - 1.0));
    const double mid = 0.5 * (p1 + p2);
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0, psum = 0, pn = 0;
    for (int i = 0; i < nx; ++i) {
        const double x = i * h;
        if (x < x0 + 0.3 || x > x0 + 0.9) continue;
        for (int j = ny - 2; j > 0; --j) {
            const double a = f.p[at(f, i, j)], b = f.p[at(f, i, j + 1)];
            if (a >= mid && b < mid) {
                const double y = (j + (a - mid) / (a - b)) * h - floor_at(x0);
                const double dx = x - x0;
                sx += dx, sy += y, sxx += dx * dx, sxy += dx * y, n += 1;
                // between the ramp and the shock, clear of both by 4 cells
                for (int q = 0; q < ny; ++q) {
                    const double yq = q * h;
                    if (yq > floor_at(x) + 4 * h && yq < floor_at(x0) + y - 4 * h) {
                        psum += f.p[at(f, i, q)];
                        pn += 1;
                    }
                }
                break;
            }
        }
    }
    w.beta = std::atan((n * sxy - sx * sy) / (n * sxx - sx * sx));
    w.pressure_ratio = psum / pn / p1;
    std::printf("ramp %d cells per unit, opset %d: beta %.3f deg (exact %.3f), p2/p1 %.4f "
                "(exact %.4f)\n", per_unit, opset, w.beta * kDeg, beta0 * kDeg,
                w.pressure_ratio, p2 / p1);
    return w;
}

// Exact: beta 35.96 deg, p2/p1 3.453. Measured with the slip walls: Lax-Friedrichs WENO
// 38.61 deg and 3.956 at 60 cells per unit, 38.83 deg and 3.965 at 120 (Steger-Warming
// 40.15 deg, 4.082 at 60). The staircase holds gas back in every step's inner corner and
// the shock stands steeper; that error does not shrink with the cells, so the bounds guard
// the measured state, 2.9 deg and 15 % from the exact oblique shock.
TEST(SealedCompressibleValidation, ObliqueShockFromAStaircaseRamp) {
    const double mach = 3.0;
    const double beta0 = shock_angle(mach, std::atan(1.0 / 3.0), 1.4);
    const double mn = mach * std::sin(beta0);
    const double ratio = 1.0 + 2.0 * 1.4 / 2.4 * (mn * mn - 1.0);
    EXPECT_NEAR(beta0 * kDeg, 35.956, 1e-3);
    const Wedge w = run_ramp(120, 4, mach);
    EXPECT_TRUE(w.positive);
    EXPECT_GT(w.beta, beta0);
    EXPECT_LT((w.beta - beta0) * kDeg, 3.2);
    EXPECT_LT(std::abs(w.pressure_ratio / ratio - 1.0), 0.17);
}

// Measured, one period: Lax-Friedrichs WENO L1 5.48e-4 (128) 6.51e-5 (256), order 3.08, core
// 1.86 % above the exact lowest density; Steger-Warming 3.53e-4, 3.53e-5, order 3.32, core
// 1.17 % above.
TEST(SealedCompressibleValidation, IsentropicVortexOnePeriod) {
    for (int opset : {3, 4}) {
        SCOPED_TRACE("opset " + std::to_string(opset));
        const VortexRun coarse = run_vortex(128, opset, 1.0), fine = run_vortex(256, opset, 1.0);
        const double order = std::log2(coarse.l1 / fine.l1);
        std::printf("vortex opset %d: L1 %.4g (128) %.4g (256), order %.2f, core %.5f against "
                    "%.5f\n", opset, coarse.l1, fine.l1, order, fine.core, fine.exact_core);
        EXPECT_LT(std::abs(fine.core / fine.exact_core - 1.0), 0.02);
        EXPECT_GE(order, 1.5);
    }
}

}  // namespace

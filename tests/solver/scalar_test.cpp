/*
 * Checks the scalar transport right-hand side and the temperature and density update on small
 * grids whose answers are known in closed form. A test sets up a Case, allocates Fields from it,
 * overwrites the conserved arrays (density times the quantity), calls scalar_rhs or
 * update_properties, and compares the arrays those calls wrote. Uniform fields isolate the source
 * and the property formulas, a quadratic profile isolates the derivatives, and single odd cells
 * expose the smoothing weights. The last test compares the transport part with a slower reference
 * built from whole-field derivatives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <vector>

#include "core/parallel.hpp"
#include "solver/operators.hpp"
#include "solver/scalar.hpp"
#include "solver/core_setup.hpp"

namespace {

using namespace kb;

// Starts with the smoothing off (filter 0) and weak diffusion; tests override these and add their
// own physics settings afterwards.
Case make_case(int nx, int ny, double dx, double dy) {
    Case c;
    c.nx = nx;
    c.ny = ny;
    c.dx = dx;
    c.dy = dy;
    c.opset = 1;
    c.diff = 0.01;
    c.filter = 0;
    return c;
}

using kbtest::at;

void fill(Field& a, double v) { std::fill(a.begin(), a.end(), v); }

TEST(ScalarRhs, UniformFlowGivesZero) {
    for (int periodic : {0, 1, 2, 3})
        for (int opset : {1, 2})
            {
                SCOPED_TRACE(testing::Message() << "periodic " << periodic << " opset " << opset);
                const kb::ScalarKind kind = kb::ScalarKind::Passive;
                Case c = make_case(9, 8, 0.1, 0.07);
                c.periodic = periodic;
                c.opset = opset;
                Fields f = kbtest::allocated(c);
                fill(f.rho, 1.3);
                fill(f.rhou, 0.4);
                fill(f.rhov, -0.2);
                // With rho 1.3 this makes the transported fraction 0.39 / 1.3 = 0.3 in every cell.
                fill(f.rhoz, 0.39);
                // The nonzero start values are markers: a right-hand side that is skipped or added
                // to keeps its 5, and any write to omega shows as a change from 7.
                fill(f.rhs_rhoz, 5.0);
                fill(f.omega, 7.0);
                scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, kind);
                for (std::size_t k = 0; k < f.size(); ++k) {
                    EXPECT_NEAR(f.rhs_rhoz[k], 0.0, 1e-13);  // one-sided stencils round
                    EXPECT_EQ(f.omega[k], 7.0);  // no source for a passive scalar
                }
            }
}

TEST(ScalarRhs, DiffusionAndConvectionOfAQuadraticProfile) {
    // Central differences are exact on quadratics, so away from the edges
    // rhs = rho*D*(2a + 2e) - rho*u*(2a x + b) - rho*v*(2e y + g).
    const double a = 3.0, b = -1.0, e = -2.0, g = 0.5;
    const double rho = 1.2, u = 0.7, v = -0.4, D = 0.05;
    for (int opset : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "opset " << opset);
        Case c = make_case(12, 11, 0.1, 0.08);
        c.opset = opset;
        c.diff = D;
        Fields f = kbtest::allocated(c);
        fill(f.rho, rho);
        fill(f.rhou, rho * u);
        fill(f.rhov, rho * v);
        for (int j = 0; j < c.ny; ++j)
            for (int i = 0; i < c.nx; ++i) {
                const double x = i * c.dx, y = j * c.dy;
                // The solver carries density times the scalar, so the quadratic is multiplied by
                // rho here; the constant rho divides out again when the gradient is taken.
                f.rhox[at(c, i, j)] = rho * (a * x * x + b * x + e * y * y + g * y);
            }
        scalar_rhs(c, f, f.rhox, f.rhs_rhox, kb::ScalarKind::Passive);
        // Diffusion is a derivative of a derivative, so what an edge stencil does spreads inwards
        // by more than one cell. The three-cell margin keeps the compared cells clear of it.
        for (int j = 3; j < c.ny - 3; ++j)
            for (int i = 3; i < c.nx - 3; ++i) {
                const double x = i * c.dx, y = j * c.dy;
                // At i = j = 3, x = 0.3 and y = 0.24: diffusion gives 0.06 * 2 = 0.12, x
                // convection -0.84 * 0.8 = -0.672 and y convection 0.48 * -0.46 = -0.2208, in
                // total -0.7728.
                const double expect = rho * D * (2 * a + 2 * e) - rho * u * (2 * a * x + b) -
                                      rho * v * (2 * e * y + g);
                EXPECT_NEAR(f.rhs_rhox[at(c, i, j)], expect, 1e-11) << i << "," << j;
            }
    }
}

// The source is proportional to 1 - Z, so Z = 0.3 leaves a factor 0.7 and Z = 1 leaves nothing to
// react. With xi_on set it is also multiplied by xi: 0.7 * 0.4 = 0.28.
TEST(ScalarRhs, ArrheniusSourceOnAUniformMixture) {
    const double rho = 0.8, T = 1500, A = 2e3, Ta = 8000, beta = 0.7;
    struct Row {
        // This A is the row's own coefficient, handed to the case. The expected value uses the
        // outer A, so the row with A = 0 carries its zero in factor instead.
        double Z, A;
        int xi_on;
        double xi, factor;  // expected omega / (A rho T^beta exp(-Ta/T))
    };
    for (Row row : {Row{0.3, A, 0, 0.4, 0.7}, Row{0.3, A, 1, 0.4, 0.7 * 0.4}, Row{1.0, A, 0, 1, 0},
                    Row{0.3, 0.0, 0, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << "Z " << row.Z << " A " << row.A << " xi_on "
                                        << row.xi_on);
        Case c = make_case(8, 8, 0.1, 0.1);
        c.A = row.A;
        c.Ta = Ta;
        c.beta = beta;
        c.xi_on = row.xi_on;
        c.filter = 0.5;  // a uniform source is unchanged by the smoothing
        Fields f = kbtest::allocated(c);
        fill(f.rho, rho);
        fill(f.T, T);
        fill(f.rhoz, rho * row.Z);
        fill(f.rhox, rho * row.xi);
        scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, kb::ScalarKind::Reacting);
        const double expect = row.factor * A * rho * std::pow(T, beta) * std::exp(-Ta / T);
        for (std::size_t k = 0; k < f.size(); ++k) {
            // The tolerance is relative for large sources and falls back to 1e-12 absolute where
            // the expected value is 0.
            EXPECT_NEAR(f.omega[k], expect, 1e-12 * (1 + expect));
            // Nothing varies in space, so the source is all that is expected in the right-hand
            // side.
            EXPECT_NEAR(f.rhs_rhoz[k], expect, 1e-12 * (1 + expect));
        }
    }
}

TEST(ScalarRhs, NoSourceInWallAndObjectCellsThenTwoSmoothingPasses) {
    Case c = make_case(9, 9, 0.1, 0.1);
    // With Ta and beta zero the exponential and the power of T are both 1, so the rate is just A *
    // rho * (1 - Z) = 0.5 whatever the temperature.
    c.A = 1.0;
    c.Ta = 0;
    c.beta = 0;
    Fields f = kbtest::allocated(c);
    fill(f.rho, 1.0);
    fill(f.T, 1000);
    fill(f.rhoz, 0.5);  // omega 0.5 in the fluid
    // The two blocked cells are marked through different code arrays, so both have to be
    // consulted.
    f.bc_code[at(c, 4, 4)] = CELL_WALL;
    f.obj_code[at(c, 2, 6)] = CELL_OBJECT;

    c.filter = 0;
    scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, kb::ScalarKind::Reacting);
    EXPECT_EQ(f.omega[at(c, 4, 4)], 0.0);
    EXPECT_EQ(f.omega[at(c, 2, 6)], 0.0);
    EXPECT_EQ(f.omega[at(c, 6, 2)], 0.5);

    // One full-strength pass fills a hole to 1 - 4/16; two passes to 1 - 36/256.
    f.obj_code[at(c, 2, 6)] = 0;
    // The object cell was cleared first because it lies two cells from (4, 4) in both directions.
    // Two passes of a 3 x 3 stencil reach that far, and its hole would take another 1/256 off the
    // value.
    c.filter = 1;
    scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, kb::ScalarKind::Reacting);
    // The wall cell's own zero keeps the weight 6/16 * 6/16 = 36/256 after two passes, which
    // leaves 0.4296875. Smoothing therefore puts some source into a wall cell.
    EXPECT_DOUBLE_EQ(f.omega[at(c, 4, 4)], 0.5 * (1.0 - 36.0 / 256.0));
    // The right-hand side receives the smoothed source, not the raw one.
    EXPECT_DOUBLE_EQ(f.rhs_rhoz[at(c, 4, 4)], f.omega[at(c, 4, 4)]);
}

TEST(UpdateProperties, PremixedTemperatureAndDensityFromProgress) {
    Case c = make_case(5, 5, 0.1, 0.1);
    c.mode = 1;
    c.Tu = 300;
    c.Tb = 2100;
    c.R = 287;
    Fields f = kbtest::allocated(c);
    fill(f.rho, 1.1);
    fill(f.p, 1e5);
    const double Z[3] = {0.0, 0.5, 1.0};
    // Only three cells get a chosen progress, and only those are compared below.
    for (int i = 0; i < 3; ++i) f.rhoz[i] = 1.1 * Z[i];
    update_properties(c, f);
    for (int i = 0; i < 3; ++i) {
        // Temperature is linear from Tu to Tb: progress 0.5 gives 1200, and the gas law then gives
        // a density of about 0.290.
        const double T = 300 + 1800 * Z[i];
        EXPECT_NEAR(f.T[i], T, 1e-9);
        EXPECT_NEAR(f.rho[i], 1e5 / (287 * T), 1e-12);
        EXPECT_EQ(f.rhoz[i], 1.1 * Z[i]);  // the scalar is not rescaled
    }
    EXPECT_EQ(f.T[0], 300.0);
    EXPECT_EQ(f.T[2], 2100.0);

    // progress overshooting 0..1 keeps the end temperatures
    fill(f.rho, 1.0);
    // Progress is rhoz / rho, and the first call replaced rho with the new density. It has been
    // reset to 1 so that these numbers are the progress itself.
    f.rhoz[0] = -0.2;
    f.rhoz[1] = 1.25;
    update_properties(c, f);
    EXPECT_EQ(f.T[0], 300.0);
    EXPECT_EQ(f.T[1], 2100.0);
}

// Temperature rises linearly from temp1 to Tb at Zst, then falls linearly to temp2. A fraction of
// 0.125 is halfway up, 400 + 1600 / 2 = 1200; 0.625 is halfway down, 2000 - 1200 / 2 = 1400.
TEST(UpdateProperties, NonPremixedTemperaturePeaksAtZst) {
    struct Row {
        // Scalar values of the two streams: Z is measured from scalar1 towards scalar2, so
        // swapping them swaps the end temperatures. Equal values leave no span to divide by, and
        // the temp1 state is expected.
        double scalar1, scalar2, Z, T;
    };
    // temp1 = 400, temp2 = 800, Tb = 2000, Zst = 0.25
    for (Row row : {Row{0, 1, 0.0, 400}, Row{0, 1, 0.25, 2000}, Row{0, 1, 1.0, 800},
                    Row{0, 1, 0.125, 1200}, Row{0, 1, 0.625, 1400}, Row{1, 0, 0.0, 800},
                    Row{1, 0, 1.0, 400}, Row{0.5, 0.5, 0.0, 400},
                    // overshoots of the transported fraction stay at the end states
                    Row{0, 1, 1.3, 800}, Row{0, 1, -0.1, 400}}) {
        SCOPED_TRACE(testing::Message() << "scalar1 " << row.scalar1 << " scalar2 "
                                        << row.scalar2 << " Z " << row.Z);
        Case c = make_case(5, 5, 0.1, 0.1);
        c.mode = 2;
        c.temp1 = 400;
        c.temp2 = 800;
        c.scalar1 = row.scalar1;
        c.scalar2 = row.scalar2;
        c.Tb = 2000;
        c.Zst = 0.25;
        c.R = 287;
        c.rhorelax = 1;
        // Smoothing is on, but it cannot change a uniform temperature.
        c.filter = 0.3;
        Fields f = kbtest::allocated(c);
        fill(f.rho, 0.9);
        fill(f.rhs_rho, 0.9);
        fill(f.p, 1e5);
        fill(f.rhoz, 0.9 * row.Z);
        update_properties(c, f);
        // Index 12 is the middle cell of the 5 x 5 grid.
        EXPECT_NEAR(f.T[12], row.T, 1e-9);
        EXPECT_NEAR(f.rho[12], 1e5 / (287 * row.T), 1e-12);
    }
}

TEST(UpdateProperties, NonPremixedDensityRelaxesFromItsMemory) {
    const double target = 1e5 / (287.0 * 2000.0);  // Z = Zst everywhere
    for (double rr : {0.0, 0.25, 1.0}) {
        SCOPED_TRACE(testing::Message() << "rhorelax " << rr);
        Case c = make_case(5, 5, 0.1, 0.1);
        c.mode = 2;
        c.temp1 = 400;
        c.temp2 = 800;
        c.Tb = 2000;
        c.Zst = 0.5;
        c.R = 287;
        c.rhorelax = rr;
        Fields f = kbtest::allocated(c);
        fill(f.rho, 1.2);
        fill(f.rhs_rho, 1.7);  // the memory, not the current density, is relaxed
        fill(f.p, 1e5);
        // 0.6 / 1.2 = 0.5 equals Zst, so the temperature is Tb = 2000 and the target density about
        // 0.174.
        fill(f.rhoz, 0.6);
        update_properties(c, f);
        // For rr = 0.25 this is 0.75 * 1.7 + 0.25 * 0.174, about 1.319; rr = 0 holds the memory
        // and rr = 1 jumps to the target.
        const double expect = (1 - rr) * 1.7 + rr * target;
        for (std::size_t k = 0; k < f.size(); ++k) {
            EXPECT_NEAR(f.rho[k], expect, 1e-12);
            // The result is also stored as the new memory, so the next update relaxes from it.
            EXPECT_EQ(f.rhs_rho[k], f.rho[k]);
        }
    }
}

TEST(UpdateProperties, NonPremixedTemperatureIsSmoothed) {
    Case c = make_case(7, 7, 0.1, 0.1);
    c.mode = 2;
    c.temp1 = 400;
    c.temp2 = 400;
    c.Tb = 2000;
    // With Zst at 1 and equal stream temperatures the profile is simply 400 + 1600 Z.
    c.Zst = 1;
    c.R = 287;
    c.rhorelax = 1;
    c.filter = 1;
    Fields f = kbtest::allocated(c);
    fill(f.rho, 1.0);
    fill(f.rhs_rho, 1.0);
    fill(f.p, 1e5);
    f.rhoz[at(c, 3, 3)] = 1.0;  // T = 2000 there, 400 elsewhere before smoothing
    update_properties(c, f);
    // One full-strength pass weights the centre 1/4 and a diagonal neighbour 1/16, so the spike of
    // 1600 leaves 800 here and 500 at the corner.
    EXPECT_DOUBLE_EQ(f.T[at(c, 3, 3)], 400 + 1600 / 4.0);
    EXPECT_DOUBLE_EQ(f.T[at(c, 4, 4)], 400 + 1600 / 16.0);
}

// The transport part as whole fields, one derivative at a time: what the one-sweep kernel
// must reproduce bit for bit.
std::vector<double> reference_transport(const Case& c, const Fields& f, const Field& q) {
    const std::size_t n = f.size();
    const Grid g = c.grid();
    const int per = c.periodic, op = c.opset;
    std::vector<double> phi(n), gx(n), gy(n), sx(n), sy(n), fx(n), fy(n), a(n), b(n), d(n),
        e(n), rhs(n);
    // Gradients act on the scalar itself, not on rho times it, so rho must be nonzero everywhere.
    for (std::size_t k = 0; k < n; ++k) phi[k] = q[k] / f.rho[k];
    deriv_x(op, phi.data(), gx.data(), g, per);
    deriv_y(op, phi.data(), gy.data(), g, per);
    for (std::size_t k = 0; k < n; ++k) {
        // Density stays inside the diffusive flux, so its variation is differentiated along with
        // the gradient.
        sx[k] = c.diff * f.rho[k] * gx[k];
        sy[k] = c.diff * f.rho[k] * gy[k];
        fx[k] = f.rhou[k] * phi[k];
        fy[k] = f.rhov[k] * phi[k];
    }
    deriv_x(op, sx.data(), a.data(), g, per);
    deriv_y(op, sy.data(), b.data(), g, per);
    deriv_x(op, fx.data(), d.data(), g, per);
    deriv_y(op, fy.data(), e.data(), g, per);
    // The grouping matters: floating-point addition is not associative, and another order could
    // change the last bits.
    for (std::size_t k = 0; k < n; ++k) rhs[k] = (a[k] + b[k]) - (d[k] + e[k]);
    return rhs;
}

TEST(ScalarRhs, TransportSameBitsAsWholeFieldDerivatives) {
    kbtest::for_each_sweep_case([](int nx, int ny, int opset, int periodic) {
        Case c = make_case(nx, ny, 0.013, 0.029);
        c.opset = opset;
        c.periodic = periodic;
        c.diff = 0.0231;
        Fields f = kbtest::allocated(c);
        auto field = [&](auto fn) { return kbtest::field(nx, ny, fn); };
        // Density stays between 0.8 and 1.4, so the division by it is well behaved while nothing
        // is constant enough to hide a wrong index.
        f.rho = field([](int i, int j) { return 1.1 + 0.3 * std::sin(0.7 * i + 0.2 * j); });
        f.rhou = field([](int i, int j) { return std::cos(0.31 * i * j + 0.5); });
        f.rhov = field([](int i, int j) { return std::sin(1.3 * i - 0.41 * j); });
        f.rhoz = field([](int i, int j) { return 0.5 + 0.4 * std::cos(0.9 * i - 0.6 * j); });
        const std::vector<double> expect = reference_transport(c, f, f.rhoz);
        scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, ScalarKind::Passive);
        std::size_t differ = 0;
        // Exact comparison with no tolerance; a NaN counts as a difference even if both sides have
        // one. Counting gives one failure per case instead of one per cell.
        for (std::size_t k = 0; k < f.size(); ++k) differ += f.rhs_rhoz[k] != expect[k];
        EXPECT_EQ(differ, 0u);
    });
}

}  // namespace

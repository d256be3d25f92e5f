// The first-difference stencils: each differentiates the polynomials of its order exactly,
// and the table's sum gives the same bits as the expression written out term by term, which
// the stored results of every run rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "solver/stencil_table.hpp"

namespace {

using namespace kb::stencil;

struct Case {
    const char* name;
    const Weights& s;
    int offset[5];  // of each value from the differentiated cell, in the table's order
    double factor;  // h = factor * dx
    int degree;     // highest degree differentiated exactly
};

const Case kCases[] = {
    {"central2", kCentral2, {1, -1}, 2.0, 2},
    {"central4", kCentral4, {2, 1, -1, -2}, 12.0, 4},
    {"one_sided_low", kOneSidedLow, {-1, 0, 1, 2, 3}, 12.0, 4},
    {"one_sided_high", kOneSidedHigh, {1, 0, -1, -2, -3}, 12.0, 4},
};

template <const Weights& S>
double sum_of(const double* v) {
    return weighted_sum<S>([&](int k) { return v[k]; });
}
double table_sum(const Weights& s, const double* v) {
    if (&s == &kCentral2) return sum_of<kCentral2>(v);
    if (&s == &kCentral4) return sum_of<kCentral4>(v);
    if (&s == &kOneSidedLow) return sum_of<kOneSidedLow>(v);
    return sum_of<kOneSidedHigh>(v);
}

TEST(StencilTable, DifferentiatesPolynomialsOfItsOrderExactly) {
    const double dx = 0.1, x0 = 0.7;
    for (const Case& c : kCases)
        for (int p = 0; p <= c.degree; ++p) {
            double v[5];
            for (int k = 0; k < c.s.n; ++k) v[k] = std::pow(x0 + c.offset[k] * dx, p);
            const double exact = p == 0 ? 0.0 : p * std::pow(x0, p - 1);
            EXPECT_NEAR(table_sum(c.s, v) / (c.factor * dx), exact, 1e-11)
                << c.name << ", degree " << p;
        }
}

TEST(StencilTable, SameBitsAsTheWrittenOutExpression) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int trial = 0; trial < 2000; ++trial) {
        double v[5];
        for (double& x : v) x = trial % 50 == 0 ? (trial % 100 == 0 ? 0.0 : -0.0) : u(rng);
        const double written[4] = {
            v[0] - v[1],
            -v[0] + 8.0 * v[1] - 8.0 * v[2] + v[3],
            -3.0 * v[0] - 10.0 * v[1] + 18.0 * v[2] - 6.0 * v[3] + v[4],
            3.0 * v[0] + 10.0 * v[1] - 18.0 * v[2] + 6.0 * v[3] - v[4],
        };
        for (int c = 0; c < 4; ++c) {
            const double t = table_sum(kCases[c].s, v);
            EXPECT_EQ(std::memcmp(&t, &written[c], sizeof t), 0)
                << kCases[c].name << ": " << t << " vs " << written[c];
        }
    }
}

}  // namespace

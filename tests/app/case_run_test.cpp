#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "app/case_run.hpp"
#include "casefiles/dumps.hpp"
#include "casefiles/helpers.hpp"

using namespace kb;
using namespace kbtest;

namespace {

constexpr int kNx = 7, kNy = 5;

struct Restarted {
    Case c;
    Fields f;
    Sealed sealed;
    CarriedState carried;
    explicit Restarted(double p0) {
        c.nx = kNx;
        c.ny = kNy;
        c.p0 = p0;
        allocate_fields(f, kNx, kNy, 10, 10);
        bind_carried_state(carried, f, sealed);
    }
};

bool bits_equal(const Field& a, const Field& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 8) == 0;
}

}  // namespace

// The dump's p file holds p - p0, which rounds where p is far below p0 (an expansion): the
// saved state gives p back whole, but only while p0 is the one the dump was written with.
TEST(CaseRun, RestartTakesTheSavedPressureOnlyWithTheDumpsP0) {
    CaseDir dir;
    const double p0 = 101325.3;
    Restarted out(p0);
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> d(-5.0, 5.0);
    for (double& v : out.f.p) v = p0 * (0.06 + 0.01 * d(gen));
    for (Field* a : {&out.f.rho, &out.f.T}) std::fill(a->begin(), a->end(), 1.0);
    for (double& v : out.f.rho_hist1) v = d(gen);
    ASSERT_TRUE(screens_in(save_dumps(out.c, out.f, 10, carried_state(out.carried, out.sealed))).empty());

    Restarted same(p0);
    ASSERT_TRUE(screens_in(restart_fields(same.c, same.f, 10, false, &same.carried, &same.sealed)).empty());
    EXPECT_TRUE(same.carried.restored);
    EXPECT_TRUE(bits_equal(same.f.p, out.f.p));
    EXPECT_TRUE(bits_equal(same.f.rho_hist1, out.f.rho_hist1));
    bool rounds = false;  // the case shows the rounding it guards against
    for (std::size_t k = 0; k < out.f.size(); ++k) rounds |= same.f.pcorr[k] + p0 != out.f.p[k];
    EXPECT_TRUE(rounds);

    Restarted moved(2e5);
    ASSERT_TRUE(screens_in(restart_fields(moved.c, moved.f, 10, false, &moved.carried, &moved.sealed)).empty());
    for (std::size_t k = 0; k < moved.f.size(); ++k)
        ASSERT_EQ(moved.f.p[k], moved.f.pcorr[k] + 2e5) << k;
}

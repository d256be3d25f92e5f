#include <gtest/gtest.h>

#include <string>

#include "view/quantities.hpp"
#include "view_fixture.hpp"

namespace {

using namespace kb;

// The rows are looked up by position: each must carry its own number, and a number outside
// the table shows nothing (dispvar 0 is the background picture).
TEST(Quantities, EveryNumberFindsItsOwnRowAndOnlyThose) {
    for (int id = 1; id <= kQuantityCount; ++id) {
        const Quantity* q = quantity(id);
        ASSERT_NE(q, nullptr) << id;
        EXPECT_EQ(q->id, id);
        EXPECT_NE(q->field, nullptr) << id;
        EXPECT_NE(q->modes, 0u) << id;
    }
    for (int id : {-1, 0, kQuantityCount + 1, 1000}) EXPECT_EQ(quantity(id), nullptr) << id;
}

// Numbers 7 and 10 show another quantity in the compressible mode, from another array.
TEST(Quantities, CompressibleModeShowsItsOwnQuantityUnderSharedNumbers) {
    kb::test::ViewCase v(6, 4, 2);
    v.c.mode = 1;
    EXPECT_EQ(std::string(quantity(7)->label_in(v.c)), "rate (kg/m^3s)");
    EXPECT_EQ(quantity(7)->field(v.c, v.f), v.f.omega.data());
    EXPECT_EQ(std::string(quantity(10)->label_in(v.c)), "xi_air");
    v.c.mode = 3;
    EXPECT_EQ(std::string(quantity(7)->label_in(v.c)), "Ma");
    EXPECT_NE(quantity(7)->field(v.c, v.f), v.f.omega.data());
    EXPECT_EQ(std::string(quantity(10)->label_in(v.c)), "E/rho (J/kg)");
    EXPECT_EQ(quantity(10)->field(v.c, v.f), v.f.rhox.data());
}

}  // namespace

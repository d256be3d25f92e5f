#include <gtest/gtest.h>

#include "solver/operators.hpp"
#include "solver/integrate.hpp"

TEST(Skeleton, Builds) { SUCCEED(); }

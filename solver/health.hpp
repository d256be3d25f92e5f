// Cheap checks that a run is still producing numbers.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// Where the first non-finite value of the conserved fields sits.
struct NonFinite {
    const char* field = nullptr;  // nullptr: every value is finite
    int i = 0, j = 0;
};

// Scans the fields the mode advances (density, momenta, energy or scalars) and the pressure.
NonFinite find_non_finite(const Case& c, const Fields& f);

}  // namespace kb

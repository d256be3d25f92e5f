// Low-speed momentum right-hand side: viscous stresses and central convection.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

void momentum_rhs(const Case& c, Fields& f);

}  // namespace kb

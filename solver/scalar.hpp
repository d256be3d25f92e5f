// Transported scalars with the premixed reaction source, and the low-speed property update.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// rhs of the density-weighted scalar q; kind 1 adds the reaction source (stored in omega).
void scalar_rhs(const Case& c, Fields& f, Field& q, Field& rhs, int kind);
// Temperature and density from the scalar (modes 1 and 2 only).
void update_properties(const Case& c, Fields& f);

}  // namespace kb

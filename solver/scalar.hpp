// Transported scalars with the premixed reaction source, and the low-speed property update.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// Reacting: the premixed progress variable, whose reaction source is added (and stored in
// omega). Passive: transport only.
enum class ScalarKind { Reacting, Passive };

// rhs of the density-weighted scalar q.
void scalar_rhs(const Case& c, Fields& f, Field& q, Field& rhs, ScalarKind kind);
// Adds the premixed reaction source of q to rhs (and stores it, filtered, in omega).
void add_reaction_source(const Case& c, Fields& f, const Field& q, Field& rhs);
// Temperature and density from the scalar (modes 1 and 2 only).
void update_properties(const Case& c, Fields& f);

}  // namespace kb

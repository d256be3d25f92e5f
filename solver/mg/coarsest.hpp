// The coarsest level, solved exactly: the inverse of its operator over its cells in the
// equation, made once per operator and applied as a dense product.
#pragma once

#include "solver/multigrid.hpp"

namespace kb::mg {

void factor_coarsest(Multigrid& mg);
// L.x = the inverse times L.b (L the coarsest level).
void solve_coarsest(Multigrid& mg, MgLevel& L);

}  // namespace kb::mg

// Connected pieces of the finest level's unknowns. A piece without a held neighbour is
// known only up to a constant: its right-hand side and solution keep a zero mean.
#pragma once

#include "solver/multigrid.hpp"

namespace kb::mg {

// Numbers the pieces and marks which float (no fixed cell beside them).
void label_pieces(Multigrid& mg, const unsigned char* role);
// The mean of each floating piece removed from v (on the finest level's padded layout).
template <class T>
void remove_floating_means(Multigrid& mg, T* v);

}  // namespace kb::mg

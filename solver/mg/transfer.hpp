// Bilinear transfers between a level and the next coarser one. A fine cell's correction
// mixes its parent coarse cell (9/16) with the coarse cells beside it across its nearer x
// edge (3/16), y edge (3/16) and corner (1/16); a neighbour outside the grid or the equation
// lends its weight to the parent. Restriction is the transpose, which keeps the cycle
// symmetric for conjugate gradients (piecewise-constant transfers need no weights but cut
// the error only by about 0.2 per cycle). Each fine cell keeps a code of which neighbours
// carry weight; the weights are sixteenths, exact in single precision.
#pragma once

#include <cstddef>
#include <cstdint>

#include "solver/multigrid.hpp"

namespace kb::mg {

enum : unsigned char { NB_X = 1, NB_Y = 2, NB_D = 4, FINE_IN = 8 };

// A code takes a whole int: byte-wide codes spend more in widening than they save in memory.
using Code = std::int32_t;
// (bit times weight, not a branch: the loops stay vector loops)
constexpr float bit(Code c, int k) { return static_cast<float>((c >> k) & 1); }
constexpr float w_x(Code c) { return bit(c, 0) * (3.0f / 16); }
constexpr float w_y(Code c) { return bit(c, 1) * (3.0f / 16); }
constexpr float w_d(Code c) { return bit(c, 2) * (1.0f / 16); }
constexpr float w_p(Code c) { return bit(c, 3) * (((1.0f - w_x(c)) - w_y(c)) - w_d(c)); }

// Side (-1 or +1) of the parent on which fine index i lies.
inline int side(int i) { return (i & 1) ? 1 : -1; }

// Codes of level l's cells, from the operators of levels l and l + 1.
void transfer_codes(Multigrid& mg, std::size_t l);
// Level l + 1's right-hand side: level l's residual b - A x, restricted.
void restrict_residual(Multigrid& mg, std::size_t l);
// Level l + 1's correction added to level l's x.
void prolong_from(Multigrid& mg, std::size_t l);

}  // namespace kb::mg

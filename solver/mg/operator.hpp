// Building every level's operator: the finest from the cells' roles, each coarser one from
// the level above, then the single-precision copies the cycle runs on.
#pragma once

#include "solver/multigrid.hpp"

namespace kb::mg {

// Neighbour (i + di, j + dj) of the nx x ny compact grid, wrapped where periodic; -1 past a
// bounded edge or onto the cell itself.
long long compact_neighbour(const Multigrid& mg, int i, int j, int di, int dj);
// The four directions: east, west, north, south (the order of MgLevel::held).
inline constexpr int kDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// The finest level's couplings, diagonal and held faces from the roles of its cells.
void finest_operator(Multigrid& mg, const unsigned char* role, double kx, double ky);
// Level C's operator from the finer level F's.
void coarsen_operator(const MgLevel& F, MgLevel& C, double kx, double ky, bool wrap_x,
                      bool wrap_y);
// The level's operator rounded for the cycle, and its blocks of interior stencil marked.
void round_level(MgLevel& L);
void mark_inner(MgLevel& L, double kx, double ky);

}  // namespace kb::mg

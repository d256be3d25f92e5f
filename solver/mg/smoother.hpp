// The cycle's smoother. Every level is smoothed through `smooth`; another smoother is a new
// file implementing it.
#pragma once

#include "solver/multigrid.hpp"

namespace kb::mg {

// One smoothing step of a level: `sweeps` sweeps starting with colour `first` (0: i + j
// even), relaxed by w but the very last half-sweep by last_w; `from_zero`: x is 0 before
// (what the array holds is not read).
struct SmoothShape {
    int sweeps = 0;
    int first = 0;
    float w = 1, last_w = 1;
    bool from_zero = false;
    bool wrap_x = false, wrap_y = false;
};

void smooth(MgLevel& L, const SmoothShape& shape);

}  // namespace kb::mg

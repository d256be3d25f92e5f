// The case the pressure-solve benchmarks time: a channel with walls top and bottom,
// no-gradient inflow on the left, open on the right, and a square block a third of the way
// along, with a source both rough and smooth.
#pragma once

#include <cmath>
#include <cstdlib>
#include <vector>

#include "solver/multigrid.hpp"

namespace kb {

inline std::vector<unsigned char> bench_channel_roles(int nx, int ny) {
    std::vector<unsigned char> role(static_cast<std::size_t>(nx) * ny, MG_UNKNOWN);
    const int half = ny / 16;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            unsigned char r = MG_UNKNOWN;
            if (j == 0 || j == ny - 1 || i == 0) r = MG_EXCLUDED;
            else if (i == nx - 1) r = MG_FIXED;
            else if (std::abs(i - nx / 4) <= half && std::abs(j - ny / 2) <= half)
                r = MG_EXCLUDED;
            role[static_cast<std::size_t>(j) * nx + i] = r;
        }
    return role;
}

inline std::vector<double> bench_channel_source(std::size_t cells) {
    std::vector<double> b(cells);
    for (std::size_t k = 0; k < cells; ++k) b[k] = std::sin(0.37 * k) + std::cos(0.001 * k);
    return b;
}

}  // namespace kb

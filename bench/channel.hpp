// The case the pressure-solve benchmarks time: a channel with walls top and bottom,
// no-gradient inflow on the left, open on the right (or closed), and a square block a
// quarter of the way along, with a source both rough and smooth.
#pragma once

#include <cmath>
#include <cstdlib>
#include <vector>

#include "solver/multigrid.hpp"

namespace kb {

// closed: the right edge a wall as well, so the box floats (known up to a constant).
inline std::vector<unsigned char> bench_channel_roles(int nx, int ny, bool closed = false) {
    std::vector<unsigned char> role(static_cast<std::size_t>(nx) * ny, MG_UNKNOWN);
    const int half = ny / 16;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            unsigned char r = MG_UNKNOWN;
            if (j == 0 || j == ny - 1 || i == 0) r = MG_EXCLUDED;
            else if (i == nx - 1) r = closed ? MG_EXCLUDED : MG_FIXED;
            else if (std::abs(i - nx / 4) <= half && std::abs(j - ny / 2) <= half)
                r = MG_EXCLUDED;
            role[static_cast<std::size_t>(j) * nx + i] = r;
        }
    return role;
}

// The rough part changes sign every few cells on any grid. The smooth part is a function of
// position, so that every grid solves the same problem (a cosine of the cell's index is
// smooth at one width only: at 1024 x 512 it would wave every six rows); at 128 x 64 it is
// cos(0.001 k) of the cell's index k.
inline std::vector<double> bench_channel_source(int nx, int ny) {
    std::vector<double> b(static_cast<std::size_t>(nx) * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * nx + i;
            const double at = 128.0 * (j * 64.0 / ny) + i * 128.0 / nx;
            b[k] = std::sin(0.37 * static_cast<double>(k)) + std::cos(0.001 * at);
        }
    return b;
}

}  // namespace kb

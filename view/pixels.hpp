// Small helpers shared by the view's drawing passes.
#pragma once

#include <cstddef>

#include "core/fields.hpp"
#include "platform/kit.hpp"

namespace kb {

// Field index of column c in display row r (display row r shows grid row ny-1-r).
inline std::size_t grid_index(int nx, int ny, int c, int r) {
    return static_cast<std::size_t>(c) + static_cast<std::size_t>(ny - 1 - r) * nx;
}

// The field in display rows (row r of out shows grid row ny-1-r), per unit mass if asked.
inline void display_rows(const Fields& f, const double* field, bool per_mass, double* out) {
    const int nx = f.nx, ny = f.ny;
    for (int r = 0; r < ny; ++r) {
        for (int col = 0; col < nx; ++col) {
            const std::size_t k = grid_index(nx, ny, col, r);
            out[static_cast<std::size_t>(r) * nx + col] = per_mass ? field[k] / f.rho[k] : field[k];
        }
    }
}

// Truncation toward zero for pixel arithmetic. Diverged fields give inf or NaN, whose cast
// to int is undefined, so they are pinned to a far-off but drawable value (NaN to 0).
inline int trunc_pixel(double v) {
    if (!(v == v)) return 0;
    if (v > 1e8) return 100000000;
    if (v < -1e8) return -100000000;
    return static_cast<int>(v);
}

// Overlay colour codes: 1 black, 2 red, 3 green, 4 blue, 5 white; others give the fallback.
inline Colour code_colour(int code, Colour fallback) {
    switch (code) {
        case 1: return make_colour(0, 0, 0);
        case 2: return make_colour(255, 0, 0);
        case 3: return make_colour(0, 255, 0);
        case 4: return make_colour(0, 0, 255);
        case 5: return make_colour(255, 255, 255);
        default: return fallback;
    }
}

}  // namespace kb

// First-derivative operators on whole field arrays (second- and fourth-order central).
#pragma once

#include "core/case.hpp"

namespace kb {

// x is treated as periodic unless the code is 0 or 2, y unless it is 0 or 1.
inline bool x_periodic(int periodic) { return !(periodic == 0 || periodic == 2); }
inline bool y_periodic(int periodic) { return !(periodic == 0 || periodic == 1); }

// q and d must be different arrays of g.nx * g.ny values; every cell of d is written.
void ddx(const double* q, double* d, const Grid& g, int periodic);
void ddy(const double* q, double* d, const Grid& g, int periodic);
void ddx4(const double* q, double* d, const Grid& g, int periodic);
void ddy4(const double* q, double* d, const Grid& g, int periodic);

// The pair the low-speed steps use: fourth order for opset 2, second order otherwise.
inline void deriv_x(int opset, const double* q, double* d, const Grid& g, int periodic) {
    if (opset == 2) ddx4(q, d, g, periodic); else ddx(q, d, g, periodic);
}
inline void deriv_y(int opset, const double* q, double* d, const Grid& g, int periodic) {
    if (opset == 2) ddy4(q, d, g, periodic); else ddy(q, d, g, periodic);
}

}  // namespace kb

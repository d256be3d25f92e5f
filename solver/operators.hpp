// First-derivative operators on whole field arrays (second- and fourth-order central).
#pragma once

#include "core/case.hpp"

namespace kb {

// Two readings of the periodic code, kept apart on purpose (they differ only for codes
// outside 0..3). The derivatives, the pressure sweeps and the edge copies wrap a direction
// unless the code leaves it open; the filters and WENO wrap it only for the codes that name it.
inline bool wraps_x_unless_0_or_2(int periodic) { return !(periodic == 0 || periodic == 2); }
inline bool wraps_y_unless_0_or_1(int periodic) { return !(periodic == 0 || periodic == 1); }
inline bool wraps_x_if_1_or_3(int periodic) { return periodic == 1 || periodic == 3; }
inline bool wraps_y_if_2_or_3(int periodic) { return periodic == 2 || periodic == 3; }

// q and d must be different arrays of g.nx * g.ny values; every cell of d is written.
void ddx(const double* q, double* d, const Grid& g, int periodic);
void ddy(const double* q, double* d, const Grid& g, int periodic);
void ddx4(const double* q, double* d, const Grid& g, int periodic);
void ddy4(const double* q, double* d, const Grid& g, int periodic);

// Row j of the same derivatives (q the whole field, or for x the row itself), written to
// the nx values at o: the whole-field versions are these, row by row.
void ddx_row(const double* row, double* o, const Grid& g, int periodic);
void ddx4_row(const double* row, double* o, const Grid& g, int periodic);
void ddy_row(const double* q, double* o, int j, const Grid& g, int periodic);
void ddy4_row(const double* q, double* o, int j, const Grid& g, int periodic);

// The pair the low-speed steps use: fourth order for opset 2, second order otherwise.
inline void deriv_x(int opset, const double* q, double* d, const Grid& g, int periodic) {
    if (opset == 2) ddx4(q, d, g, periodic); else ddx(q, d, g, periodic);
}
inline void deriv_y(int opset, const double* q, double* d, const Grid& g, int periodic) {
    if (opset == 2) ddy4(q, d, g, periodic); else ddy(q, d, g, periodic);
}

}  // namespace kb

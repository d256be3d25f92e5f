// What the momentum sweep's plain loops (momentum.cpp) and their 512-bit copies
// (momentum_avx512.cpp) share: the rows an inner loop reads, and the copies' entry points.
#pragma once

#include "solver/row_stencils.hpp"

namespace kb::momentum_rows {

using rows::YKind;
using rows::YRows;

struct Stress {
    double mu, two_mu, two_thirds_mu;
};

// Inner columns of an output row: ou = dx(txx) + dy(txy) - dx(uu) - dy(uv), and
// ov = dx(txy) + dy(tyy) - dx(uv) - dy(vv); the rows of the output row j and the stencils.
struct OutRows {
    const double *txx, *txy, *uu, *uv;  // row j
    YRows sxy, syy, suv, svv;           // stencil rows
};

// True where the machine runs the 512-bit copies (never in a build without clones).
bool rows_512();
// Columns a..b-1 (multiples of eight, the rows 64-byte aligned) of a stress row and of an
// output row, for the x order and the y stencil kind: the same bits as the plain loops.
void stress_blocks_512(int xo, YKind yk, const Stress& s, const double* U, const double* V,
                       YRows u, YRows v, double hx, double hy, double* txx, double* txy,
                       double* tyy, int a, int b);
void out_blocks_512(int xo, YKind yk, const OutRows& q, double hx, double hy, double* ou,
                    double* ov, int a, int b);

}  // namespace kb::momentum_rows

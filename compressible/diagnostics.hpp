// Derived quantities for the display, each left in a scratch array of the fields.
#pragma once

#include "compressible/weno.hpp"
#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// |u| into work5.
const double* flow_speed(Fields& f);
// dv/dx - du/dy with the case's operators, smoothed once; into work5 (work1-4 scratch).
const double* vorticity(const Case& c, Fields& f);
// |u| / sound speed into disp_work.
const double* mach_number(const Case& c, Fields& f);
// p - p0 into pcorr.
const double* pressure_deviation(const Case& c, Fields& f);
// The Euler right-hand side of one equation, recomputed from the current fields as a
// compressible stage would. In the low-speed modes rhs_rho is the density memory of the
// property update: it is kept, and the recomputed mass rhs is left in disp_work instead.
const double* euler_rhs(const Case& c, Fields& f, Equation eq);

}  // namespace kb

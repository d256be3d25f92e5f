// Shock-capturing flux derivatives: Lax-Friedrichs and Steger-Warming split WENO.
#pragma once

#include "casefiles/case.hpp"
#include "solver/fields.hpp"

namespace kb {

// Per-cell characteristic speeds: rho_hist1 = max|u -+ c|, rho_hist0 = max|v -+ c|.
void wave_speeds(const Case& c, Fields& f);
// type: 1 mass, 2 x-momentum, 3 y-momentum, 4 energy. Scratch: work3 ... work8.
void weno_lfr_ddx(const Case& c, Fields& f, const double* flux, int type, double* out,
                  int periodic);
void weno_lfr_ddy(const Case& c, Fields& f, const double* flux, int type, double* out,
                  int periodic);
void weno_sw_ddx(const Case& c, Fields& f, int type, double* out, int periodic);
void weno_sw_ddy(const Case& c, Fields& f, int type, double* out, int periodic);

}  // namespace kb

// Shock-capturing flux derivatives: Lax-Friedrichs and Steger-Warming split WENO.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// The equation whose flux is differentiated; the split fluxes depend on it.
enum class Equation { Mass = 1, MomentumX = 2, MomentumY = 3, Energy = 4 };

// Per-cell characteristic speeds: rho_hist1 = max|u -+ c|, rho_hist0 = max|v -+ c|.
void wave_speeds(const Case& c, Fields& f);
// Scratch: work3 (right-going part),
// work4 (left-going part), work5 and work8 (their face values). Bounded line ends get 0.
void weno_lfr_ddx(const Case& c, Fields& f, const double* flux, Equation eq, double* out,
                  int periodic);
void weno_lfr_ddy(const Case& c, Fields& f, const double* flux, Equation eq, double* out,
                  int periodic);
void weno_sw_ddx(const Case& c, Fields& f, Equation eq, double* out, int periodic);
void weno_sw_ddy(const Case& c, Fields& f, Equation eq, double* out, int periodic);
// The four Euler right-hand sides (rhs_rho, rhs_rhou, rhs_rhov, rhs_rhox, gravity included)
// with the Steger-Warming set, as the three *_rhs functions of euler.hpp give them, in one
// pass per direction. prhs and work9 end as the energy's x- and y-derivatives.
void weno_sw_rhs(const Case& c, Fields& f);

// Two-stencil reconstruction from the values of cells i-1, i, i+1.
// Smoothness is the squared one-sided difference; it enters squared after adding 1e-6.
// Right-going part at face i+1/2, ideal weights 1/3 (upwind stencil) and 2/3.
inline double weno_face_plus(double am, double a0, double ap) {
    const double dl = a0 - am, dr = ap - a0;
    const double sl = dl * dl + 1e-6, sr = dr * dr + 1e-6;
    // alpha_L : alpha_R = (1/3)/sl^2 : (2/3)/sr^2, scaled so that neither can overflow
    const double al = sr * sr, ar = 2.0 * sl * sl;
    const double s = 0.5 / (al + ar);
    return s * (al * (3.0 * a0 - am) + ar * (a0 + ap));
}
// Left-going part at face i-1/2, ideal weights 2/3 and 1/3 (upwind stencil).
inline double weno_face_minus(double bm, double b0, double bp) {
    const double dl = b0 - bm, dr = bp - b0;
    const double sl = dl * dl + 1e-6, sr = dr * dr + 1e-6;
    const double al = 2.0 * sr * sr, ar = sl * sl;
    const double s = 0.5 / (al + ar);
    return s * (al * (bm + b0) + ar * (3.0 * b0 - bp));
}

}  // namespace kb

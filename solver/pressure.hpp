// Pressure Poisson iteration (SOR in blocks of ten sweeps) and projection.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/pressure_treatment.hpp"

namespace kb {

// In-place 3x3 smoothing of q with strength sigma; edges unchanged; work1 is scratch.
void smooth_box(double* q, double sigma, const Grid& g, double* work1);
// nsweeps Gauss-Seidel/SOR sweeps of p in place (interior, then periodic columns, then rows).
void sor_sweeps(double* p, const double* prhs, const Grid& g, int periodic, double omega,
                int nsweeps);

// Fills p (gauge), prhs, pcorr and f.eps; shifts the density history. Reports the sweeps
// run, the residual (f.eps) and whether it met the threshold.
PressureReport pressure_solve(const Case& c, Fields& f, double dts,
                              const PressureHooks& hooks = {});
// Normalises p, corrects the momenta, sets pcorr = p - p0 and makes p absolute.
void project(const Case& c, Fields& f, double dts);

}  // namespace kb

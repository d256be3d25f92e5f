// Pressure Poisson iteration (SOR in blocks of ten sweeps) and projection.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// In-place 3x3 smoothing of q with strength sigma; edges unchanged; work1 is scratch.
void smooth_box(double* q, double sigma, const Grid& g, double* work1);
// nsweeps Gauss-Seidel/SOR sweeps of p in place (interior, then periodic columns, then rows).
void sor_sweeps(double* p, const double* prhs, const Grid& g, int periodic, double omega,
                int nsweeps);
// What the caller runs inside the pressure iteration: between_blocks(context) before each
// block of ten sweeps, so a long iteration can keep a window responsive. Null: nothing.
struct PressureHooks {
    void (*between_blocks)(void* context) = nullptr;
    void* context = nullptr;
};

// Fills p (gauge), prhs, pcorr and f.eps; shifts the density history.
void pressure_solve(const Case& c, Fields& f, double dts, const PressureHooks& hooks = {});
// Normalises p, corrects the momenta, sets pcorr = p - p0 and makes p absolute.
void project(const Case& c, Fields& f, double dts);

}  // namespace kb

// Runge-Kutta stage update and the two spatial filters.
#pragma once

#include <cstddef>

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// One stage (1-based) of the nstages-stage scheme over n cells: q advanced, S the stage store.
void rk_stage(int stage, int nstages, double dt, double* q, double* S, const double* R,
              std::size_t n);
// The same over cells k0..k1-1 on the calling thread: a caller that updates several fields
// in one pass of the threads.
void rk_stage_cells(int stage, int nstages, double dt, double* q, double* S, const double* R,
                    std::size_t k0, std::size_t k1);
inline void rk_stage(const Case& c, int stage, Field& q, Field& S, const Field& R) {
    rk_stage(stage, c.nstages, c.dt, q.data(), S.data(), R.data(), q.size());
}

// Separable 1-2-1 smoothing blended with strength sigma; work1 and work2 are scratch.
void filter_field(double* q, double sigma, const Grid& g, int periodic, double* work1,
                  double* work2);
// As filter_field, but wall neighbours (code 10) are pulled towards the centre value.
void filter_field_walls(double* q, double sigma, const Grid& g, int periodic,
                        const double* bc_code, double* work1, double* work2);
inline void filter_field(const Case& c, Fields& f, Field& q, double sigma) {
    filter_field(q.data(), sigma, c.grid(), c.periodic, f.work1.data(), f.work2.data());
}

// End-of-step filtering of the mode's fields (the caller decides whether the step is due).
void filter_step(const Case& c, Fields& f);

}  // namespace kb

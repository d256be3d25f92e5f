// Placeholder until this unit lands.
#include "solver/pressure.hpp"

namespace kb {

void smooth_box(double*, double, const Grid&, double*) {}
void sor_sweeps(double*, const double*, const Grid&, int, double, int) {}
void pressure_solve(const Case&, Fields&, double) {}
void project(const Case&, Fields&, double) {}

}  // namespace kb

// Placeholder until this unit lands.
#include "compressible/weno.hpp"

namespace kb {

void wave_speeds(const Case&, Fields&) {}
void weno_lfr_ddx(const Case&, Fields&, const double*, int, double*, int) {}
void weno_lfr_ddy(const Case&, Fields&, const double*, int, double*, int) {}
void weno_sw_ddx(const Case&, Fields&, int, double*, int) {}
void weno_sw_ddy(const Case&, Fields&, int, double*, int) {}

}  // namespace kb

// Body forces of the low-speed modes, and the heat that fixed-temperature walls pass to the
// mode-0 temperature.
#pragma once

#include <cstddef>

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// Adds the body force to the momentum right-hand sides: -thermal_beta (theta - theta_ref) g
// per unit mass in mode 0, (rho - reference density) g in modes 1 and 2. Solid cells (the
// sealed kinds when given, else walls and objects) keep their right-hand sides. Nothing is
// touched when the case has no buoyancy.
void add_buoyancy(const Case& c, Fields& f, const unsigned char* sealed_kind);

// Density that feels no force in modes 1 and 2: `rhoref` 1 and 2 keep their compressible
// meanings (largest, mean of the painted densities); 0 and any other value take the
// ambient fill `rho0`.
double buoyancy_reference_density(const Case& c);

// A solid cell that holds its temperature under the mode-0 buoyancy: a wall, or a resting
// or moving inflow cell on the outer ring. Objects are insulated.
bool holds_temperature(const Case& c, const Fields& f, std::size_t k);

// Heat through the fixed-temperature walls into the fluid, split at the mean of the hottest
// and coldest wall temperatures: mean flux rho D dtheta/dn per unit wall length (into the
// fluid on hot walls, out of it on cold ones) and the Nusselt number over the distance
// between the two walls' face centroids. `any` is false without buoyancy or such walls.
struct WallHeat {
    bool any = false, two_walls = false;
    double q_hot = 0, q_cold = 0, nu_hot = 0, nu_cold = 0;
    double length = 0, theta_hot = 0, theta_cold = 0;
};
WallHeat wall_heat(const Case& c, const Fields& f);

}  // namespace kb

// The reacting low-speed modes (1 and 2) under the sealed treatment: scalar transport by the
// projected face mass fluxes, the equation of state at the thermodynamic pressure, and the
// stage times the density rate is taken over.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"
#include "solver/projection.hpp"
#include "solver/scalar.hpp"

namespace kb {

// Fraction of dt that stage `stage` (1-based) of an nstages scheme advances the clock by:
// the stage ends at t + (sum of the fractions up to it) * dt.
double stage_interval(int nstages, int stage);

// Right-hand side of the density-weighted scalar q in the fluid cells (0 elsewhere):
// finite-volume convection by the face mass fluxes of s with van Leer limited upwind face
// values, and diffusion rho D grad Z through the faces (none into walls or objects). With
// kind Reacting the premixed source is added as scalar_rhs adds it. Uses work3 ... work5.
void sealed_scalar_rhs(const Case& c, Fields& f, const Sealed& s, Field& q, Field& rhs,
                       ScalarKind kind);

// Continuity right-hand side -div(face mass flux) of the fluid cells (0 elsewhere).
void sealed_continuity_rhs(const Case& c, Fields& f, const Sealed& s, Field& rhs);

// Temperature and density of modes 1 and 2 once rho has had the continuity update and the
// scalars theirs: Z = rhoz / rho of that transported state sets T, the density follows at
// the thermodynamic pressure (the case's p0 where the domain has an open edge, else the
// pressure that keeps the fluid's mass at its first value), and rhoz, rhox keep Z and xi.
void sealed_properties(const Case& c, Fields& f, Sealed& s);

// Adds to the three-stage scheme's stores of rho, rhoz (and rhox) what the property update
// changed in the fluid cells (new values minus those kept in work7, work8, work9), over the
// stage's weight.
void sealed_store_increment(const Case& c, Fields& f, const Sealed& s, int stage);

// Sum of rho over the fluid cells (the mass per cell area).
double sealed_fluid_mass(const Fields& f, const Sealed& s);

}  // namespace kb

// Closed-wall form of the compressible right-hand sides: every cell is updated by the
// fluxes through its four faces, so what leaves one fluid cell enters its neighbour.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// Pressure on a slip wall that a gas of density r, pressure p and sound speed from gamma
// meets at normal speed un (positive towards the wall): the star pressure of the reflected
// Riemann problem (shock when un > 0, rarefaction otherwise, 0 at the vacuum).
double wall_pressure(double gamma, double r, double p, double un);

// Right-going (plus) and left-going (minus) face values from three cells, on the stencils
// of weno.hpp's pair, with weights of the Z kind (each stencil's measure against the
// difference of the two) and a floor of rel times the values' sum of squares: the weights do
// not change when the flow is given in other units.
double weno_face_plus_scaled(double am, double a0, double ap, double rel);
double weno_face_minus_scaled(double bm, double b0, double bp, double rel);

// rhs_rho, rhs_rhou, rhs_rhov, rhs_rhox of the case's operator set in face form. A face
// between a fluid cell and a solid (wall or object cell) carries only the wall pressure
// (and its work on a moving object); a face between two solids carries nothing; stencils
// reaching into a solid see the fluid cell mirrored in the wall. Both take the wall's normal
// from the painted shape around the cell, so that a painted slope acts as a slope. Solid
// cells and the end cells of bounded lines get 0. prhs and work9 end as the energy's x- and
// y-derivatives; work1 to work4 are scratch.
void sealed_euler_rhs(const Case& c, Fields& f);

}  // namespace kb

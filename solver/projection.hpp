// The sealed low-speed treatment (modes 0-2 with line 98 set to 1): impermeable solids,
// no-slip on the faces of solid cells, and a pressure solved to a residual by multigrid.
//
// Cell-centred momenta; mass crosses cell faces. Each stage the face fluxes are formed from
// the cell momenta (or, on a face to a solid or inflow cell, from that cell's imposed
// momentum) and projected with a compact gradient so that every fluid cell's face
// divergence matches its density change; the cell momenta take the mean of their two face
// corrections per direction.
#pragma once

#include <cstddef>
#include <vector>

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/pressure_treatment.hpp"
#include "solver/multigrid.hpp"

namespace kb {

// Neighbours of cell (i, j) on an nx x ny grid wrapped as asked; -1 past a bounded edge.
struct Around {
    std::ptrdiff_t e, w, n, s;
};

inline Around around(int i, int j, int nx, int ny, bool wx, bool wy) {
    const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(j) * nx + i;
    Around a;
    a.e = i + 1 < nx ? k + 1 : (wx ? k - (nx - 1) : -1);
    a.w = i > 0 ? k - 1 : (wx ? k + (nx - 1) : -1);
    a.n = j + 1 < ny ? k + nx : (wy ? static_cast<std::ptrdiff_t>(i) : -1);
    a.s = j > 0 ? k - nx : (wy ? static_cast<std::ptrdiff_t>(ny - 1) * nx + i : -1);
    return a;
}

// What a cell is to the sealed equations.
enum SealedKind : unsigned char {
    SEALED_FLUID = 0,  // momentum and pressure unknowns
    SEALED_OPEN = 1,   // open edge cell: pressure at the reference, momenta copied inward
    SEALED_SOLID = 2,  // wall, object or inflow: imposed momentum, no pressure gradient
};

// Thermodynamic pressure of the reacting modes: p0 with an open edge; in a closed domain the
// pressure that keeps the fluid's mass (set on the first property update).
struct ThermoPressure {
    bool ready = false, closed = false;
    double mass0 = 0, p = 0;
};

struct Sealed {
    int nx = 0, ny = 0;
    std::vector<unsigned char> kind, role;
    std::vector<double> obj_seen;   // object map the kinds were built from
    std::vector<double> fx, fy;     // mass flux through the east / north face of each cell
    std::vector<double> phi, src;   // projection potential and its source
    std::vector<double> target;     // face divergence each fluid cell must reach (-drho/dt)
    std::vector<double> pgauge;     // last physical pressure minus p0 (warm start)
    Multigrid mg;
    bool kinds_ready = false, faces_ready = false, pressure_ready = false;
    ThermoPressure thermo;
};

// Sizes everything for the case; false when the memory cannot be had.
bool sealed_allocate(Sealed& s, const Case& c);

// Cell kinds from the codes (rebuilt when the moving object has moved).
void sealed_refresh_kinds(const Case& c, const Fields& f, Sealed& s);

// Momentum right-hand sides of the fluid cells (0 elsewhere): finite-volume convection by
// the face mass fluxes and viscous stress with no-slip on solid faces.
void sealed_momentum_rhs(const Case& c, Fields& f, Sealed& s);

// Projection after the momentum update of `stage`; h = dt / nstages for the density rate.
// Sets p (absolute), pcorr (gauge) and f.eps (relative residual); reports the solve.
PressureReport sealed_project(const Case& c, Fields& f, Sealed& s, int stage,
                              const PressureHooks& hooks);

// Largest |face divergence + density change| over the fluid cells after the last projection,
// relative to the largest face flux / spacing; for tests and diagnostics.
double sealed_divergence(const Case& c, const Fields& f, const Sealed& s);

}  // namespace kb

// Small mode-3 cases built in code for the closed-wall tests: a uniform grid of square
// cells, gamma 1.4, the sealed treatment on.
#pragma once

#include <cmath>
#include <cstddef>

#include "compressible/euler.hpp"
#include "core/case.hpp"
#include "core/fields.hpp"
#include "solver/boundary.hpp"
#include "solver/integrate.hpp"

namespace kb::testcase {

inline Case sealed_case(int nx, int ny, double h, int opset, int periodic) {
    Case c;
    c.mode = 3;
    c.line98 = 1.0;
    c.nx = nx;
    c.ny = ny;
    c.dx = c.dy = h;
    c.lx = h * (nx - 1);
    c.ly = h * (ny - 1);
    c.periodic = periodic;
    // the stages of the program's scheme with this operator set
    c.opset = opset;
    for (int s = 0; s < kSchemeCount; ++s)
        if (kSchemes[s].opset == opset) c.scheme = s, c.nstages = kSchemes[s].stages;
    c.gamma = 1.4;
    c.R = 287.14;
    c.p0 = 1.0;
    return c;
}

inline std::size_t at(const Fields& f, int i, int j) {
    return static_cast<std::size_t>(j) * f.nx + i;
}

inline void set_state(const Case& c, Fields& f, std::size_t k, double rho, double u, double v,
                      double p) {
    f.rho[k] = rho;
    f.rhou[k] = rho * u;
    f.rhov[k] = rho * v;
    f.p[k] = p;
    f.rhox[k] = p / (c.gamma - 1.0) + 0.5 * rho * (u * u + v * v);
    f.T[k] = p / (c.R * rho);
}

// As the program starts a case (two boundary calls), then steps as its time loop does.
inline void start(const Case& c, Fields& f) {
    apply_boundary_conditions(c, f, false);
    apply_boundary_conditions(c, f, false);
}

inline void step(const Case& c, Fields& f, int n) {
    for (int s = 0; s < n; ++s) {
        compressible_step(c, f);
        if (c.nfilter != 0 && (s + 1) % c.nfilter == 0) filter_step(c, f);
        apply_boundary_conditions(c, f, true);
    }
}

inline bool solid(const Fields& f, std::size_t k) {
    return f.bc_code[k] == CELL_WALL || f.obj_code[k] == CELL_OBJECT;
}

// Sums of the fluid cells' conserved fields.
struct Totals {
    double mass = 0, xmom = 0, ymom = 0, energy = 0;
};

inline Totals fluid_totals(const Fields& f, int i0 = 0, int i1 = -1) {
    Totals t;
    if (i1 < 0) i1 = f.nx;
    for (int j = 0; j < f.ny; ++j)
        for (int i = i0; i < i1; ++i) {
            const std::size_t k = at(f, i, j);
            if (solid(f, k)) continue;
            t.mass += f.rho[k];
            t.xmom += f.rhou[k];
            t.ymom += f.rhov[k];
            t.energy += f.rhox[k];
        }
    return t;
}

}  // namespace kb::testcase

// Every field array of a case, allocated once per case.
#pragma once

#include <cstddef>
#include <vector>

#include "core/case.hpp"

namespace kb {

using Field = std::vector<double>;

struct Fields {
    int nx = 0, ny = 0;
    // state
    Field rho, rhou, rhov, p, rhoz, rhox, T, omega;
    // right-hand sides and stage stores
    Field rhs_rho, rhs_rhou, rhs_rhov, rhs_rhoz, rhs_rhox;
    Field old_rho, old_rhou, old_rhov, old_rhoz, old_rhox;
    // pressure step
    Field pcorr, prhs, rho_hist2, rho_hist1, rho_hist0;
    // scratch and display
    Field work1, work2, work3, work4, work5, work6, work7, work8, work9, disp_work;
    // cell codes
    Field bc_code, ic_code, obj_code;
    // tracer particles (np each) and per-step timing (nend entries)
    Field part_x, part_y;
    std::vector<int> step_ms;

    // solver state carried from step to step
    double objshift_x = 0, objshift_y = 0;  // object travel not yet turned into a cell move
    double eps = 0;                         // last pressure residual / 10

    std::size_t size() const { return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny); }
};

// Releases the previous arrays and allocates every array for an nx x ny grid.
// Returns false (arrays released) when the memory cannot be had.
bool allocate_fields(Fields& f, int nx, int ny, int np, int nend);
void release_fields(Fields& f);

}  // namespace kb

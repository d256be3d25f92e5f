// Every field array of a case, allocated once per case.
#pragma once

#include <cstddef>
#include <cstdint>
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
    int cell_edits = 0;  // edits that changed cells: the dumps then carry the cell codes
    // The painted codes, kept once a dump's edited codes replaced them, so that a replay of
    // an earlier dump without codes shows the painted cells again.
    Field painted_bc, painted_obj;
    // Residual of the last pressure solve: standard, the largest change of p in its last
    // block of ten sweeps over 10; sealed, the residual 2-norm relative to the source.
    double eps = 0;

    std::size_t size() const { return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny); }
};

// Every nx x ny array of a case, the set allocate_fields sizes.
inline constexpr Field Fields::*kGridFields[] = {
    &Fields::rho,       &Fields::rhou,      &Fields::rhov,      &Fields::p,
    &Fields::rhoz,      &Fields::rhs_rho,   &Fields::rhs_rhou,  &Fields::rhs_rhov,
    &Fields::pcorr,     &Fields::rhs_rhoz,  &Fields::disp_work, &Fields::old_rho,
    &Fields::old_rhou,  &Fields::old_rhov,  &Fields::old_rhoz,  &Fields::old_rhox,
    &Fields::rho_hist2, &Fields::rho_hist1, &Fields::rho_hist0, &Fields::prhs,
    &Fields::work9,     &Fields::work1,     &Fields::work2,     &Fields::work3,
    &Fields::work4,     &Fields::work5,     &Fields::work6,     &Fields::work7,
    &Fields::work8,     &Fields::bc_code,   &Fields::ic_code,   &Fields::obj_code,
    &Fields::omega,     &Fields::T,         &Fields::rhox,      &Fields::rhs_rhox,
};
inline constexpr std::size_t kGridFieldCount = sizeof kGridFields / sizeof kGridFields[0];

// nx x ny planes the view keeps beside the fields during a run (view/case_defaults.hpp).
inline constexpr int kViewPlanes = 3;

// Bytes allocate_fields asks for, plus `extra_planes` more nx x ny planes of doubles.
inline std::uint64_t case_bytes(int nx, int ny, int np, int nend, int extra_planes = 0) {
    const std::uint64_t cells = std::uint64_t(nx > 0 ? nx : 0) * std::uint64_t(ny > 0 ? ny : 0);
    return (kGridFieldCount + std::uint64_t(extra_planes)) * sizeof(double) * cells +
           2 * sizeof(double) * std::uint64_t(np > 0 ? np : 0) +
           sizeof(int) * std::uint64_t(nend > 0 ? nend : 0);
}

// Releases the previous arrays and allocates every array for an nx x ny grid.
// Returns false (arrays released) when the memory cannot be had.
bool allocate_fields(Fields& f, int nx, int ny, int np, int nend);
void release_fields(Fields& f);

}  // namespace kb

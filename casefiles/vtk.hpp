// ParaView files: one VTK XML ImageData file per dumped step and the time-series index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/case.hpp"

namespace kb {

// The seven arrays of one dump, as the dump files hold them (p_rel is p - p0).
struct DumpArrays {
    const double *rhou, *rhov, *rho, *rhoz, *T, *p_rel, *rhox;
};

// Writes the cells of one step as ImageData with raw appended data. Cell centres lie at
// (i*dx, j*dy), so the image starts half a cell below and left of the origin. bc_code and
// obj_code give the cell type (object cells win); either may be null. False with a reason
// on failure.
struct VtkScratch {  // derived arrays, grown once and reused between calls
    std::vector<double> values;
    std::vector<std::int32_t> types;
};
bool write_vti(const std::string& path, const Case& c, const DumpArrays& d, const double* bc_code,
               const double* obj_code, VtkScratch& scratch, std::string* err);

struct PvdEntry {
    std::string file;  // relative to the .pvd file
    double time = 0;
};
std::string pvd_text(const std::vector<PvdEntry>& entries);

}  // namespace kb

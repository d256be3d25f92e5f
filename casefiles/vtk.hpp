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

// Writes one step as ImageData with zlib-compressed appended cell data, bit for bit the
// values computed (the stream tracer takes cell vectors as they are). Cell centres lie at
// (i*dx, j*dy), so the image starts half a cell below and left of the origin. bc_code and obj_code give the cell
// type (object cells win); either may be null. False with a reason on failure.
struct VtkScratch {  // derived arrays and the packed file body, grown once and reused
    std::vector<double> values;
    std::vector<std::int32_t> types;
    std::vector<unsigned char> packed;
};
bool write_vti(const std::string& path, const Case& c, const DumpArrays& d, const double* bc_code,
               const double* obj_code, VtkScratch& scratch, std::string* err);

// Tracer particles as PolyData points (z = 0), one vertex cell each.
bool write_particles_vtp(const std::string& path, const double* x, const double* y,
                         std::size_t count, std::string* err);

struct PvdEntry {
    std::string file;  // relative to the .pvd file
    double time = 0;
};
std::string pvd_text(const std::vector<PvdEntry>& entries);

}  // namespace kb

/*
 * Writes one step as a VTK ImageData file with an XML head followed by raw binary blocks, and
 * builds the text of the time-series index. Velocity, scalar and xi are first derived into the
 * caller's scratch storage, while the other floating-point arrays are used straight from the dump.
 * A single list of arrays then drives both the head and the binary part, which keeps the declared
 * offsets in step with the bytes written.
 */
#include "casefiles/vtk.hpp"

#include "platform/files.hpp"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kb {

// Array memory goes to the file without byte swapping, so the host order has to match the
// byte_order declared in the head.
static_assert(std::endian::native == std::endian::little, "VTK files are written little-endian");

namespace {

// A borrowed view of one output array: the data must stay alive and unmoved until the file is
// written. The byte count excludes the 8-byte length written in front of it.
struct Array {
    const char* name;
    const char* type;  // Float64 or Int32
    int components;
    const void* data;
    std::size_t bytes;
};

std::string format_double(double v) {
    char buf[40];
    // Seventeen significant digits let a double be read back exactly; 0.1 becomes
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

bool write_vti(const std::string& path, const Case& c, const DumpArrays& d, const double* bc_code,
               const double* obj_code, VtkScratch& scratch, std::string* err) {
    const std::size_t n = static_cast<std::size_t>(c.nx) * static_cast<std::size_t>(c.ny);
    const bool scalar = c.scalar_on == 1;
    const bool xi = c.mode == 1 && c.xi_on == 1;
    const bool energy = c.mode == 3;

    // Velocity as 3-vectors (ParaView glyphs want three components), then scalar and xi.
    const std::size_t need = 3 * n + (scalar ? n : 0) + (xi ? n : 0);
    // The buffers only grow, so they may be longer than this step needs. Pointers are taken after
    // the resize because growing can move the storage.
    if (scratch.values.size() < need) scratch.values.resize(need);
    if (scratch.types.size() < n) scratch.types.resize(n);
    double* vel = scratch.values.data();
    for (std::size_t k = 0; k < n; ++k) {
        vel[3 * k] = d.rhou[k] / d.rho[k];
        vel[3 * k + 1] = d.rhov[k] / d.rho[k];
        vel[3 * k + 2] = 0.0;
    }
    // Optional arrays are packed behind the velocity. With n = 4, velocity takes 0..11, scalar
    // 12..15 and xi 16..19; without the scalar, xi starts at 12.
    double* next = vel + 3 * n;
    double* z = nullptr;
    if (scalar) {
        z = next;
        next += n;
        for (std::size_t k = 0; k < n; ++k) z[k] = d.rhoz[k] / d.rho[k];
    }
    double* x = nullptr;
    if (xi) {
        x = next;
        next += n;
        for (std::size_t k = 0; k < n; ++k) x[k] = d.rhox[k] / d.rho[k];
    }
    std::int32_t* type = scratch.types.data();
    for (std::size_t k = 0; k < n; ++k) {
        // Without boundary codes each cell starts as fluid, and an object code still overrides it.
        double code = bc_code ? bc_code[k] : CELL_FLUID;
        if (obj_code && obj_code[k] == CELL_OBJECT) code = CELL_OBJECT;
        type[k] = static_cast<std::int32_t>(code);
    }

    std::vector<Array> arrays;
    arrays.push_back({"density", "Float64", 1, d.rho, n * 8});
    arrays.push_back({"velocity", "Float64", 3, vel, 3 * n * 8});
    arrays.push_back({"pressure_minus_p0", "Float64", 1, d.p_rel, n * 8});
    arrays.push_back({"temperature", "Float64", 1, d.T, n * 8});
    if (scalar) arrays.push_back({"scalar", "Float64", 1, z, n * 8});
    if (xi) arrays.push_back({"xi", "Float64", 1, x, n * 8});
    if (energy) arrays.push_back({"total_energy", "Float64", 1, d.rhox, n * 8});
    arrays.push_back({"cell_type", "Int32", 1, type, n * 4});

    std::string head;
    head += "<?xml version=\"1.0\"?>\n";
    head += "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" "
            "header_type=\"UInt64\">\n";
    // Extents count grid points, one more than the cells per direction: nx = 4 and ny = 3 give "0
    // 4 0 3 0 0", which is 4 by 3 cells in a flat image.
    const std::string extent = "0 " + std::to_string(c.nx) + " 0 " + std::to_string(c.ny) + " 0 0";
    head += "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + format_double(-0.5 * c.dx) +
            " " + format_double(-0.5 * c.dy) + " 0\" Spacing=\"" + format_double(c.dx) + " " +
            format_double(c.dy) + " " + format_double(c.dx) + "\">\n";
    head += "    <Piece Extent=\"" + extent + "\">\n";
    head += "      <CellData Scalars=\"density\" Vectors=\"velocity\">\n";
    // Offsets count from the byte after the underscore and include each length prefix. With n = 4,
    // density is at 0, velocity at 8 + 32 = 40 and pressure at 40 + 8 + 96 = 144.
    std::uint64_t offset = 0;
    for (const Array& a : arrays) {
        head += "        <DataArray type=\"" + std::string(a.type) + "\" Name=\"" + a.name +
                "\" NumberOfComponents=\"" + std::to_string(a.components) +
                "\" format=\"appended\" offset=\"" + std::to_string(offset) + "\"/>\n";
        offset += 8 + a.bytes;
    }
    head += "      </CellData>\n    </Piece>\n  </ImageData>\n";
    head += "  <AppendedData encoding=\"raw\">\n   _";

    // A fresh temporary name: a link planted under a fixed one would be followed.
    const bool ok = write_file_atomically(path, [&](std::FILE* out) {
        bool good = std::fwrite(head.data(), 1, head.size(), out) == head.size();
        for (const Array& a : arrays) {
            // The prefix must be 64 bits wide to match header_type UInt64. Once a write fails,
            // good stays false and the remaining writes are skipped.
            const std::uint64_t bytes = a.bytes;
            good = good && std::fwrite(&bytes, sizeof bytes, 1, out) == 1;
            good = good && std::fwrite(a.data, 1, a.bytes, out) == a.bytes;
        }
        static const char tail[] = "\n  </AppendedData>\n</VTKFile>\n";
        // The minus one leaves out the string's terminating NUL.
        return good && std::fwrite(tail, 1, sizeof tail - 1, out) == sizeof tail - 1;
    });
    if (!ok && err) *err = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

std::string pvd_text(const std::vector<PvdEntry>& entries) {
    std::string s = "<?xml version=\"1.0\"?>\n"
                    "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                    "  <Collection>\n";
    // Entries keep the caller's order, and an empty list still gives a complete collection. File
    // names go in as they are, so they must already be valid inside an XML attribute.
    for (const PvdEntry& e : entries)
        s += "    <DataSet timestep=\"" + format_double(e.time) + "\" group=\"\" part=\"0\" file=\"" +
             e.file + "\"/>\n";
    s += "  </Collection>\n</VTKFile>\n";
    return s;
}

}  // namespace kb

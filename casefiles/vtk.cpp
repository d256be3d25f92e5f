/*
 * Turns a dumped step into a ParaView image file, tracer positions into a point file, and a list
 * of steps into index text. Both binary writers build two buffers side by side: an XML header
 * naming each array with its byte offset, and a blob to which append_compressed adds that array's
 * bytes. The offset is the blob's size before the append, so header lines and appends must keep
 * the same order. Header, blob and closing tags go out in one atomic write, after compression has
 * succeeded. The index is just returned as text.
 */
#include "casefiles/vtk.hpp"

#include "platform/files.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace kb {

// Arrays and block headers are copied byte for byte from memory while the XML declares
// LittleEndian, so a big-endian build would write swapped numbers.
static_assert(std::endian::native == std::endian::little, "VTK files are written little-endian");

namespace {

// Describes one array without owning it: data must stay in place until the array is packed, and
// bytes must match the tuple count times components times the size of type.
struct Array {
    const char* name;
    const char* type;  // Float64 or Int32
    int components;
    const void* data;
    std::size_t bytes;
};

// Seventeen significant digits let a double read back to the same value; the longest such text,
// about 24 characters, fits the buffer.
std::string format_double(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Blocks of this many bytes are compressed one by one, as VTK's zlib reader expects.
constexpr std::size_t kBlock = 1 << 16;

// Appends one array in VTK's compressed appended layout: the block count, the block size,
// the size of the last block, each block's compressed size (all UInt64), then the blocks.
bool append_compressed(const void* data, std::size_t bytes, std::vector<unsigned char>& out) {
    // Rounds up: 150000 bytes give 3 blocks, the last holding 150000 - 131072 = 18928, and exactly
    // 65536 give 1 full block. No bytes give 0 blocks and a bare 24-byte header.
    const std::size_t blocks = bytes == 0 ? 0 : (bytes + kBlock - 1) / kBlock;
    const std::size_t head_at = out.size();
    // Header space is reserved first because a block's compressed size is known only once it is
    // packed; the sizes are filled in afterwards at head_at.
    out.resize(head_at + 8 * (3 + blocks));
    std::uint64_t head[3] = {blocks, kBlock, blocks ? bytes - (blocks - 1) * kBlock : 0};
    // A lone block states its own length as the block size, so 800 bytes give 1, 800, 800.
    if (blocks == 1) head[1] = bytes;
    std::memcpy(out.data() + head_at, head, sizeof head);
    const unsigned char* in = static_cast<const unsigned char*>(data);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t len = std::min(kBlock, bytes - b * kBlock);
        // compressBound gives the worst case: out grows by that much, compress2 replaces room with
        // the size really used, and the second resize cuts off the rest. Each resize may move the
        // buffer, hence out.data() is asked for anew instead of being kept.
        uLongf room = compressBound(static_cast<uLong>(len));
        const std::size_t at = out.size();
        out.resize(at + room);
        if (compress2(out.data() + at, &room, in + b * kBlock, static_cast<uLong>(len), 6) != Z_OK)
            return false;
        out.resize(at + room);
        const std::uint64_t size = room;
        std::memcpy(out.data() + head_at + 8 * (3 + b), &size, sizeof size);
    }
    return true;
}

}  // namespace

bool write_vti(const std::string& path, const Case& c, const DumpArrays& d, const double* bc_code,
               const double* obj_code, VtkScratch& scratch, std::string* err) {
    const int nx = c.nx, ny = c.ny;
    const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    const bool scalar = c.scalar_on == 1;
    const bool xi = c.mode == 1 && c.xi_on == 1;
    const bool energy = c.mode == 3;

    // Velocity as 3-vectors (ParaView glyphs want three components), speed, vorticity, then
    // scalar and xi.
    const std::size_t need = 3 * n + 2 * n + (scalar ? n : 0) + (xi ? n : 0);
    // Sized before any pointer is taken, since vel, speed, vort, z and x point into this one
    // vector and a later resize could leave them dangling. It never shrinks here, so a smaller
    // case uses just the front.
    if (scratch.values.size() < need) scratch.values.resize(need);
    if (scratch.types.size() < n) scratch.types.resize(n);
    double* vel = scratch.values.data();
    for (std::size_t k = 0; k < n; ++k) {
        vel[3 * k] = d.rhou[k] / d.rho[k];
        vel[3 * k + 1] = d.rhov[k] / d.rho[k];
        vel[3 * k + 2] = 0.0;
    }
    double* speed = vel + 3 * n;
    for (std::size_t k = 0; k < n; ++k) speed[k] = std::hypot(vel[3 * k], vel[3 * k + 1]);
    // dv/dx - du/dy, central inside, one-sided on the edges.
    double* vort = speed + n;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // Clamped neighbours let one formula serve inside and edge: with nx = 4, i = 2 uses
            // cells 1 and 3 over 2*dx, and i = 0 uses cells 0 and 1 over dx. A grid one cell wide
            // has ir == il and gets 0.
            const int il = std::max(i - 1, 0), ir = std::min(i + 1, nx - 1);
            const int jd = std::max(j - 1, 0), ju = std::min(j + 1, ny - 1);
            const std::size_t k = static_cast<std::size_t>(j) * nx + i;
            auto at = [&](int ii, int jj) { return static_cast<std::size_t>(jj) * nx + ii; };
            const double dvdx = ir > il ? (vel[3 * at(ir, j) + 1] - vel[3 * at(il, j) + 1]) /
                                              ((ir - il) * c.dx)
                                        : 0.0;
            const double dudy =
                ju > jd ? (vel[3 * at(i, ju)] - vel[3 * at(i, jd)]) / ((ju - jd) * c.dy) : 0.0;
            vort[k] = dvdx - dudy;
        }
    // Marks the first free value, so xi follows the scalar when there is one and the vorticity
    // when not. The sizes summed in need must match these steps.
    double* next = vort + n;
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
        // Without bc_code a cell counts as fluid; an object cell then overrides whichever code was
        // there.
        double code = bc_code ? bc_code[k] : CELL_FLUID;
        if (obj_code && obj_code[k] == CELL_OBJECT) code = CELL_OBJECT;
        type[k] = static_cast<std::int32_t>(code);
    }
    std::vector<Array> cells;
    // Density, pressure, temperature and total energy are packed straight from the dump arrays,
    // the others from scratch. rhox serves two cases: divided by rho it is xi in mode 1, undivided
    // it is the total energy in mode 3.
    cells.push_back({"density", "Float64", 1, d.rho, n * 8});
    cells.push_back({"velocity", "Float64", 3, vel, 3 * n * 8});
    cells.push_back({"pressure_minus_p0", "Float64", 1, d.p_rel, n * 8});
    cells.push_back({"temperature", "Float64", 1, d.T, n * 8});
    cells.push_back({"speed", "Float64", 1, speed, n * 8});
    cells.push_back({"vorticity", "Float64", 1, vort, n * 8});
    if (scalar) cells.push_back({"scalar", "Float64", 1, z, n * 8});
    if (xi) cells.push_back({"xi", "Float64", 1, x, n * 8});
    if (energy) cells.push_back({"total_energy", "Float64", 1, d.rhox, n * 8});
    cells.push_back({"cell_type", "Int32", 1, type, n * 4});
    std::vector<unsigned char>& blob = scratch.packed;
    // Clearing makes the offsets start at 0 but keeps the capacity for the next step.
    blob.clear();
    std::string head;
    head += "<?xml version=\"1.0\"?>\n";
    head += "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" "
            "header_type=\"UInt64\" compressor=\"vtkZLibDataCompressor\">\n";
    // The extent counts points, not cells: 0 to nx is nx + 1 points and so nx cells, matching the
    // n values per array. In z there is a single layer of points, which makes the image flat.
    const std::string extent = "0 " + std::to_string(nx) + " 0 " + std::to_string(ny) + " 0 0";
    head += "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + format_double(-0.5 * c.dx) +
            " " + format_double(-0.5 * c.dy) + " 0\" Spacing=\"" + format_double(c.dx) + " " +
            format_double(c.dy) + " " + format_double(c.dx) + "\">\n";
    head += "    <Piece Extent=\"" + extent + "\">\n";
    auto section = [&](const char* tag, const std::vector<Array>& arrays) {
        head += std::string("      <") + tag + " Scalars=\"density\" Vectors=\"velocity\">\n";
        for (const Array& a : arrays) {
            head += "        <DataArray type=\"" + std::string(a.type) + "\" Name=\"" + a.name +
                    "\" NumberOfComponents=\"" + std::to_string(a.components) +
                    "\" format=\"appended\" offset=\"" + std::to_string(blob.size()) + "\"/>\n";
            // A failure leaves head and blob half built; write_vti then returns before the file is
            // touched.
            if (!append_compressed(a.data, a.bytes, blob)) return false;
        }
        head += std::string("      </") + tag + ">\n";
        return true;
    };
    if (!section("CellData", cells)) {
        if (err) *err = "cannot compress the arrays of " + path;
        return false;
    }
    head += "    </Piece>\n  </ImageData>\n";
    // The underscore marks the start of the raw data and offsets count from the byte after it, so
    // the blob must follow head with nothing in between.
    head += "  <AppendedData encoding=\"raw\">\n   _";

    // A fresh temporary name: a link planted under a fixed one would be followed.
    const bool ok = write_file_atomically(path, [&](std::FILE* out) {
        // A short write makes the result false and skips the remaining parts, and the callback
        // hands that result back to write_file_atomically.
        bool good = std::fwrite(head.data(), 1, head.size(), out) == head.size();
        good = good && std::fwrite(blob.data(), 1, blob.size(), out) == blob.size();
        static const char tail[] = "\n  </AppendedData>\n</VTKFile>\n";
        // sizeof tail counts the terminating zero, which must not reach the file.
        return good && std::fwrite(tail, 1, sizeof tail - 1, out) == sizeof tail - 1;
    });
    if (!ok && err) *err = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

bool write_particles_vtp(const std::string& path, const double* x, const double* y,
                         std::size_t count, std::string* err) {
    std::vector<double> xyz(3 * count);
    std::vector<std::int64_t> conn(count), offsets(count);
    for (std::size_t k = 0; k < count; ++k) {
        xyz[3 * k] = x[k];
        xyz[3 * k + 1] = y[k];
        xyz[3 * k + 2] = 0;
        // Each point is its own vertex cell. For 3 particles conn is 0, 1, 2, and offsets, which
        // holds the end of each cell's run in conn, is 1, 2, 3.
        conn[k] = static_cast<std::int64_t>(k);
        offsets[k] = static_cast<std::int64_t>(k + 1);
    }
    std::vector<unsigned char> blob;
    std::string head = "<?xml version=\"1.0\"?>\n"
                       "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" "
                       "header_type=\"UInt64\" compressor=\"vtkZLibDataCompressor\">\n"
                       "  <PolyData>\n    <Piece NumberOfPoints=\"" +
                       std::to_string(count) + "\" NumberOfVerts=\"" + std::to_string(count) +
                       "\" NumberOfLines=\"0\" NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n";
    // Adds one XML line and its packed bytes together, one array per call, so that the Points and
    // Verts tags can be placed between calls.
    auto array = [&](const char* type, const char* name, int comps, const void* data,
                     std::size_t bytes) {
        head += std::string("        <DataArray type=\"") + type + "\" Name=\"" + name +
                "\" NumberOfComponents=\"" + std::to_string(comps) +
                "\" format=\"appended\" offset=\"" + std::to_string(blob.size()) + "\"/>\n";
        return append_compressed(data, bytes, blob);
    };
    head += "      <Points>\n";
    bool good = array("Float64", "position", 3, xyz.data(), xyz.size() * 8);
    head += "      </Points>\n      <Verts>\n";
    // After a failed array the && skips the later ones; good is tested before anything is written.
    good = good && array("Int64", "connectivity", 1, conn.data(), conn.size() * 8);
    good = good && array("Int64", "offsets", 1, offsets.data(), offsets.size() * 8);
    head += "      </Verts>\n    </Piece>\n  </PolyData>\n  <AppendedData encoding=\"raw\">\n   _";
    if (!good) {
        if (err) *err = "cannot compress the particles of " + path;
        return false;
    }
    const bool ok = write_file_atomically(path, [&](std::FILE* out) {
        bool fine = std::fwrite(head.data(), 1, head.size(), out) == head.size();
        fine = fine && std::fwrite(blob.data(), 1, blob.size(), out) == blob.size();
        static const char tail[] = "\n  </AppendedData>\n</VTKFile>\n";
        return fine && std::fwrite(tail, 1, sizeof tail - 1, out) == sizeof tail - 1;
    });
    if (!ok && err) *err = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

// Keeps the entries in the order given; an empty list yields a collection without data sets.
std::string pvd_text(const std::vector<PvdEntry>& entries) {
    std::string s = "<?xml version=\"1.0\"?>\n"
                    "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                    "  <Collection>\n";
    for (const PvdEntry& e : entries)
        s += "    <DataSet timestep=\"" + format_double(e.time) + "\" group=\"\" part=\"0\" file=\"" +
             e.file + "\"/>\n";
    s += "  </Collection>\n</VTKFile>\n";
    return s;
}

}  // namespace kb

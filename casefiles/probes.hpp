// Point probes (probes.txt), domain integrals, and their CSV logs.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

struct ProbePoint {
    double x = 0, y = 0;  // metres
};

struct ProbeList {
    std::vector<ProbePoint> points;
    std::vector<std::string> problems;  // one line each, naming the file line
    std::string text;  // what read_probes_file read (whole lines), for the run's backup
};

// Most points a case samples, and the most of probes.txt that is read: each point costs a
// column group of every probes.csv row, so the file is bounded before anything is sized.
constexpr std::size_t kMaxProbePoints = 1000;
constexpr std::size_t kMaxProbesFileBytes = 1 << 20;

// One point per line ("x y", commas allowed), '#' starts a comment. Points must lie within
// the cell centres, 0..lx by 0..ly; other lines are reported and skipped. Reading stops at
// the line of point kMaxProbePoints + 1, which is reported.
ProbeList parse_probes(const std::string& text, double lx, double ly);

// parse_probes of the file at path, opened only when it is a regular file (a FIFO would
// block the run) and read up to kMaxProbesFileBytes. *found: the name exists.
ProbeList read_probes_file(const char* path, double lx, double ly, bool* found);

// Bytes of the probes.csv buffer for `lines` rows of `points` points: the rows between two
// output steps, but never more than kMaxLogBuffer (a fuller buffer is written early).
constexpr std::size_t kMaxLogBuffer = 8 << 20;
std::size_t probe_log_capacity(std::size_t lines, std::size_t points);

// The six column names of a probe, named by its position with their units:
// "u_x0.8_y0.5 [m/s]", "v_...", "p_minus_p0_... [Pa]", "rho_... [kg/m^3]", "T_... [K]", "scalar_... [1]".
std::vector<std::string> probe_column_names(const ProbePoint& p);

// The header line of history.csv (with its newline): names with their units in brackets.
const char* history_header();

// Bilinear weights between the four cell centres around a point.
struct Stencil {
    std::size_t k00 = 0;  // lower-left cell; the others are +1, +nx, +nx+1
    double wx = 0, wy = 0;
};
Stencil probe_stencil(const ProbePoint& p, const Case& c);

// u, v, p - p0, rho, T, scalar at a point; u, v and scalar are interpolated as velocities
// and fractions (divided by rho at each corner first).
struct ProbeSample {
    double u, v, p_rel, rho, T, scalar;
};
ProbeSample sample_probe(const Case& c, const Fields& f, const Stencil& s);

// Wall cells not joined (through side neighbours) to a wall on the domain edge: painted
// obstacles, as opposed to the channel's own walls. Returns whether there is any.
bool find_obstacles(const Fields& f, std::vector<unsigned char>& obstacle);

struct Integrals {
    double mass = 0;            // kg per metre of depth, over the cells that are not solid
    double kinetic = 0;         // J per metre
    double flux_left = 0;       // m^2/s through the first column (positive in +x)
    double flux_right = 0;      // m^2/s through the last column
    double force_x = 0, force_y = 0;  // N per metre on the obstacles and the moving object
    double moment = 0;  // N m per metre about (mx, my), counter-clockwise positive
    double wall_force_x = 0, wall_force_y = 0;  // N per metre on the walls joined to an edge
    bool has_solid = false, has_wall = false;
};
// obstacle from find_obstacles (may be empty: no painted obstacle); (mx, my) the moment
// centre.
Integrals domain_integrals(const Case& c, const Fields& f,
                           const std::vector<unsigned char>& obstacle, double mx = 0,
                           double my = 0);

// A restart from step `step` cuts a per-step log back to its header and the rows up to that
// step: the rows after it (and a last line cut short by a kill) are rewritten by the run.
// Only a regular file is touched, never through a link. A missing file is fine.
bool cut_log_after_step(const std::string& path, int step, std::string* err);

// Text lines collected in a fixed buffer and written out in one go. The buffer is sized at
// open; a line that would not fit first flushes what is there.
class CsvLog {
public:
    CsvLog() = default;
    CsvLog(const CsvLog&) = delete;
    CsvLog& operator=(const CsvLog&) = delete;
    ~CsvLog() { close(); }

    // append: keep existing rows (a restart); the header is written only to a new file.
    bool open(const std::string& path, const std::string& header, bool append,
              std::size_t capacity, std::string* err);
    bool is_open() const { return out_ != nullptr; }
    // printf-style; the line's text must include its own newline.
    void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void flush();
    void close();

private:
    std::FILE* out_ = nullptr;
    std::vector<char> buf_;
    std::size_t used_ = 0;
};

}  // namespace kb

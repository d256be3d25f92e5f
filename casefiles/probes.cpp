/*
 * Turns a probe list into sampling stencils, sums the flow field into domain totals and forces on
 * solids, and keeps per-step CSV logs. Probe text becomes points in parse_probes, probe_stencil
 * fixes the cells and weights of a point once, and sample_probe applies them to the current
 * fields. The mask from find_obstacles goes into domain_integrals, where it decides which wall
 * cells count as body and which as channel wall. On a restart a log has to pass through
 * cut_log_after_step before CsvLog opens it for appending, or rows of later steps would stand
 * ahead of the new ones.
 */
#include "casefiles/probes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/files.hpp"

namespace kb {

namespace {

// An empty mask means that there is no painted obstacle, so it is tested before it is indexed.
// Object cells count as solid whatever the mask says.
bool solid(const Fields& f, const std::vector<unsigned char>& obstacle, std::size_t k) {
    return (!obstacle.empty() && obstacle[k]) || f.obj_code[k] == CELL_OBJECT;
}

}  // namespace

ProbeList parse_probes(const std::string& text, double lx, double ly) {
    ProbeList out;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        // Separators become blanks, so the tests below need to know only the space: "0.8,0.5\r"
        // turns into "0.8 0.5 ". Lines left blank are skipped without a message but still counted,
        // which keeps the reported line numbers true.
        for (char& ch : line)
            if (ch == ',' || ch == '\t' || ch == '\r') ch = ' ';
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        const char* s = line.c_str();
        char* end = nullptr;
        errno = 0;
        // strtod leaves its end pointer at the start when it finds no number, which tells a
        // missing number from a 0. "0.8" alone fails at the second call, and "0.8 0.5 7" fails
        // because text is left over.
        const double x = std::strtod(s, &end);
        const char* after_x = end;
        const double y = std::strtod(after_x, &end);
        const bool two_numbers = after_x != s && end != after_x &&
                                 std::string(end).find_first_not_of(' ') == std::string::npos;
        const std::string where = "probes.txt line " + std::to_string(number) + ": ";
        // strtod also accepts "nan" and "inf". NaN makes each range comparison false, so without
        // the isfinite tests it would pass as a point inside the domain.
        if (!two_numbers) {
            out.problems.push_back(where + "expected two numbers \"x y\" in metres");
        } else if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || x > lx || y < 0 ||
                   y > ly) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "point (%g, %g) lies outside the domain 0..%g by 0..%g",
                          x, y, lx, ly);
            out.problems.push_back(where + buf);
        } else if (out.points.size() >= kMaxProbePoints) {
            // Reached only by a line that would otherwise be accepted, so bad lines after the last
            // permitted point are still reported one by one.
            out.problems.push_back(where + "more than " + std::to_string(kMaxProbePoints) +
                                   " points; this line and the rest of the file are ignored");
            break;
        } else {
            out.points.push_back({x, y});
        }
    }
    return out;
}

ProbeList read_probes_file(const char* path, double lx, double ly, bool* found) {
    ProbeList out;
    *found = false;
    // lstat looks at the name itself, so a link whose target is gone still sets *found.
    struct stat st {};
    if (::lstat(path, &st) != 0) return out;
    *found = true;
    std::FILE* in = fopen_regular(path, "rb");
    if (!in) {
        out.problems.push_back(std::string(path) + " cannot be read: " + std::strerror(errno) +
                               " (it needs to be a regular file); no probes are written");
        return out;
    }
    // Asks for one byte more than the limit: getting it shows that the file is too long, while a
    // file of exactly the limit passes uncut.
    std::string text(kMaxProbesFileBytes + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), in));
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        out.problems.push_back(std::string(path) + " cannot be read; no probes are written");
        return out;
    }
    bool cut = false;
    if (text.size() > kMaxProbesFileBytes) {
        // Only whole lines are read.
        const std::size_t last = text.rfind('\n', kMaxProbesFileBytes - 1);
        // Cuts just after the last line end within the limit. A line broken in the middle could
        // still parse, with "0.8 0.51" read as "0.8 0.5". Without a line end nothing is kept.
        text.resize(last == std::string::npos ? 0 : last + 1);
        cut = true;
    }
    out = parse_probes(text, lx, ly);
    // Set after the parse, because the assignment above replaces the whole list.
    out.text = text;
    if (cut && out.points.size() < kMaxProbePoints)
        out.problems.push_back(std::string(path) + " is larger than " +
                               std::to_string(kMaxProbesFileBytes >> 20) +
                               " MiB; only its first MiB is read");
    return out;
}

std::size_t probe_log_capacity(std::size_t lines, std::size_t points) {
    // For example, 100 lines of 3 points give 100 * (64 + 360) = 42400 bytes. Both factors are
    // capped before they are multiplied, so huge arguments cannot overflow the product.
    const std::size_t row = 64 + 120 * std::min(points, kMaxProbePoints);
    return std::min(std::min(lines, std::size_t{4096}) * row, kMaxLogBuffer);
}

// The columns follow the member order of ProbeSample, from u to scalar; whoever writes the rows
// has to keep to the same order.
std::vector<std::string> probe_column_names(const ProbePoint& p) {
    char at[80];
    std::snprintf(at, sizeof at, "_x%.6g_y%.6g", p.x, p.y);
    return {std::string("u") + at + " [m/s]",      std::string("v") + at + " [m/s]",
            std::string("p_minus_p0") + at + " [Pa]",std::string("rho") + at + " [kg/m^3]",
            std::string("T") + at + " [K]",        std::string("scalar") + at + " [1]"};
}

// The step comes first because cut_log_after_step judges a row by its leading integer and takes a
// first line without one for the header.
const char* history_header() {
    return "step,time [s],mass [kg/m],kinetic_energy [J/m],flux_left [m^2/s],flux_right [m^2/s],"
           "p_residual,sweeps,force_x [N/m],force_y [N/m],wall_force_x [N/m],wall_force_y [N/m],"
           "moment [N m/m],Cd [1],Cl [1],Cm [1],heat_hot [kg K/(m^2 s)],"
           "heat_cold [kg K/(m^2 s)],Nu_hot [1],Nu_cold [1]\n";
}

Stencil probe_stencil(const ProbePoint& p, const Case& c) {
    Stencil s;
    // Splits a position into a lower cell index and the weight of the next cell. With h = 0.1 and
    // n = 11, position 0.83 gives index 8 and a weight of about 0.3.
    auto axis = [](double pos, double h, int n, int* i0, double* w) {
        if (n < 2) {
            *i0 = 0;
            *w = 0;
            return;
        }
        double fi = pos / h;
        // Written as a negation so that NaN becomes 0 too; converting NaN to int would be
        // undefined.
        if (!(fi > 0)) fi = 0;
        int i = static_cast<int>(std::floor(fi));
        // On the last cell centre the index steps back by one and the weight becomes 1: fi = 10
        // with n = 11 gives index 9, so the upper neighbour stays inside the grid.
        if (i > n - 2) i = n - 2;
        double t = fi - i;
        if (t > 1) t = 1;
        *i0 = i;
        *w = t;
    };
    int i0 = 0, j0 = 0;
    axis(p.x, c.dx, c.nx, &i0, &s.wx);
    axis(p.y, c.dy, c.ny, &j0, &s.wy);
    s.k00 = static_cast<std::size_t>(j0) * c.nx + i0;
    return s;
}

ProbeSample sample_probe(const Case& c, const Fields& f, const Stencil& s) {
    // On an axis of one cell the offset is 0, so the same cell is read again, with weight 0,
    // instead of one beyond the grid.
    const std::size_t dx1 = f.nx > 1 ? 1 : 0, dy1 = f.ny > 1 ? static_cast<std::size_t>(f.nx) : 0;
    const std::size_t k[4] = {s.k00, s.k00 + dx1, s.k00 + dy1, s.k00 + dy1 + dx1};
    // The weights follow the order of k and add up to 1: wx = 0.25 and wy = 0.5 give 0.375, 0.125,
    // 0.375, 0.125. Corners in solid cells are not left out.
    const double w[4] = {(1 - s.wx) * (1 - s.wy), s.wx * (1 - s.wy), (1 - s.wx) * s.wy,
                         s.wx * s.wy};
    ProbeSample out{0, 0, 0, 0, 0, 0};
    for (int m = 0; m < 4; ++m) {
        const std::size_t q = k[m];
        const double r = f.rho[q];
        out.u += w[m] * f.rhou[q] / r;
        out.v += w[m] * f.rhov[q] / r;
        out.p_rel += w[m] * (f.p[q] - c.p0);
        out.rho += w[m] * r;
        out.T += w[m] * f.T[q];
        out.scalar += w[m] * f.rhoz[q] / r;
    }
    return out;
}

// Marks the wall cells, then floods from those on the four edges and clears what it reaches; what
// stays marked is an obstacle. Cells that touch only at a corner are not joined, and an obstacle
// that touches an edge counts as channel wall.
bool find_obstacles(const Fields& f, std::vector<unsigned char>& obstacle) {
    const int nx = f.nx, ny = f.ny;
    const std::size_t n = f.size();
    obstacle.assign(n, 0);
    // 1 = wall not yet reached from the edge; flood from the edge walls clears them.
    std::vector<std::size_t> stack;
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) obstacle[k] = f.bc_code[k] == CELL_WALL;
    // The mark is cleared on pushing, not on popping, so a cell enters the stack at most once,
    // even a grid corner offered by two edge loops.
    auto push = [&](int i, int j) {
        if (i < 0 || j < 0 || i >= nx || j >= ny) return;
        const std::size_t k = static_cast<std::size_t>(j) * nx + i;
        if (!obstacle[k]) return;
        obstacle[k] = 0;
        stack.push_back(k);
    };
    for (int i = 0; i < nx; ++i) {
        push(i, 0);
        push(i, ny - 1);
    }
    for (int j = 0; j < ny; ++j) {
        push(0, j);
        push(nx - 1, j);
    }
    while (!stack.empty()) {
        const std::size_t k = stack.back();
        stack.pop_back();
        const int i = static_cast<int>(k % nx), j = static_cast<int>(k / nx);
        push(i - 1, j);
        push(i + 1, j);
        push(i, j - 1);
        push(i, j + 1);
    }
    for (std::size_t k = 0; k < n; ++k) any = any || obstacle[k];
    // The empty mask is the agreed sign for "no obstacle", which solid tests for.
    if (!any) obstacle.clear();
    return any;
}

Integrals domain_integrals(const Case& c, const Fields& f,
                           const std::vector<unsigned char>& obstacle, double mx, double my) {
    Integrals out;
    const int nx = f.nx, ny = f.ny;
    const double area = c.dx * c.dy;
    double mass = 0, ke = 0;
    for (std::size_t k = 0, n = f.size(); k < n; ++k) {
        // Leaves out both kinds of wall cell, edge walls and painted obstacles, as well as the
        // object.
        if (f.bc_code[k] == CELL_WALL || f.obj_code[k] == CELL_OBJECT) continue;
        mass += f.rho[k];
        ke += 0.5 * (f.rhou[k] * f.rhou[k] + f.rhov[k] * f.rhov[k]) / f.rho[k];
    }
    out.mass = mass * area;
    out.kinetic = ke * area;

    double left = 0, right = 0;
    // Sums velocity, not momentum, so the result is a volume flux. Only wall cells are skipped
    // here.
    for (int j = 0; j < ny; ++j) {
        const std::size_t a = static_cast<std::size_t>(j) * nx, b = a + nx - 1;
        if (f.bc_code[a] != CELL_WALL) left += f.rhou[a] / f.rho[a];
        if (f.bc_code[b] != CELL_WALL) right += f.rhou[b] / f.rho[b];
    }
    out.flux_left = left * c.dy;
    out.flux_right = right * c.dy;

    // Pressure and viscous shear on every solid face that borders fluid: the pressure of the
    // fluid cell pushes on the face, the shear is the tangential velocity difference over
    // the centre distance times the viscosity. Edge walls are summed apart.
    double fx = 0, fy = 0, mz = 0, wx = 0, wy = 0;
    bool any = false, any_wall = false;
    const double mu = c.visc;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * nx + i;
            const bool body = solid(f, obstacle, k);
            if (!body && f.bc_code[k] != CELL_WALL) continue;
            (body ? any : any_wall) = true;
            // The solid cell's own velocity, so shear on a moving object comes from the difference
            // to the fluid beside it.
            const double us = f.rhou[k] / f.rho[k], vs = f.rhov[k] / f.rho[k];
            // Positions outside the grid are not fluid, so solid faces on the domain edge add no
            // force, and nothing wraps around in a periodic case.
            auto fluid = [&](int ii, int jj, std::size_t* q) {
                if (ii < 0 || jj < 0 || ii >= nx || jj >= ny) return false;
                *q = static_cast<std::size_t>(jj) * nx + ii;
                return f.bc_code[*q] != CELL_WALL && f.obj_code[*q] != CELL_OBJECT;
            };
            double& sx = body ? fx : wx;
            double& sy = body ? fy : wy;
            const double x = i * c.dx, y = j * c.dy;
            // (px, py) is the face centre and (ax, ay) the force on it. The moment is arm cross
            // force: an arm of (1, 0) with a force of (0, 2) gives +2. Edge walls add none.
            auto add = [&](double px, double py, double ax, double ay) {
                sx += ax;
                sy += ay;
                if (body) mz += (px - mx) * ay - (py - my) * ax;
            };
            std::size_t q = 0;
            if (fluid(i - 1, j, &q))  // face on the left, normal into the solid is +x
                add(x - 0.5 * c.dx, y, (f.p[q] - c.p0) * c.dy,
                    mu * (f.rhov[q] / f.rho[q] - vs) / c.dx * c.dy);
            // Pressure on this side pushes towards -x, hence the sign. With p - p0 at 10 on the
            // left, 4 on the right and dy = 0.01, the cell gets 0.1 - 0.04 = 0.06 in +x.
            if (fluid(i + 1, j, &q))
                add(x + 0.5 * c.dx, y, -(f.p[q] - c.p0) * c.dy,
                    mu * (f.rhov[q] / f.rho[q] - vs) / c.dx * c.dy);
            if (fluid(i, j - 1, &q))
                add(x, y - 0.5 * c.dy, mu * (f.rhou[q] / f.rho[q] - us) / c.dy * c.dx,
                    (f.p[q] - c.p0) * c.dx);
            if (fluid(i, j + 1, &q))
                add(x, y + 0.5 * c.dy, mu * (f.rhou[q] / f.rho[q] - us) / c.dy * c.dx,
                    -(f.p[q] - c.p0) * c.dx);
        }
    }
    out.force_x = fx;
    out.force_y = fy;
    out.moment = any ? mz : 0;
    out.wall_force_x = wx;
    out.wall_force_y = wy;
    // Set by the presence of a body cell, not by a force, so a caller can tell a zero force from a
    // case without a body.
    out.has_solid = any;
    out.has_wall = any_wall;
    return out;
}

bool cut_log_after_step(const std::string& path, int step, std::string* err) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        if (err) *err = "cannot open " + path + " to cut it back to step " +
                        std::to_string(step) + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (err) *err = path + " is not a regular file; it is left alone";
        return false;
    }
    // Walks the lines in blocks; only where each line starts and ends is kept.
    char block[65536];
    // pos is the file offset of the block, keep the length the file is cut to. keep moves only to
    // the end of an accepted line.
    off_t pos = 0, keep = 0;
    std::string head;  // the first characters of the current line
    bool first_line = true, done = false;
    for (;;) {
        const ssize_t n = ::pread(fd, block, sizeof block, pos);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            if (err) *err = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;  // a last line without its line end is dropped
        for (ssize_t k = 0; k < n && !done; ++k) {
            const char ch = block[k];
            if (ch != '\n') {
                // 24 characters hold any 64-bit integer with its sign and the comma after it, and
                // long rows cost no memory.
                if (head.size() < 24) head.push_back(ch);
                continue;
            }
            const off_t end = pos + k + 1;
            char* stop = nullptr;
            errno = 0;
            const long row = std::strtol(head.c_str(), &stop, 10);
            // "120,0.5" is numbered; "step,time" is not, and neither is "12.5,1", where parsing
            // stops at the point.
            const bool numbered = stop != head.c_str() && (*stop == ',' || *stop == '\0');
            if (first_line && !numbered) {
                keep = end;  // the header
            } else if (numbered && errno == 0 && row <= step) {
                keep = end;
            } else {
                // The first row that is too late, unnumbered or out of range ends the scan, and
                // everything from there on is cut, even rows with a smaller step.
                done = true;
            }
            first_line = false;
            head.clear();
        }
        if (done) break;
        pos += n;
    }
    const bool ok = keep == st.st_size || ::ftruncate(fd, keep) == 0;
    // Saved first, because close may change errno.
    const int why = errno;
    ::close(fd);
    if (!ok && err) *err = "cannot cut " + path + " back to step " + std::to_string(step) + ": " +
                           std::strerror(why);
    return ok;
}

bool CsvLog::open(const std::string& path, const std::string& header, bool append,
                  std::size_t capacity, std::string* err) {
    close();
    bool fresh = true;
    if (append) {
        if (std::FILE* probe = fopen_regular(path.c_str(), "rb")) {
            std::fseek(probe, 0, SEEK_END);
            // An empty file counts as new and gets the header; so does one that could not be
            // opened here.
            fresh = std::ftell(probe) <= 0;
            std::fclose(probe);
        }
    }
    // Appended in place, so never through a link planted under the name.
    // Non-blocking for the open only: a FIFO under the name would wait for a reader.
    int fd = ::open(path.c_str(),
                    O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                        (append ? O_APPEND : 0),
                    0666);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
        errno = EINVAL;
        if (err) *err = "cannot open " + path + ": it is not a regular file";
        return false;
    }
    // Emptied only after the check above instead of by an open flag, so nothing but a regular file
    // is truncated.
    if (fd >= 0 && !append && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out_ = fd >= 0 ? fdopen(fd, append ? "ab" : "wb") : nullptr;
    if (!out_ && fd >= 0) ::close(fd);
    if (!out_) {
        // ENXIO: a FIFO without a reader.
        if (err) *err = "cannot open " + path + ": " +
                        (errno == ENXIO ? "it is not a regular file" : std::strerror(errno));
        return false;
    }
    buf_.assign(capacity < 4096 ? 4096 : capacity, '\0');
    used_ = 0;
    // Goes directly to the stream while the line buffer is still empty, so it comes before the
    // rows.
    if (fresh) std::fputs(header.c_str(), out_);
    return true;
}

void CsvLog::line(const char* format, ...) {
    if (!out_) return;
    for (int attempt = 0; attempt < 2; ++attempt) {
        va_list args;
        va_start(args, format);
        // Returns the full length even when the text was cut. The test below is strict because the
        // closing zero byte needs room too: 100 free bytes take a line of 99.
        const int len = std::vsnprintf(buf_.data() + used_, buf_.size() - used_, format, args);
        va_end(args);
        if (len < 0) return;
        if (used_ + static_cast<std::size_t>(len) < buf_.size()) {
            used_ += static_cast<std::size_t>(len);
            return;
        }
        // Did not fit: write what is held and try once more on an empty buffer; a line
        // longer than the whole buffer goes straight to the file.
        flush();
        if (static_cast<std::size_t>(len) >= buf_.size()) {
            // The arguments were used up by vsnprintf and must be started again. The flush above
            // has already written the earlier rows, so the order holds.
            va_start(args, format);
            std::vfprintf(out_, format, args);
            va_end(args);
            return;
        }
    }
}

void CsvLog::flush() {
    if (!out_) return;
    if (used_) std::fwrite(buf_.data(), 1, used_, out_);
    used_ = 0;
    // Hands the rows to the system, so they outlast a kill of the process.
    std::fflush(out_);
}

// May be called repeatedly, as open and the destructor do; rows still held are written first.
void CsvLog::close() {
    if (!out_) return;
    flush();
    std::fclose(out_);
    out_ = nullptr;
}

}  // namespace kb

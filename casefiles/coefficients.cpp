/*
 * Derives the scales that force coefficients are divided by, lists the faces where solid cells
 * meet fluid, and reduces a sampled series to a mean, an rms and a dominant frequency. The
 * reference values come first: the face list needs their centre and stream direction to measure
 * its angles. Both use the same solid test, which joins the obstacle map with the cells coded as
 * the moving object. The series functions work on plain arrays and share nothing with the
 * geometry.
 */
#include "casefiles/coefficients.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>

namespace kb {

namespace {

constexpr double kPi = 3.14159265358979323846;

// An empty map means no painted obstacles, so only the object code counts; otherwise the map must
// cover the whole grid, indexed by k = j * nx + i.
bool is_solid(const Fields& f, const std::vector<unsigned char>& obstacle, std::size_t k) {
    return (!obstacle.empty() && obstacle[k]) || f.obj_code[k] == CELL_OBJECT;
}

std::string number_text(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

}  // namespace

Reference reference_values(const Case& c, const Fields& f,
                           const std::vector<unsigned char>& obstacle) {
    Reference r;
    // The stream: the region-1 inflow, else the start state, else the moving object.
    double ux = c.u1, uy = c.v1;
    const char* speed_from = "u1, v1";
    // A fallback applies only while the speed is exactly zero. The last one sets a unit stream
    // along x, so the division by speed below has a nonzero divisor.
    if (std::hypot(ux, uy) == 0) ux = c.u0, uy = c.v0, speed_from = "u0, v0";
    if (std::hypot(ux, uy) == 0) ux = c.uobj, uy = c.vobj, speed_from = "uobj, vobj";
    if (std::hypot(ux, uy) == 0) ux = 1, uy = 0, speed_from = "no flow given";
    const double speed = std::hypot(ux, uy);
    const double ex = ux / speed, ey = uy / speed;  // along the stream
    const double px = -ey, py = ex;                 // across it

    // The inverted infinities let the first solid cell set both ends of the extent.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, sx = 0, sy = 0;
    std::size_t cells = 0;
    for (int j = 0; j < f.ny; ++j)
        for (int i = 0; i < f.nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * f.nx + i;
            if (!is_solid(f, obstacle, k)) continue;
            const double x = i * c.dx, y = j * c.dy, s = x * px + y * py;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
            sx += x;
            sy += y;
            ++cells;
        }
    // With the stream along x and solid rows 10 to 19 at dy = 0.01, the centres span 0.09 and the
    // added cell height makes the length 0.1.
    if (cells) {
        // Cell centres span one cell less than the cells themselves.
        r.length = hi - lo + std::abs(px) * c.dx + std::abs(py) * c.dy;
        r.length_from = "obstacle across the stream";
        r.x = sx / cells;
        r.y = sy / cells;
    } else {
        r.length = std::abs(px) * c.lx + std::abs(py) * c.ly;
        r.length_from = "domain across the stream";
        r.x = 0.5 * c.lx;
        r.y = 0.5 * c.ly;
    }
    r.speed = speed;
    r.speed_from = speed_from;
    r.ex = ex;
    r.ey = ey;
    // Density is chosen by its own test, whichever source gave the speed: rho1 wins whenever it is
    // above zero.
    if (c.rho1 > 0) {
        r.density = c.rho1;
        r.density_from = "rho1";
    } else if (c.rho0 > 0) {
        r.density = c.rho0;
        r.density_from = "rho0";
    } else {
        r.density = 1;
        r.density_from = "no density given";
    }
    // Applied last so that given values replace derived ones; zero or less keeps the derived
    // value. The centre and stream direction stay derived in either case.
    if (c.ref_length > 0) r.length = c.ref_length, r.length_from = "grid.txt";
    if (c.ref_speed > 0) r.speed = c.ref_speed, r.speed_from = "grid.txt";
    if (c.ref_density > 0) r.density = c.ref_density, r.density_from = "grid.txt";
    return r;
}

std::string describe_reference(const Reference& r) {
    return "length " + number_text(r.length) + " m (" + r.length_from + "), speed " +
           number_text(r.speed) + " m/s (" + r.speed_from + "), density " +
           number_text(r.density) + " kg/m^3 (" + r.density_from + ")";
}

std::vector<SurfaceFace> surface_faces(const Case& c, const Fields& f,
                                       const std::vector<unsigned char>& obstacle,
                                       const Reference& r) {
    std::vector<SurfaceFace> faces;
    const double ax = -r.ex, ay = -r.ey;  // towards upstream
    const int nx = f.nx, ny = f.ny;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * nx + i;
            if (!is_solid(f, obstacle, k)) continue;
            const int di[4] = {-1, 1, 0, 0}, dj[4] = {0, 0, -1, 1};
            for (int m = 0; m < 4; ++m) {
                const int ii = i + di[m], jj = j + dj[m];
                // The domain edge gives no face, since no cell beyond it could supply a pressure.
                if (ii < 0 || jj < 0 || ii >= nx || jj >= ny) continue;
                const std::size_t q = static_cast<std::size_t>(jj) * nx + ii;
                // A side shared with a wall or object cell has no fluid on it, so the inside of an
                // obstacle yields no faces.
                if (f.bc_code[q] == CELL_WALL || f.obj_code[q] == CELL_OBJECT) continue;
                SurfaceFace face{};
                face.x = (i + 0.5 * di[m]) * c.dx;
                face.y = (j + 0.5 * dj[m]) * c.dy;
                face.nx = di[m];
                face.ny = dj[m];
                const double rx = face.x - r.x, ry = face.y - r.y;
                // Cross and dot product of the upstream direction and the radius give the signed
                // angle. With the stream along +x, a face straight above the centre gives
                // atan2(-1, 0), which is -90 and becomes 270.
                double a = std::atan2(ax * ry - ay * rx, ax * rx + ay * ry) * 180 / kPi;
                if (a < 0) a += 360;
                if (a > 360 - 1e-9) a = 0;  // the front point, a rounding below zero
                face.angle_deg = a;
                face.fluid = q;
                faces.push_back(face);
            }
        }
    // A stable sort keeps faces of equal angle in scan order, so the list is reproducible.
    std::stable_sort(faces.begin(), faces.end(), [](const SurfaceFace& a, const SurfaceFace& b) {
        return a.angle_deg < b.angle_deg;
    });
    return faces;
}

SeriesStats series_stats(const double* v, std::size_t n) {
    SeriesStats s;
    s.count = n;
    if (n == 0) return s;
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += v[k];
    s.mean = sum / n;
    double sq = 0;
    for (std::size_t k = 0; k < n; ++k) sq += (v[k] - s.mean) * (v[k] - s.mean);
    // Divides by n, not n - 1: the samples 1 and 3 have mean 2 and rms 1.
    s.rms = std::sqrt(sq / n);
    return s;
}

Peak spectral_peak(const double* v, std::size_t n, double dt) {
    Peak p;
    // The negated test also turns away a NaN dt.
    if (n < 8 || !(dt > 0)) return p;
    // A long record is thinned to a few thousand samples: the shedding is far slower
    // than the step rate, and the direct transform below grows with the square.
    constexpr std::size_t kMaxSamples = 4096;
    // Rounded up so that m stays within the limit: 10000 samples give stride 3, m = 3333 and a
    // spacing of 3 dt.
    const std::size_t stride = (n + kMaxSamples - 1) / kMaxSamples;
    const std::size_t m = n / stride;
    const double h = dt * stride;
    std::vector<double> x(m);
    double mean = 0;
    for (std::size_t k = 0; k < m; ++k) mean += v[k * stride];
    mean /= m;
    double energy = 0;
    for (std::size_t k = 0; k < m; ++k) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * k / (m - 1));
        x[k] = (v[k * stride] - mean) * w;
        energy += x[k] * x[k];
    }
    if (!(energy > 0) || !std::isfinite(energy)) return p;
    // Four times zero-padded: bins of 1/(4 m h).
    constexpr int kPad = 4;
    const std::size_t bins = kPad * m / 2;
    std::vector<double> mag(bins + 1, 0.0);
    for (std::size_t b = 1; b <= bins; ++b) {
        const double ang = -2 * kPi * static_cast<double>(b) / (kPad * static_cast<double>(m));
        // One rotation per bin, multiplied up sample by sample, saves a sine and cosine in the
        // inner loop.
        const std::complex<double> w(std::cos(ang), std::sin(ang));
        std::complex<double> z(1, 0), sum(0, 0);
        for (std::size_t k = 0; k < m; ++k) {
            sum += x[k] * z;
            z *= w;
        }
        mag[b] = std::abs(sum);
    }
    // Below two cycles the window's own leakage from the mean dominates.
    const std::size_t first = 2 * kPad;
    if (first + 1 >= bins) return p;
    std::size_t best = first;
    for (std::size_t b = first; b < bins; ++b)
        if (mag[b] > mag[best]) best = b;
    if (best == first) return p;  // still rising towards the low end: no peak inside
    // The search stops at bins - 1, so both neighbours exist. The peak of the parabola through the
    // three magnitudes refines the bin: 2, 4, 3 give a shift of 1/6 towards the larger neighbour.
    const double a = mag[best - 1], b0 = mag[best], c = mag[best + 1];
    const double denom = a - 2 * b0 + c;
    const double shift = denom != 0 ? 0.5 * (a - c) / denom : 0;
    const double record = m * h;
    p.frequency = (best + shift) / (kPad * record);
    // Based on the record length, not the padded bin width, because zero-padding adds no
    // resolution: a 10 s record gives 0.05 Hz.
    p.uncertainty = 0.5 / record;
    p.found = std::isfinite(p.frequency) && p.frequency > 0;
    return p;
}

}  // namespace kb

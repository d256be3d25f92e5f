// Force coefficients: the reference scales, the wall pressure coefficient along a painted
// obstacle, and the statistics of a coefficient series (mean, rms, shedding frequency).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// Length, speed and density the coefficients are made dimensionless with, and where each
// came from ("grid.txt" when given there, else the rule that derived it).
struct Reference {
    double length = 1, speed = 1, density = 1;
    std::string length_from, speed_from, density_from;
    double x = 0, y = 0;    // moment centre: the centroid of the obstacle cells
    double ex = 1, ey = 0;  // stream direction: drag along it, lift 90 degrees anticlockwise
};
// obstacle from find_obstacles (may be empty). Values given in grid.txt (ref_length,
// ref_speed, ref_density above 0) win; else the obstacle's extent across the region-1
// inflow, that inflow's speed and its density (region 0 when region 1 is still).
Reference reference_values(const Case& c, const Fields& f,
                           const std::vector<unsigned char>& obstacle);
// "length 0.1 m (obstacle across the stream), speed 1 m/s (u1, v1), density 1 kg/m^3 (rho1)"
std::string describe_reference(const Reference& r);

// One face between an obstacle cell and a fluid cell: its centre, its outward normal (into
// the fluid), its angle about the moment centre counted counter-clockwise from upstream,
// and the fluid cell whose pressure acts on it.
struct SurfaceFace {
    double x, y, nx, ny, angle_deg;
    std::size_t fluid;
};
// The faces of the painted obstacles and the moving object, ordered by angle.
std::vector<SurfaceFace> surface_faces(const Case& c, const Fields& f,
                                       const std::vector<unsigned char>& obstacle,
                                       const Reference& r);

struct SeriesStats {
    double mean = 0, rms = 0;  // rms of the fluctuation about the mean
    std::size_t count = 0;
};
SeriesStats series_stats(const double* v, std::size_t n);

// The dominant frequency of a uniformly sampled signal (sample spacing dt) from the peak
// of its Hann-windowed spectrum, interpolated between bins. uncertainty is half the bin
// width 1/(n dt). found is false for a flat signal or one with less than two cycles.
struct Peak {
    bool found = false;
    double frequency = 0, uncertainty = 0;
};
Peak spectral_peak(const double* v, std::size_t n, double dt);

}  // namespace kb

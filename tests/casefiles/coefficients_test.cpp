// Reference scales, surface faces and the statistics of a coefficient series.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "casefiles/coefficients.hpp"
#include "casefiles/probes.hpp"

namespace {

using namespace kb;

struct Box {
    Case c;
    Fields f;
    std::vector<unsigned char> obstacle;
    // nx x ny cells of h, with wall cells painted over columns i0..i1, rows j0..j1.
    Box(int nx, int ny, double h, int i0, int i1, int j0, int j1) {
        c.nx = nx;
        c.ny = ny;
        c.dx = c.dy = h;
        c.lx = (nx - 1) * h;
        c.ly = (ny - 1) * h;
        EXPECT_TRUE(allocate_fields(f, nx, ny, 0, 1));
        for (std::size_t k = 0; k < f.size(); ++k) f.rho[k] = 1;
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) f.bc_code[static_cast<std::size_t>(j) * nx + i] = CELL_WALL;
        find_obstacles(f, obstacle);
    }
};

TEST(Reference, DerivedFromTheObstacleAcrossTheInflowAndGivenValuesWin) {
    // A 3-wide (x) by 5-high (y) block of 0.1 m cells.
    struct Row {
        double u1, v1, u0;
        double length, speed;
        const char* speed_from;
    };
    for (const Row& r : {Row{2, 0, 0, 0.5, 2, "u1, v1"}, Row{0, -3, 0, 0.3, 3, "u1, v1"},
                         Row{0, 0, 1.5, 0.5, 1.5, "u0, v0"}, Row{0, 0, 0, 0.5, 1, "no flow given"}}) {
        Box b(20, 12, 0.1, 8, 10, 4, 8);
        b.c.u1 = r.u1;
        b.c.v1 = r.v1;
        b.c.u0 = r.u0;
        b.c.rho1 = 1.2;
        const Reference ref = reference_values(b.c, b.f, b.obstacle);
        EXPECT_NEAR(ref.length, r.length, 1e-12) << r.u1 << " " << r.v1;
        EXPECT_DOUBLE_EQ(ref.speed, r.speed);
        EXPECT_EQ(ref.speed_from, r.speed_from);
        EXPECT_DOUBLE_EQ(ref.density, 1.2);
        EXPECT_NEAR(ref.x, 0.9, 1e-12);  // centroid of the cell centres
        EXPECT_NEAR(ref.y, 0.6, 1e-12);
    }
    Box b(20, 12, 0.1, 8, 10, 4, 8);
    b.c.u1 = 1;
    b.c.ref_length = 0.25;
    b.c.ref_density = 1000;
    const Reference ref = reference_values(b.c, b.f, b.obstacle);
    EXPECT_EQ(ref.length, 0.25);
    EXPECT_EQ(ref.length_from, "grid.txt");
    EXPECT_EQ(ref.density, 1000);
    EXPECT_EQ(describe_reference(ref),
              "length 0.25 m (grid.txt), speed 1 m/s (u1, v1), density 1000 kg/m^3 (grid.txt)");
    // Edge walls alone are no obstacle: the domain across the stream.
    Box channel(20, 12, 0.1, 0, 19, 0, 0);
    channel.c.u1 = 1;
    const Reference open = reference_values(channel.c, channel.f, channel.obstacle);
    EXPECT_EQ(open.length_from, "domain across the stream");
    EXPECT_NEAR(open.length, 1.1, 1e-12);
}

TEST(Reference, SurfaceFacesRingTheObstacleFromTheFront) {
    // A 2 x 2 block has 8 outer faces; the first is upstream (angle 0 from -x),
    // counter-clockwise next comes the bottom.
    Box b(10, 10, 0.1, 4, 5, 4, 5);
    b.c.u1 = 1;
    const Reference ref = reference_values(b.c, b.f, b.obstacle);
    const std::vector<SurfaceFace> faces = surface_faces(b.c, b.f, b.obstacle, ref);
    ASSERT_EQ(faces.size(), 8u);
    EXPECT_EQ(faces[0].nx, -1);
    EXPECT_NEAR(faces[0].x, 0.35, 1e-12);
    double nx = 0, ny = 0;
    for (std::size_t k = 0; k < faces.size(); ++k) {
        nx += faces[k].nx;
        ny += faces[k].ny;
        if (k) {
            EXPECT_GT(faces[k].angle_deg, faces[k - 1].angle_deg);
        }
    }
    EXPECT_EQ(nx, 0);  // a closed surface
    EXPECT_EQ(ny, 0);
    EXPECT_EQ(faces[2].ny, -1);  // below, after the two left faces
}

TEST(Coefficients, MomentAboutTheCentreOfAPressureCouple) {
    // p - p0 = 1 on the left of the upper cell and on the right of the lower one: no net
    // force, a clockwise couple of 1 N/m per face times the arm dy / 2 each side.
    Box b(10, 10, 0.1, 4, 4, 4, 5);
    b.c.p0 = 0;
    b.f.p[static_cast<std::size_t>(5) * 10 + 3] = 1;  // left of (4, 5)
    b.f.p[static_cast<std::size_t>(4) * 10 + 5] = 1;  // right of (4, 4)
    const Integrals in = domain_integrals(b.c, b.f, b.obstacle, 0.4, 0.45);
    EXPECT_NEAR(in.force_x, 0, 1e-15);
    EXPECT_NEAR(in.force_y, 0, 1e-15);
    EXPECT_NEAR(in.moment, -2 * 0.1 * 0.05, 1e-15);
    EXPECT_FALSE(in.has_wall);
}

TEST(Coefficients, SpectralPeakFindsTheFrequencyWithinItsUncertainty) {
    // A sine (plus a mean, a slow drift and a harmonic) sampled at dt: the peak frequency
    // within a tenth of a bin, the uncertainty half a bin.
    struct Row {
        double f, dt;
        std::size_t n;
    };
    for (const Row& r : {Row{1.623, 0.0062, 2000}, Row{0.37, 0.01, 20000}, Row{5.0, 0.001, 3001}}) {
        std::vector<double> v(r.n);
        for (std::size_t k = 0; k < r.n; ++k) {
            const double t = k * r.dt;
            v[k] = 0.3 + 0.01 * t + std::sin(2 * M_PI * r.f * t + 0.4) +
                   0.2 * std::sin(4 * M_PI * r.f * t);
        }
        const Peak p = spectral_peak(v.data(), v.size(), r.dt);
        ASSERT_TRUE(p.found) << r.f;
        const double bin = 1 / (r.n * r.dt);
        EXPECT_NEAR(p.frequency, r.f, 0.1 * bin) << r.f;
        EXPECT_NEAR(p.uncertainty, 0.5 * bin, 0.01 * bin);
    }
    // Flat, too short, or less than two cycles: no peak rather than a wrong one.
    std::vector<double> flat(1000, 2.0), slow(1000);
    for (std::size_t k = 0; k < slow.size(); ++k) slow[k] = std::sin(2 * M_PI * 0.5 * k / 1000.0);
    EXPECT_FALSE(spectral_peak(flat.data(), flat.size(), 0.01).found);
    EXPECT_FALSE(spectral_peak(slow.data(), slow.size(), 0.001).found);
    EXPECT_FALSE(spectral_peak(flat.data(), 4, 0.01).found);
    std::vector<double> broken(1000, 1.0);
    broken[10] = NAN;
    EXPECT_FALSE(spectral_peak(broken.data(), broken.size(), 0.01).found);
}

TEST(Coefficients, MeanAndRmsAboutTheMean) {
    const double v[] = {1, 3, 1, 3};
    const SeriesStats s = series_stats(v, 4);
    EXPECT_EQ(s.mean, 2);
    EXPECT_EQ(s.rms, 1);
    EXPECT_EQ(series_stats(v, 0).count, 0u);
}

}  // namespace

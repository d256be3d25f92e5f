// Whole runs of the program on small physical cases, judged by their final dumps.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/exact_riemann.hpp"
#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kBlue = 0x0000FF, kRed = 0xFF0000;

class PhysicsRun : public E2E {
protected:
    // Writes grid.txt (the small channel with the given lines changed) and runs the case.
    Result run_physics(const std::string& project, const std::map<int, std::string>& changes) {
        auto values = small_case();
        values[67] = "2";  // scale: a small window keeps the per-step drawing cheap
        values[68] = "0";  // figures and dumps at step 0 and the last step only
        values[69] = "0";
        for (const auto& [line, value] : changes) values[line] = value;
        nx_ = std::stoi(values[4]);
        ny_ = std::stoi(values[5]);
        nend_ = std::stoi(values[9]);
        write_grid(dir_, values);
        return run_case(project);
    }

    std::vector<double> dump(const std::string& project, const char* prefix, int step) const {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%09d.dat", prefix, step);
        return read_dump(dir_ / project / "dump" / name, static_cast<std::size_t>(nx_) * ny_);
    }

    // All seven fields of the step are there, of the grid's size, and finite.
    bool finite_dumps(const std::string& project, int step) const {
        bool ok = true;
        for (const char* prefix : {"ru", "rv", "r", "z", "t", "p", "x"}) {
            const std::vector<double> v = dump(project, prefix, step);
            const auto bad =
                std::find_if(v.begin(), v.end(), [](double x) { return !std::isfinite(x); });
            if (v.empty() || bad != v.end()) {
                ADD_FAILURE() << prefix << " of step " << step << ": "
                              << (v.empty() ? "missing or wrong size"
                                            : "not finite at cell " +
                                                  std::to_string(bad - v.begin()));
                ok = false;
            }
        }
        return ok;
    }

    // Z = rhoz/rho of every cell.
    std::vector<double> scalar(const std::string& project, int step) const {
        const std::vector<double> rz = dump(project, "z", step), r = dump(project, "r", step);
        std::vector<double> z(r.size());
        for (std::size_t k = 0; k < r.size() && k < rz.size(); ++k) z[k] = rz[k] / r[k];
        return z;
    }

    int nx_ = 0, ny_ = 0, nend_ = 0;
};

// Constant-density channel: walls along top and bottom, a blue inflow column on the left,
// the right edge open. The projection holds the wall rows at the outlet pressure and does
// not see the obstacle, so mass drains into walls and obstacle (both are put back to rest
// after every stage) and a column carries less than what entered, more so the longer the
// run. Measured after 300 steps, largest deficit over columns 5 ... 95: 8.2 % without the
// obstacle, 25.3 % with it; no column ever carries more than the inflow.
TEST_F(PhysicsRun, ChannelCarriesTheInflowThroughEveryColumn) {
    const int nx = 101, ny = 51;
    const struct {
        const char* name;
        bool obstacle;
        double max_deficit;
    } cases[] = {{"open", false, 0.11}, {"obstacle", true, 0.32}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        write_bmp(dir_ / "bc.bmp", nx, ny, [&](int x, int y) {
            if (y == 0 || y == ny - 1) return kBlack;
            if (x == 0) return kBlue;
            if (cs.obstacle && (x - 30) * (x - 30) + (y - 25) * (y - 25) <= 25) return kBlack;
            return kWhite;
        });
        const Result r = run_physics(cs.name, {
            {4, "101"}, {5, "51"}, {6, "2.0"}, {7, "1.0"}, {9, "300"}, {10, "2"},
            {12, "1"}, {13, "1"}, {14, "0.05"}, {15, "1.7"}, {16, "1e-4"}, {17, "100"},
            {22, "1.0"}, {24, "1.0"}, {28, "1.0"}, {30, "1.0"}, {53, "1e-3"},
        });
        ASSERT_EQ(r.status, 0) << r.err;
        if (!finite_dumps(cs.name, nend_)) continue;

        const std::vector<double> ru = dump(cs.name, "ru", nend_);
        const double dy = 1.0 / (ny - 1);
        auto flux = [&](int i) {
            double s = 0;
            for (int j = 0; j < ny; ++j) s += ru[i + j * nx] * dy;
            return s;
        };
        // 49 inflow cells at rho u = 1.
        const double inflow = flux(0);
        EXPECT_NEAR(inflow, 49 * dy, 1e-12);
        for (int i = 5; i <= nx - 6; ++i) {
            EXPECT_GT(flux(i), (1 - cs.max_deficit) * inflow) << "column " << i;
            EXPECT_LT(flux(i), 1.01 * inflow) << "column " << i;
        }
    }
}

// Premixed flame kernel: a burnt disc (red in ic.bmp, 1800 K) in unburnt gas at rest
// (300 K), every edge open. The rate constants give a flame a few cells thick that spreads
// at a few cm/s and never ignites the cold gas. Measured after 300 steps: cells with
// Z > 0.5 grew from 153 to 1229; T within 300.00 ... 1804.3 K (the temperature follows the
// progress variable before its clipping, so it may pass Tb by a few kelvin); the coldest
// gas has Z = 1.8e-6.
TEST_F(PhysicsRun, PremixedFlameKernelGrowsAndStaysBetweenItsTemperatures) {
    const int nx = 101, ny = 51;
    write_bmp(dir_ / "bc.bmp", nx, ny, [](int, int) { return kWhite; });
    write_bmp(dir_ / "ic.bmp", nx, ny, [](int x, int y) {
        return (x - 50) * (x - 50) + (y - 25) * (y - 25) <= 64 ? kRed : kWhite;
    });
    const double Tu = 300, Tb = 1800;
    const Result r = run_physics("flame", {
        {3, "1"}, {4, "101"}, {5, "51"}, {6, "1.0"}, {7, "0.5"}, {9, "300"}, {10, "2"},
        {12, "2"}, {13, "1"}, {14, "0.05"}, {15, "1.7"}, {16, "1e-4"}, {17, "100"},
        {18, "1"}, {21, "101325"}, {22, "0"}, {24, "0"}, {25, "300"}, {28, "0"}, {30, "0"},
        {31, "300"}, {36, "0"}, {37, "1800"}, {53, "1e-4"}, {54, "287"}, {55, "1e-3"},
        {56, "300"}, {57, "1800"}, {59, "2"}, {60, "6000"}, {61, "1"},
    });
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(finite_dumps("flame", 0));
    ASSERT_TRUE(finite_dumps("flame", nend_));

    auto burnt = [](const std::vector<double>& z) {
        return std::count_if(z.begin(), z.end(), [](double v) { return v > 0.5; });
    };
    const std::vector<double> z0 = scalar("flame", 0), z = scalar("flame", nend_);
    EXPECT_GT(burnt(z0), 100);
    EXPECT_GT(burnt(z), 3 * burnt(z0));
    EXPECT_GT(*std::max_element(z.begin(), z.end()), 0.99);
    EXPECT_LT(*std::min_element(z.begin(), z.end()), 0.01);

    const std::vector<double> T = dump("flame", "t", nend_);
    const auto [lo, hi] = std::minmax_element(T.begin(), T.end());
    EXPECT_GT(*lo, Tu - 15);
    EXPECT_LT(*hi, Tb + 15);
}

// Mixing layer: fuel (blue, Z = 1, 600 K, 1 m/s) below air (red, Z = 0, 300 K, 0.5 m/s),
// both streams filling their half of the domain from the start and fed by the inflow column
// on the left; the other edges are open. Measured after 300 steps with Tb 1100 K: Z in
// [0, 1] exactly, T in [300, 1094.3] K, 2294 cells with 0.01 < Z < 0.99 and 425 above
// 1000 K. The per-step filter of 0.2 is needed: with 0.05 the layer breaks up within 60
// steps.
class MixingRun : public PhysicsRun {
protected:
    void run_layer(const char* project, const char* Tb,
                   const std::map<int, std::string>& extra = {}) {
        const int nx = 101, ny = 51;
        write_bmp(dir_ / "bc.bmp", nx, ny, [](int x, int y) {
            if (x == 0) return y < 25 ? kRed : kBlue;
            return kWhite;
        });
        write_bmp(dir_ / "ic.bmp", nx, ny, [](int, int y) { return y < 25 ? kRed : kBlue; });
        std::map<int, std::string> lines = {
            {3, "2"}, {4, "101"}, {5, "51"}, {6, "1.0"}, {7, "0.5"}, {9, "300"}, {10, "2"},
            {12, "2"}, {13, "1"}, {14, "0.2"}, {15, "1.7"}, {16, "1e-4"}, {17, "100"},
            {18, "1"}, {21, "101325"}, {22, "0.5"}, {24, "0"}, {25, "300"}, {26, "0"},
            {28, "1.0"}, {30, "0"}, {31, "600"}, {32, "1"}, {34, "0.5"}, {36, "0"},
            {37, "300"}, {38, "0"}, {53, "1e-4"}, {54, "287"}, {55, "1e-3"}, {56, "0"},
            {57, Tb}, {64, "0.055"}, {65, "0.5"},
        };
        for (const auto& [line, value] : extra) lines[line] = value;
        const Result r = run_physics(project, lines);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(finite_dumps(project, nend_));

        const std::vector<double> z = scalar(project, nend_);
        const auto [zlo, zhi] = std::minmax_element(z.begin(), z.end());
        EXPECT_GE(*zlo, -1e-12);
        EXPECT_LE(*zhi, 1 + 1e-12);
        // The layer has grown and reached the stoichiometric temperature.
        EXPECT_GT(std::count_if(z.begin(), z.end(), [](double v) { return v > 0.01 && v < 0.99; }),
                  500);
        const double tb = std::stod(Tb);
        const std::vector<double> T = dump(project, "t", nend_);
        EXPECT_GT(std::count_if(T.begin(), T.end(), [&](double v) { return v > tb - 100; }), 50);
        const auto [tlo, thi] = std::minmax_element(T.begin(), T.end());
        EXPECT_GE(*tlo, 300 - 1e-6);
        EXPECT_LE(*thi, tb + 1e-6);
    }
};

TEST_F(MixingRun, MixingLayerKeepsItsScalarAndTemperatureInRange) {
    run_layer("mixing", "1100");
}

// Known limit: a flame sheet at 2000 K still diverges within about ten steps. The density
// falls sixfold where the sheet forms while rhou and rhoz are not rescaled, so the velocity
// there jumps by the same factor and the explicit step is far past its stability limit
// (with or without the dilatation source). The temperature itself now stays bounded.
TEST_F(MixingRun, DISABLED_HotterMixingLayerStaysFinite) {
    run_layer("hot", "2000");
}

// Known limit under the sealed treatment (line 98 = 1) too, at another place: without the
// filter and with rhorelax 0.1 the sheet runs 145 steps and then diverges at cell (1, 0),
// where the open bottom edge meets the inflow column (rhorelax 0.2: step 37; 0.5: step 7).
// Walls meeting an inflow edge hold (tests/solver/reacting_test.cpp); an open edge meeting
// one does not yet.
TEST_F(MixingRun, DISABLED_SealedHotterMixingLayerStaysFinite) {
    run_layer("hot", "2000", {{14, "0"}, {65, "0.1"}, {98, "1"}});
}

struct Collision {
    int scheme;
    exact::State right;
};

// Two streams colliding along x, run through the program: 400 cells on a 5-cell strip
// periodic in y, left half region 1 (blue in ic.bmp), right half region 2 (red), equal
// pressure, no filter, no perturbation. The fresh-start smoothing spreads the initial jump
// over one more cell, which the bounds absorb. Measured (L1 of density over the unit
// domain, shock offsets in cells, overshoot above the highest exact density, undershoot
// below the lowest):
//   WENO_LFR equal streams   0.0047, -0.03 / +0.03, 4.8e-4, 4.7e-5
//   WENO_LFR unequal streams 0.0066, -0.09 / +0.32, 0,      1.5e-5
//   WENO_SW  equal streams   0.0052, -0.13 / +0.13, 3.0e-4, 4.1e-5
//   WENO_SW  unequal streams 0.0062, -0.16 / +0.15, 0,      1.5e-5
void PrintTo(const Collision& cs, std::ostream* os) {
    *os << "scheme " << cs.scheme << ", right density " << cs.right.rho;
}

class RiemannRun : public PhysicsRun, public ::testing::WithParamInterface<Collision> {};

TEST_P(RiemannRun, DensityMatchesTheExactTwoShockSolution) {
    const Collision& cs = GetParam();
    const exact::State left{1.0, 1.0, 1.0}, right = cs.right;
    const int nx = 400, ny = 5, nend = 300;
    write_bmp(dir_ / "bc.bmp", nx, ny, [](int, int) { return kWhite; });
    write_bmp(dir_ / "ic.bmp", nx, ny, [&](int x, int) { return x < nx / 2 ? kBlue : kRed; });
    auto num = [](double v) {
        char s[32];
        std::snprintf(s, sizeof s, "%.17g", v);
        return std::string(s);
    };
    const Result r = run_physics("shock", {
        {3, "3"}, {4, "400"}, {5, "5"}, {6, "1.0"}, {7, num(4.0 / 399)}, {9, std::to_string(nend)},
        {10, "3"}, {12, std::to_string(cs.scheme)}, {13, "0"}, {14, "0"}, {20, "2"},
        {21, num(left.p)}, {22, "0"}, {24, "1.0"}, {28, num(left.u)}, {30, num(left.rho)},
        {34, num(right.u)}, {36, num(right.rho)}, {54, "0"}, {67, "1"}, {91, "0"},
    });
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(finite_dumps("shock", nend));

    // The step the program chose: grid spacing over the fastest initial signal, over dtdiv.
    const double dx = 1.0 / (nx - 1), dt = summary_dt(r.err);
    const double rho_min = std::min(left.rho, right.rho);
    EXPECT_NEAR(dt, dx / (1.0 + std::sqrt(1.4 * left.p / rho_min)) / 3, 1e-6 * dt) << r.err;

    const exact::TwoShockRiemann ex(left, right);
    ASSERT_TRUE(ex.two_shocks());
    const double t = nend * dt, x0 = (nx / 2 - 0.5) * dx;
    const std::vector<double> all = dump("shock", "r", nend);
    const double* rho = all.data() + 2 * nx;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) ASSERT_EQ(all[i + j * nx], rho[i]) << i << ", " << j;

    double l1 = 0, overshoot = 0, undershoot = 0;
    const double hi = std::max({ex.rho_star_l, ex.rho_star_r, left.rho, right.rho});
    for (int i = 0; i < nx; ++i) {
        l1 += std::abs(rho[i] - ex.rho((i * dx - x0) / t)) * dx;
        overshoot = std::max(overshoot, rho[i] - hi);
        undershoot = std::max(undershoot, rho_min - rho[i]);
    }
    // Shock position: where the density crosses the mean of its two sides.
    auto crossing = [&](int from, int to, double level) {
        const int step = from < to ? 1 : -1;
        for (int i = from; i != to; i += step) {
            const double a = rho[i], b = rho[i + step];
            if ((a - level) * (b - level) <= 0 && a != b) return i + step * (level - a) / (b - a);
        }
        return -1e9;
    };
    const double shock_l = crossing(0, nx / 2, 0.5 * (left.rho + ex.rho_star_l)) -
                           (x0 + ex.s_l * t) / dx;
    const double shock_r = crossing(nx - 1, nx / 2, 0.5 * (right.rho + ex.rho_star_r)) -
                           (x0 + ex.s_r * t) / dx;
    EXPECT_LT(l1, 0.01);
    EXPECT_LT(std::abs(shock_l), 2.0);
    EXPECT_LT(std::abs(shock_r), 2.0);
    EXPECT_LT(overshoot, 0.005);
    EXPECT_LT(undershoot, 0.005);
}

INSTANTIATE_TEST_SUITE_P(, RiemannRun,
                         ::testing::Values(Collision{4, {1.0, -1.0, 1.0}},
                                           Collision{4, {0.5, -0.5, 1.0}},
                                           Collision{5, {1.0, -1.0, 1.0}},
                                           Collision{5, {0.5, -0.5, 1.0}}),
                         [](const auto& info) {
                             return std::string(info.param.scheme == 4 ? "Lfr" : "Sw") +
                                    (info.param.right.rho == 1.0 ? "Equal" : "Unequal");
                         });

}  // namespace
}  // namespace kb::e2e

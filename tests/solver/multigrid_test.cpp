// The masked Poisson solve: exact answers of manufactured problems, floating pieces,
// convergence per cycle and honest reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/parallel.hpp"
#include "solver/multigrid.hpp"

namespace {

using kb::MG_EXCLUDED;
using kb::MG_FIXED;
using kb::MG_UNKNOWN;

enum class Layout {
    OpenRing,
    Cavity,
    Periodic,
    ChannelWithBlock,
    TwoSealedRooms,
    CavityWithBlock,
    Scattered
};

struct Problem {
    int nx, ny;
    bool wrap_x, wrap_y;
    std::vector<unsigned char> role;
};

Problem make(Layout layout, int nx, int ny) {
    Problem p{nx, ny, false, false, std::vector<unsigned char>(static_cast<std::size_t>(nx) * ny)};
    auto set = [&](int i, int j, unsigned char r) { p.role[static_cast<std::size_t>(j) * nx + i] = r; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const bool ring = i == 0 || j == 0 || i == nx - 1 || j == ny - 1;
            unsigned char r = MG_UNKNOWN;
            switch (layout) {
                case Layout::OpenRing: r = ring ? MG_FIXED : MG_UNKNOWN; break;
                case Layout::Cavity: r = ring ? MG_EXCLUDED : MG_UNKNOWN; break;
                case Layout::Periodic: r = MG_UNKNOWN; break;
                case Layout::ChannelWithBlock:
                    // walls top and bottom, inflow left (no gradient), open right, a block
                    if (j == 0 || j == ny - 1) r = MG_EXCLUDED;
                    else if (i == 0) r = MG_EXCLUDED;
                    else if (i == nx - 1) r = MG_FIXED;
                    else if (std::abs(i - nx / 3) <= 2 && std::abs(j - ny / 2) <= 2) r = MG_EXCLUDED;
                    break;
                case Layout::CavityWithBlock:
                    r = (ring || (std::abs(i - nx / 3) <= 2 && std::abs(j - ny / 2) <= 2))
                            ? MG_EXCLUDED
                            : MG_UNKNOWN;
                    break;
                case Layout::Scattered: {
                    // solids and held cells strewn about: pockets, slits, lone cells
                    const unsigned h = (static_cast<unsigned>(i) * 73856093u) ^
                                       (static_cast<unsigned>(j) * 19349663u);
                    r = ring || h % 53 == 0 ? MG_FIXED : h % 4 == 0 ? MG_EXCLUDED : MG_UNKNOWN;
                    break;
                }
                case Layout::TwoSealedRooms:
                    // a wall down the middle splits a cavity into two pieces
                    r = (ring || i == nx / 2) ? MG_EXCLUDED : MG_UNKNOWN;
                    break;
            }
            set(i, j, r);
        }
    if (layout == Layout::Periodic) p.wrap_x = p.wrap_y = true;
    return p;
}

// Smooth-plus-rough values on the unknowns, 0 elsewhere.
std::vector<double> pattern(const Problem& p) {
    std::vector<double> v(p.role.size(), 0.0);
    for (int j = 0; j < p.ny; ++j)
        for (int i = 0; i < p.nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * p.nx + i;
            if (p.role[k] == MG_UNKNOWN)
                v[k] = std::sin(0.3 * i) * std::cos(0.2 * j) + 0.1 * std::sin(1.7 * i * j + 0.4);
        }
    return v;
}

struct Case {
    std::string name;
    Layout layout;
    int nx, ny;
    bool floating;
};

// Test names in ctest's list read as the case, not as its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MultigridCases : public ::testing::TestWithParam<Case> {};

TEST_P(MultigridCases, RecoversAManufacturedSolution) {
    const Case& tc = GetParam();
    const Problem p = make(tc.layout, tc.nx, tc.ny);
    kb::Multigrid mg;
    ASSERT_TRUE(kb::multigrid_allocate(mg, p.nx, p.ny, p.wrap_x, p.wrap_y));
    const double dx = 0.1, dy = 0.07;
    kb::multigrid_set_operator(mg, p.role.data(), dx, dy);
    EXPECT_EQ(mg.any_floating, tc.floating);

    std::vector<double> truth = pattern(p), b(truth.size()), x(truth.size(), 0.0);
    kb::multigrid_apply(mg, truth.data(), b.data());
    const kb::MgReport rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-11, 60);
    EXPECT_TRUE(rep.converged) << rep.residual;
    EXPECT_LE(rep.residual, 1e-11);
    EXPECT_LE(rep.cycles, 25) << "the V-cycle has stopped preconditioning";

    // Floating pieces are known up to a constant per piece: compare after removing means.
    if (tc.floating) {
        for (int pc = 0; pc < mg.npieces; ++pc) {
            double st = 0, sx = 0, n = 0;
            for (std::size_t k = 0; k < x.size(); ++k)
                if (mg.piece[k] == pc) {
                    st += truth[k];
                    sx += x[k];
                    n += 1;
                }
            EXPECT_NEAR(sx / n, 0.0, 1e-12) << "the solution's mean is pinned";
            for (std::size_t k = 0; k < x.size(); ++k)
                if (mg.piece[k] == pc) truth[k] -= st / n;
        }
    }
    double err = 0, scale = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        err = std::max(err, std::fabs(x[k] - truth[k]));
        scale = std::max(scale, std::fabs(truth[k]));
        if (p.role[k] != MG_UNKNOWN) {
            EXPECT_EQ(x[k], 0.0);
        }
    }
    EXPECT_LE(err, 1e-7 * scale);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MultigridCases,
    ::testing::Values(Case{"open_ring", Layout::OpenRing, 40, 24, false},
                      Case{"odd_open_ring", Layout::OpenRing, 37, 19, false},
                      Case{"cavity", Layout::Cavity, 32, 32, true},
                      Case{"periodic", Layout::Periodic, 32, 16, true},
                      Case{"odd_periodic", Layout::Periodic, 33, 15, true},
                      Case{"periodic_strip", Layout::Periodic, 24, 1, true},
                      Case{"channel_with_block", Layout::ChannelWithBlock, 96, 24, false},
                      Case{"two_sealed_rooms", Layout::TwoSealedRooms, 31, 20, true}),
    [](const auto& info) { return info.param.name; });

// A x against the five-face stencil written out: a face to an unknown couples, a face to a
// held cell weighs with the value 0, a wall or the grid's edge drops out, and a periodic
// direction one or two cells across wraps onto the cell itself (no face) or its one
// neighbour (two faces). Values on cells outside the equation must not leak in.
TEST(Multigrid, OperatorIsTheFiveFaceStencil) {
    const struct {
        Layout layout;
        int nx, ny;
    } cases[] = {{Layout::ChannelWithBlock, 40, 12}, {Layout::OpenRing, 9, 7},
                 {Layout::Periodic, 12, 1},         {Layout::Periodic, 1, 9},
                 {Layout::Periodic, 10, 2},         {Layout::TwoSealedRooms, 11, 6}};
    const double dx = 0.1, dy = 0.07, kx = 1 / (dx * dx), ky = 1 / (dy * dy);
    for (const auto& c : cases) {
        const Problem p = make(c.layout, c.nx, c.ny);
        kb::Multigrid mg;
        ASSERT_TRUE(kb::multigrid_allocate(mg, p.nx, p.ny, p.wrap_x, p.wrap_y));
        kb::multigrid_set_operator(mg, p.role.data(), dx, dy);
        std::vector<double> x(p.role.size()), y(p.role.size());
        for (std::size_t k = 0; k < x.size(); ++k) x[k] = 1.0 + std::sin(0.9 * k) + 0.01 * k;
        kb::multigrid_apply(mg, x.data(), y.data());
        for (int j = 0; j < p.ny; ++j)
            for (int i = 0; i < p.nx; ++i) {
                const std::size_t k = static_cast<std::size_t>(j) * p.nx + i;
                double want = 0;
                if (p.role[k] == MG_UNKNOWN) {
                    const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                    for (const auto& d : dirs) {
                        int a = i + d[0], b = j + d[1];
                        if (p.wrap_x) a = (a + p.nx) % p.nx;
                        if (p.wrap_y) b = (b + p.ny) % p.ny;
                        if (a < 0 || b < 0 || a >= p.nx || b >= p.ny || (a == i && b == j)) continue;
                        const std::size_t q = static_cast<std::size_t>(b) * p.nx + a;
                        const double kf = d[0] != 0 ? kx : ky;
                        if (p.role[q] == MG_UNKNOWN) want += kf * (x[k] - x[q]);
                        if (p.role[q] == MG_FIXED) want += kf * x[k];
                    }
                }
                EXPECT_NEAR(y[k], want, 1e-12 * (kx + ky) * 4)
                    << c.nx << " x " << c.ny << " at (" << i << ", " << j << ")";
            }
    }
}

TEST(Multigrid, IncompatibleSourceInACavityIsMadeCompatible) {
    const Problem p = make(Layout::Cavity, 24, 24);
    kb::Multigrid mg;
    ASSERT_TRUE(kb::multigrid_allocate(mg, p.nx, p.ny, false, false));
    kb::multigrid_set_operator(mg, p.role.data(), 1.0, 1.0);
    std::vector<double> b(p.role.size(), 0.0), x(p.role.size(), 0.0);
    for (std::size_t k = 0; k < b.size(); ++k)
        if (p.role[k] == MG_UNKNOWN) b[k] = 1.0 + (k % 7 == 0 ? 3.0 : 0.0);
    const kb::MgReport rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-10, 50);
    EXPECT_TRUE(rep.converged);
    EXPECT_LE(rep.residual, 1e-10);
}

// A closed box is known up to a constant; the iteration must still reach a tight tolerance
// on a large grid instead of breaking down on the constant it cannot see.
TEST(Multigrid, ClosedBoxReachesATightTolerance) {
    const Problem p = make(Layout::Cavity, 256, 128);
    kb::Multigrid mg;
    ASSERT_TRUE(kb::multigrid_allocate(mg, p.nx, p.ny, false, false));
    kb::multigrid_set_operator(mg, p.role.data(), 1.0 / 256, 1.0 / 256);
    // an incompatible source (its mean is removed), in tiny units
    std::vector<double> b(p.role.size(), 0.0), x(b.size(), 0.0);
    for (std::size_t k = 0; k < b.size(); ++k)
        if (p.role[k] == MG_UNKNOWN) b[k] = 1e-30 * (std::sin(0.37 * k) + 2.0);
    const kb::MgReport rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-13, 60);
    EXPECT_TRUE(rep.converged) << rep.residual << " after " << rep.cycles;
    EXPECT_LE(rep.residual, 1e-13);
}

// A solve from zero to 1e-8 of the smooth-plus-rough source.
kb::MgReport solve_to_1e8(const Problem& p, double dx, double dy) {
    kb::Multigrid mg;
    if (!kb::multigrid_allocate(mg, p.nx, p.ny, p.wrap_x, p.wrap_y)) {
        ADD_FAILURE() << "allocation failed";
        kb::MgReport failed;
        failed.cycles = -1;
        failed.converged = false;
        return failed;
    }
    kb::multigrid_set_operator(mg, p.role.data(), dx, dy);
    std::vector<double> b = pattern(p), x(b.size(), 0.0);
    return kb::multigrid_solve(mg, x.data(), b.data(), 1e-8, 100);
}

// Its cycles.
int cycles_to_1e8(const Problem& p, double dx, double dy) {
    const kb::MgReport rep = solve_to_1e8(p, dx, dy);
    EXPECT_TRUE(rep.converged);
    return rep.cycles;
}

TEST(Multigrid, CyclesStayFewAsTheGridGrows) {
    const Problem small = make(Layout::ChannelWithBlock, 64, 32);
    const Problem large = make(Layout::ChannelWithBlock, 512, 256);
    const int few = cycles_to_1e8(small, 1.0 / 64, 1.0 / 64);
    const int many = cycles_to_1e8(large, 1.0 / 512, 1.0 / 512);
    EXPECT_LE(many, few + 6) << few << " -> " << many;
    EXPECT_LE(many, 20);
}

// Held values at open edges must not slow the cycle: each coarse level has to see them where
// they sit, or its domain shrinks and the smoothest error is undershot on every cycle. (A
// block inside costs a cycle of its own, so the channel is set against a box with the block.)
TEST(Multigrid, OpenEdgesConvergeAsFastAsAClosedBox) {
    auto cycles = [](Layout layout) {
        return cycles_to_1e8(make(layout, 512, 256), 2.0 / 512, 1.0 / 256);
    };
    const int closed = cycles(Layout::Cavity);
    EXPECT_LE(closed, 5);
    EXPECT_LE(cycles(Layout::OpenRing), closed);
    EXPECT_LE(cycles(Layout::ChannelWithBlock), cycles(Layout::CavityWithBlock));
}

// An odd count on some level leaves its last coarse cell one fine cell wide: the coarse
// operator must see that cell's centre where it is, or the cycle cuts the residual several
// times less, grids such as 300 x 150 take half as many cycles again as 256 x 128, and some
// stall and are handed to conjugate gradients. (An odd count across a periodic direction
// also breaks the red-black order at the seam: a cycle or two more there.)
TEST(Multigrid, OddCountsConvergeAsFastAsEvenOnes) {
    auto solve = [](const Problem& p) { return solve_to_1e8(p, 1.0 / p.ny, 1.0 / p.ny); };
    const struct {
        Layout layout;
        int slack;
    } layouts[] = {{Layout::OpenRing, 1}, {Layout::ChannelWithBlock, 1}, {Layout::Periodic, 3}};
    for (const auto& [layout, slack] : layouts) {
        const int even = solve(make(layout, 256, 128)).cycles;
        for (const auto& [nx, ny] :
             {std::pair{300, 150}, {200, 100}, {150, 75}, {101, 51}, {65, 65}}) {
            const kb::MgReport rep = solve(make(layout, nx, ny));
            const std::string what = std::to_string(static_cast<int>(layout)) + ": " +
                                     std::to_string(nx) + " x " + std::to_string(ny);
            EXPECT_TRUE(rep.converged) << what;
            EXPECT_EQ(rep.cg_cycles, 0) << what;
            EXPECT_LE(rep.cycles, even + slack) << what << ", against " << even;
        }
    }
}

// The iteration's last half-sweep finishes its colour: over-relaxed, it left a third of that
// colour's residual, which the next cycle clears at once, but which made the first cycle of
// these solves read as a stall (a cut of less than 0.15), so that conjugate gradients took
// over and needed a cycle or two more than the iteration. Cells 3 : 1, a source smooth over
// the grid or one that varies along the cells' order.
TEST(Multigrid, TheFirstCycleIsNotTakenForAStall) {
    const struct {
        Layout layout;
        int nx, ny;
        bool smooth;
        int most;
    } cases[] = {{Layout::Cavity, 128, 64, false, 9},
                 {Layout::TwoSealedRooms, 96, 48, true, 9},
                 {Layout::ChannelWithBlock, 200, 100, true, 9}};
    for (const auto& c : cases) {
        const Problem p = make(c.layout, c.nx, c.ny);
        std::vector<double> b(p.role.size()), x(b.size(), 0.0);
        for (int j = 0; j < p.ny; ++j)
            for (int i = 0; i < p.nx; ++i) {
                const std::size_t k = static_cast<std::size_t>(j) * p.nx + i;
                const double across = (i + 0.5) / p.nx, up = (j + 0.5) / p.ny;
                b[k] = c.smooth ? std::cos(8.0 * across) + std::cos(3.0 * up)
                                : std::sin(0.37 * k) + std::cos(0.001 * k);
            }
        kb::Multigrid mg;
        ASSERT_TRUE(kb::multigrid_allocate(mg, p.nx, p.ny, p.wrap_x, p.wrap_y));
        kb::multigrid_set_operator(mg, p.role.data(), 1.0 / p.nx, 3.0 / p.nx);
        const kb::MgReport rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-8, 100);
        const std::string what = std::to_string(static_cast<int>(c.layout)) + " at " +
                                 std::to_string(c.nx) + " x " + std::to_string(c.ny);
        EXPECT_TRUE(rep.converged) << what;
        EXPECT_EQ(rep.cg_cycles, 0) << what;
        EXPECT_LE(rep.cycles, c.most) << what;
    }
}

// A wall one cell thick with fluid either side: a coarse cell across it must lend no weight
// to the fine cells beside the wall, or each cycle carries residual from one sealed room into
// the other and neither piece's source stays compatible on the coarser levels (the rooms
// took three times the cycles of one cavity, handed to conjugate gradients).
TEST(Multigrid, ThinWallsKeepTheirSidesApart) {
    for (const auto& [nx, ny] : {std::pair{64, 64}, {257, 129}}) {
        const int one = cycles_to_1e8(make(Layout::Cavity, nx, ny), 1.0 / ny, 1.0 / ny);
        const kb::MgReport rep =
            solve_to_1e8(make(Layout::TwoSealedRooms, nx, ny), 1.0 / ny, 1.0 / ny);
        EXPECT_TRUE(rep.converged) << nx << " x " << ny;
        EXPECT_EQ(rep.cg_cycles, 0) << nx << " x " << ny;
        EXPECT_LE(rep.cycles, one + 1) << nx << " x " << ny << ", one cavity " << one;
    }
}

// A grid small enough to be the coarsest level is solved exactly by each cycle (to single
// precision), so two or three cycles reach 1e-10 whatever the layout: held edges, a closed
// box known up to a constant, two such rooms, wrapping with an even or odd count across,
// cells strewn about (six to nine cycles when it was swept instead). Two levels, the coarse
// one exact, take the usual count for these cells (stretched 1.4 : 1) and tolerance.
TEST(Multigrid, TheCoarsestLevelIsSolvedExactly) {
    const struct {
        Layout layout;
        int nx, ny, most;
    } cases[] = {{Layout::OpenRing, 12, 10, 3},        {Layout::Cavity, 12, 10, 3},
                 {Layout::TwoSealedRooms, 15, 8, 3},   {Layout::Periodic, 12, 10, 3},
                 {Layout::Periodic, 11, 9, 3},         {Layout::Scattered, 12, 10, 3},
                 {Layout::CavityWithBlock, 16, 8, 3},  {Layout::Cavity, 24, 20, 6},
                 {Layout::Periodic, 23, 19, 10},       {Layout::ChannelWithBlock, 30, 16, 7}};
    for (const auto& c : cases) {
        Problem p = make(c.layout, c.nx, c.ny);
        kb::Multigrid mg;
        ASSERT_TRUE(kb::multigrid_allocate(mg, p.nx, p.ny, p.wrap_x, p.wrap_y));
        kb::multigrid_set_operator(mg, p.role.data(), 0.1, 0.07);
        std::vector<double> b = pattern(p), x(b.size(), 0.0);
        const kb::MgReport rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-10, 50);
        const std::string what = std::to_string(static_cast<int>(c.layout)) + " at " +
                                 std::to_string(c.nx) + " x " + std::to_string(c.ny);
        EXPECT_TRUE(rep.converged) << what << ": " << rep.residual;
        EXPECT_EQ(rep.cg_cycles, 0) << what;
        EXPECT_LE(rep.cycles, c.most) << what;
    }
}

// The plain iteration carries an ordinary layout all the way; one it cannot carry (solids
// strewn about, cells stretched 1.4 : 1) is handed to conjugate gradients and still
// converges.
TEST(Multigrid, ConjugateGradientsTakeOverOnlyWhereTheIterationStalls) {
    const struct {
        Layout layout;
        int nx, ny;
        bool handed_over;
    } cases[] = {{Layout::ChannelWithBlock, 128, 64, false},
                 {Layout::OpenRing, 64, 64, false},
                 {Layout::Scattered, 64, 48, true}};
    for (const auto& c : cases) {
        const Problem p = make(c.layout, c.nx, c.ny);
        kb::Multigrid mg;
        ASSERT_TRUE(kb::multigrid_allocate(mg, p.nx, p.ny, false, false));
        kb::multigrid_set_operator(mg, p.role.data(), 0.1, 0.07);
        std::vector<double> b = pattern(p), x(b.size(), 0.0);
        const kb::MgReport rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-10, 200);
        EXPECT_TRUE(rep.converged) << static_cast<int>(c.layout) << ": " << rep.residual;
        EXPECT_EQ(rep.cg_cycles > 0, c.handed_over)
            << static_cast<int>(c.layout) << ": " << rep.cg_cycles << " of " << rep.cycles;
        EXPECT_LT(rep.cg_cycles, rep.cycles) << "the iteration always has its first cycle";
        // the answer, not only the recurrence conjugate gradients keep
        std::vector<double> ax(b.size());
        kb::multigrid_apply(mg, x.data(), ax.data());
        double rr = 0, bb = 0;
        for (std::size_t k = 0; k < b.size(); ++k) {
            rr += (b[k] - ax[k]) * (b[k] - ax[k]);
            bb += b[k] * b[k];
        }
        EXPECT_LE(std::sqrt(rr / bb), 1e-9) << static_cast<int>(c.layout);
    }
}

TEST(Multigrid, ExactStartNeedsNoCycleAndACappedSolveSaysSo) {
    const Problem p = make(Layout::OpenRing, 48, 48);
    kb::Multigrid mg;
    ASSERT_TRUE(kb::multigrid_allocate(mg, p.nx, p.ny, false, false));
    kb::multigrid_set_operator(mg, p.role.data(), 1.0, 1.0);
    std::vector<double> truth = pattern(p), b(truth.size()), x = truth;
    kb::multigrid_apply(mg, truth.data(), b.data());
    kb::MgReport rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-8, 10);
    EXPECT_EQ(rep.cycles, 0);
    EXPECT_TRUE(rep.converged);

    std::fill(x.begin(), x.end(), 0.0);
    rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-14, 1);
    EXPECT_EQ(rep.cycles, 1);
    EXPECT_FALSE(rep.converged);
    EXPECT_GT(rep.residual, 1e-14);

    // from zero with no cycle allowed: zero, not the iterate the last solve left behind
    std::fill(x.begin(), x.end(), 0.0);
    rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-8, 0);
    EXPECT_EQ(rep.cycles, 0);
    EXPECT_FALSE(rep.converged);
    EXPECT_EQ(std::count(x.begin(), x.end(), 0.0), static_cast<std::ptrdiff_t>(x.size()));
}

TEST(Multigrid, ZeroSourceGivesZero) {
    const Problem p = make(Layout::Cavity, 16, 16);
    kb::Multigrid mg;
    ASSERT_TRUE(kb::multigrid_allocate(mg, p.nx, p.ny, false, false));
    kb::multigrid_set_operator(mg, p.role.data(), 1.0, 1.0);
    std::vector<double> b(p.role.size(), 0.0), x(p.role.size(), 5.0);
    const kb::MgReport rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-8, 10);
    EXPECT_TRUE(rep.converged);
    for (double v : x) EXPECT_EQ(v, 0.0);
}

}  // namespace

// Large enough for the row loops to split: the same bits on 1, 2 and 3 threads, including
// periodic grids whose colouring holds and breaks at the wrap, and the operator's build.
// Also without the interior blocks' constant stencil: those loops must give the bits the
// arrays give.
TEST(Multigrid, SameBitsOnAnyThreadCount) {
    const struct {
        Layout layout;
        int nx, ny;
    } cases[] = {{Layout::ChannelWithBlock, 256, 130},
                 {Layout::Periodic, 256, 128},
                 {Layout::Periodic, 255, 129},
                 {Layout::Cavity, 181, 181},
                 // (so few coarse rows that a thread's first is the last one, or row 0 of a
                 // periodic direction, which fine rows of another thread reach)
                 {Layout::Periodic, 4100, 5},
                 {Layout::Cavity, 4100, 7}};
    for (const auto& c : cases) {
        const Problem p = make(c.layout, c.nx, c.ny);
        std::vector<double> first;
        for (int threads : {1, 2, 3, -1}) {
            kb::set_threads(std::abs(threads));
            kb::Multigrid mg;
            ASSERT_TRUE(kb::multigrid_allocate(mg, p.nx, p.ny, p.wrap_x, p.wrap_y));
            kb::multigrid_set_operator(mg, p.role.data(), 0.1, 0.07);
            if (threads < 0)
                for (kb::MgLevel& L : mg.levels) std::fill(L.inner.begin(), L.inner.end(), 0);
            std::vector<double> b = pattern(p), x(b.size(), 0.0);
            const kb::MgReport rep = kb::multigrid_solve(mg, x.data(), b.data(), 1e-9, 40);
            EXPECT_TRUE(rep.converged);
            if (first.empty())
                first = x;
            else
                EXPECT_TRUE(x == first) << c.nx << " x " << c.ny << ", " << threads << " threads"
                                        << (threads < 0 ? ", no interior blocks" : "");
        }
        kb::set_threads(0);
    }
}

// The pieces of the unknowns, from masks drawn row by row ('.' unknown, '#' outside the
// equation, 'o' held): numbered by their first cell in row order, counted, and floating
// unless a held cell touches them. The shapes join late (a U whose arms meet in its last
// row, a comb) or only across a periodic edge.
TEST(Multigrid, PiecesAreFoundWhateverTheirShape) {
    const struct {
        std::vector<std::string> rows;
        bool wrap_x, wrap_y;
        std::vector<int> piece;  // of each cell in row order, -1 outside
        std::vector<int> floating;
    } cases[] = {
        {{".#.#.", ".#.#.", "....."}, false, false,
         {0, -1, 0, -1, 0, 0, -1, 0, -1, 0, 0, 0, 0, 0, 0}, {1}},
        {{"..#..", "..#o.", "..#.."}, false, false,
         {0, 0, -1, 1, 1, 0, 0, -1, -1, 1, 0, 0, -1, 1, 1}, {1, 0}},
        {{".#.", ".#.", "###"}, true, false,
         {0, -1, 0, 0, -1, 0, -1, -1, -1}, {1}},
        {{".#.", "###", ".#."}, false, true,
         {0, -1, 1, -1, -1, -1, 0, -1, 1}, {1, 1}},
        {{"#..#", "#.##", "..#o"}, true, true,
         {-1, 0, 0, -1, -1, 0, -1, -1, 0, 0, -1, -1}, {0}},
    };
    for (const auto& c : cases) {
        const int ny = static_cast<int>(c.rows.size()), nx = static_cast<int>(c.rows[0].size());
        std::vector<unsigned char> role;
        for (const std::string& row : c.rows)
            for (char ch : row)
                role.push_back(ch == '.' ? MG_UNKNOWN : ch == 'o' ? MG_FIXED : MG_EXCLUDED);
        kb::Multigrid mg;
        ASSERT_TRUE(kb::multigrid_allocate(mg, nx, ny, c.wrap_x, c.wrap_y));
        kb::multigrid_set_operator(mg, role.data(), 1.0, 1.0);
        const std::string what = c.rows[0] + "/" + c.rows[1] + "/" + c.rows[2];
        ASSERT_EQ(mg.npieces, static_cast<int>(c.floating.size())) << what;
        EXPECT_EQ(std::vector<int>(mg.piece.begin(), mg.piece.end()), c.piece) << what;
        for (int p = 0; p < mg.npieces; ++p) {
            const auto u = static_cast<std::size_t>(p);
            EXPECT_EQ(mg.piece_floating[u], c.floating[u]) << what << ", piece " << p;
            EXPECT_EQ(mg.piece_count[u], std::count(c.piece.begin(), c.piece.end(), p)) << what;
        }
    }
}

// A floating room beside a held one, whose means are taken run by run: only the floating
// room's solution and source lose their mean, the held room is solved as it stands. The
// operator rebuilt over other layouts (a moving object) must forget the runs before: each
// answer has the bits of a solver built for that layout alone.
TEST(Multigrid, FloatingRoomsBesideHeldOnesAndRebuilds) {
    const int nx = 70, ny = 48;
    Problem mixed = make(Layout::TwoSealedRooms, nx, ny);
    mixed.role[static_cast<std::size_t>(ny / 2) * nx + nx - 1] = MG_FIXED;  // right room held
    {
        kb::Multigrid mg;
        ASSERT_TRUE(kb::multigrid_allocate(mg, nx, ny, false, false));
        kb::multigrid_set_operator(mg, mixed.role.data(), 1.0, 1.0);
        ASSERT_EQ(mg.npieces, 2);
        const std::vector<double> b = pattern(mixed);
        std::vector<double> x(b.size(), 0.0), ax(b.size(), 0.0);
        ASSERT_TRUE(kb::multigrid_solve(mg, x.data(), b.data(), 1e-11, 60).converged);
        kb::multigrid_apply(mg, x.data(), ax.data());
        double sx = 0, sb = 0, n = 0;
        for (std::size_t k = 0; k < b.size(); ++k)
            if (mg.piece[k] == 0) {
                sx += x[k];
                sb += b[k];
                n += 1;
            }
        EXPECT_NEAR(sx / n, 0.0, 1e-12);
        for (std::size_t k = 0; k < b.size(); ++k) {
            if (mg.piece[k] < 0) continue;
            const double want = mg.piece[k] == 0 ? b[k] - sb / n : b[k];
            EXPECT_NEAR(ax[k], want, 1e-8) << "cell " << k << ", piece " << mg.piece[k];
        }
    }
    std::vector<Problem> layouts = {make(Layout::Cavity, nx, ny), mixed,
                                    make(Layout::Scattered, nx, ny),
                                    make(Layout::CavityWithBlock, nx, ny),
                                    make(Layout::ChannelWithBlock, nx, ny)};
    kb::Multigrid reused;
    ASSERT_TRUE(kb::multigrid_allocate(reused, nx, ny, false, false));
    for (const Problem& p : layouts) {
        kb::Multigrid fresh;
        ASSERT_TRUE(kb::multigrid_allocate(fresh, nx, ny, false, false));
        kb::multigrid_set_operator(fresh, p.role.data(), 0.1, 0.07);
        kb::multigrid_set_operator(reused, p.role.data(), 0.1, 0.07);
        const std::vector<double> b = pattern(p);
        std::vector<double> x1(b.size(), 0.0), x2(b.size(), 0.0);
        kb::multigrid_solve(fresh, x1.data(), b.data(), 1e-10, 40);
        kb::multigrid_solve(reused, x2.data(), b.data(), 1e-10, 40);
        EXPECT_TRUE(x1 == x2) << "layout " << (&p - layouts.data());
    }
}

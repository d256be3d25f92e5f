// The fast V-cycle against a plain serial one written from its definition: red-black
// Gauss-Seidel a whole colour at a time, the residual and both transfers cell by cell from
// each cell's code, the coarsest level by its stored inverse. Both read the same rounded
// operator and add in the same order, so they must agree exactly, on any thread count; a
// fault in the wide loops, the fused row order, the pads or the shortcuts for interior
// blocks shows as a differing cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "core/parallel.hpp"
#include "solver/mg/cycle.hpp"
#include "solver/mg/level.hpp"
#include "solver/mg/transfer.hpp"
#include "solver/mg/tuning.hpp"
#include "solver/multigrid.hpp"

namespace {

using kb::MgLevel;
using kb::Multigrid;
using kb::mg::CycleShape;
using kb::mg::pad;

// ---- the reference -------------------------------------------------------------------------

struct Ref {
    // Held by reference: the cycle overwrites x on the levels and b below the finest in the
    // caller's structure, so a comparison needs a copy of its own.
    Multigrid& mg;

    // Indices run from -1 to nx and from -1 to ny, because the one-cell pad around the grid is
    // addressed like any other cell.
    float& at(MgLevel& L, std::vector<float, kb::LineAllocator<float>>& v, int i, int j) {
        return v[static_cast<std::size_t>(pad(L, i, j))];
    }
    // Wrapped copies of the edge cells into the pad (a direction one cell across has none).
    void wrap(MgLevel& L) {
        const bool wx = mg.wrap_x && L.nx > 1, wy = mg.wrap_y && L.ny > 1;
        if (wx)
            for (int j = 0; j < L.ny; ++j) {
                at(L, L.x, -1, j) = at(L, L.x, L.nx - 1, j);
                at(L, L.x, L.nx, j) = at(L, L.x, 0, j);
            }
        // Rows come second and span the pad columns, so the corners are filled as well. On a 4 x 4
        // level x(-1, -1) copies x(-1, 3), which already holds x(3, 3). Prolongation reads these
        // corners for its diagonal term.
        if (wy)
            for (int i = -1; i <= L.nx; ++i) {
                at(L, L.x, i, -1) = at(L, L.x, i, L.ny - 1);
                at(L, L.x, i, L.ny) = at(L, L.x, i, 0);
            }
    }
    // The neighbours' terms of cell (i, j) added in order, as the operator defines them.
    float with_terms(MgLevel& L, float start, int i, int j) {
        // Float sums depend on their grouping, so the brackets are part of the definition. A face
        // is stored once, with the cell on its west or south side: the west face of (i, j) is
        // fce(i - 1, j), which for i = 0 lies in the pad.
        const float e = at(L, L.x, i + 1, j), w = at(L, L.x, i - 1, j);
        const float n = at(L, L.x, i, j + 1), s = at(L, L.x, i, j - 1);
        if (L.uniform) return (start + L.kx * (e + w)) + L.ky * (n + s);
        const float ce = at(L, L.fce, i, j), cw = at(L, L.fce, i - 1, j);
        const float cn = at(L, L.fcn, i, j), cs = at(L, L.fcn, i, j - 1);
        return (((start + ce * e) + cw * w) + cn * n) + cs * s;
    }
    // The neighbours' sum on its own, for the residual, which subtracts it from the diagonal term
    // before b comes in. Starting from b, as relaxation does, would round differently.
    float terms(MgLevel& L, int i, int j) {
        const float e = at(L, L.x, i + 1, j), w = at(L, L.x, i - 1, j);
        const float n = at(L, L.x, i, j + 1), s = at(L, L.x, i, j - 1);
        if (L.uniform) return L.kx * (e + w) + L.ky * (n + s);
        return ((at(L, L.fce, i, j) * e + at(L, L.fce, i - 1, j) * w) + at(L, L.fcn, i, j) * n) +
               at(L, L.fcn, i, j - 1) * s;
    }
    float residual(MgLevel& L, int i, int j) {
        return at(L, L.b, i, j) - (at(L, L.fd, i, j) * at(L, L.x, i, j) - terms(L, i, j));
    }

    // One colour (cells with i + j of its parity), relaxed by w; from zero: b / d on it and 0
    // on the other.
    void colour(MgLevel& L, int c, float w, bool from_zero) {
        // The previous half-sweep changed the edge cells, so their copies are refreshed first.
        // From zero no neighbour is read and stale pads do no harm.
        if (!from_zero) wrap(L);
        for (int j = 0; j < L.ny; ++j)
            for (int i = 0; i < L.nx; ++i) {
                const bool mine = ((i + j) & 1) == c;
                float& x = at(L, L.x, i, j);
                const float invd = at(L, L.finvd, i, j);
                if (from_zero) {
                    // With all neighbours at 0 the relaxed value is just w * b / d. Writing 0 to
                    // the other colour also clears the stale x, so the next half-sweep may read
                    // it.
                    x = mine ? w * (invd * at(L, L.b, i, j)) : 0.0f;
                } else if (mine) {
                    // The neighbours have the other parity, so the order of cells within a colour
                    // does not matter. Where an odd periodic count puts two cells of one colour
                    // side by side at the seam, each reads the other's value from before this
                    // half-sweep, through the pad.
                    const float t = invd * with_terms(L, at(L, L.b, i, j), i, j);
                    x += w * (t - x);
                }
            }
    }

    // Spreads each fine residual over four coarse cells with the weights prolong_from uses, so the
    // two transfers are transposes of each other. The pad of C.b catches shares that fall beyond
    // an edge.
    void restrict_to(std::size_t l) {
        MgLevel& F = mg.levels[l];
        MgLevel& C = mg.levels[l + 1];
        wrap(F);
        std::fill(C.b.begin(), C.b.end(), 0.0f);
        std::vector<float> p(F.nx), x(F.nx), y(F.nx), d(F.nx);
        for (int j = 0; j < F.ny; ++j) {
            for (int i = 0; i < F.nx; ++i) {
                const kb::mg::Code c = mg.transfer[l][static_cast<std::size_t>(j) * F.nx + i];
                const float r = residual(F, i, j);
                p[i] = kb::mg::w_p(c) * r;
                x[i] = kb::mg::w_x(c) * r;
                y[i] = kb::mg::w_y(c) * r;
                d[i] = kb::mg::w_d(c) * r;
            }
            // The coarse loop includes both pad columns, whose fine columns lie partly outside the
            // row; those count as 0.
            auto get = [&](const std::vector<float>& v, int i) {
                return i >= 0 && i < F.nx ? v[i] : 0.0f;
            };
            const int Jp = j >> 1, Jy = Jp + kb::mg::side(j);
            for (int I = -1; I <= C.nx; ++I) {
                at(C, C.b, I, Jp) +=
                    (get(p, 2 * I) + get(p, 2 * I + 1)) + (get(x, 2 * I - 1) + get(x, 2 * I + 2));
                at(C, C.b, I, Jy) +=
                    (get(y, 2 * I) + get(y, 2 * I + 1)) + (get(d, 2 * I - 1) + get(d, 2 * I + 2));
            }
        }
        // what crossed a periodic edge belongs to the cells across it
        if (mg.wrap_y)
            for (int i = -1; i <= C.nx; ++i) {
                // The pad columns are folded too, so a diagonal share in a corner moves in two
                // steps. On a 4 x 4 coarse level (-1, -1) goes to (-1, 3) here and to (3, 3) in
                // the x fold below, which therefore has to come second.
                at(C, C.b, i, 0) += at(C, C.b, i, C.ny);
                at(C, C.b, i, C.ny - 1) += at(C, C.b, i, -1);
            }
        if (mg.wrap_x)
            for (int j = 0; j < C.ny; ++j) {
                at(C, C.b, 0, j) += at(C, C.b, C.nx, j);
                at(C, C.b, C.nx - 1, j) += at(C, C.b, -1, j);
            }
        // Shares across a periodic edge have been added inside by now, and those across an open
        // edge are dropped.
        for (int i = -1; i <= C.nx; ++i) at(C, C.b, i, -1) = at(C, C.b, i, C.ny) = 0.0f;
        for (int j = 0; j < C.ny; ++j) at(C, C.b, -1, j) = at(C, C.b, C.nx, j) = 0.0f;
    }

    void prolong_from(std::size_t l) {
        MgLevel& F = mg.levels[l];
        MgLevel& C = mg.levels[l + 1];
        wrap(C);
        for (int j = 0; j < F.ny; ++j)
            for (int i = 0; i < F.nx; ++i) {
                const kb::mg::Code c = mg.transfer[l][static_cast<std::size_t>(j) * F.nx + i];
                const int I = i >> 1, J = j >> 1, X = I + kb::mg::side(i),
                          Y = J + kb::mg::side(j);
                // The coarse x is a correction, so it is added to the fine x. The four products
                // are summed before the addition, which fixes the rounding.
                at(F, F.x, i, j) +=
                    kb::mg::w_p(c) * at(C, C.x, I, J) + kb::mg::w_x(c) * at(C, C.x, X, J) +
                    kb::mg::w_y(c) * at(C, C.x, I, Y) + kb::mg::w_d(c) * at(C, C.x, X, Y);
            }
    }

    void coarsest(MgLevel& L) {
        std::fill(L.x.begin(), L.x.end(), 0.0f);
        const int n = mg.direct_n;
        const std::size_t ds = static_cast<std::size_t>(mg.direct_stride);
        for (int r = 0; r < n; ++r) {
            float y = 0.0f;
            // The inverse is stored by columns, ds entries apart: with n = 3 and ds = 8, row 1
            // reads entries 1, 9 and 17. direct_cell turns an unknown's number into its padded
            // index; cells not listed there keep the 0 set above.
            for (int c = 0; c < n; ++c)
                y += mg.direct_inverse[static_cast<std::size_t>(c) * ds + r] *
                     L.b[static_cast<std::size_t>(mg.direct_cell[static_cast<std::size_t>(c)])];
            L.x[static_cast<std::size_t>(mg.direct_cell[static_cast<std::size_t>(r)])] = y;
        }
    }

    // Solves roughly for x from the b already on level l, ignoring the x found there. Below the
    // finest level that b is the residual restrict_to has just written.
    void vcycle(std::size_t l, const CycleShape& shape) {
        MgLevel& L = mg.levels[l];
        if (l + 1 == mg.levels.size()) return coarsest(L);
        // where a periodic edge breaks the colouring: from 0, every half-sweep by w
        const bool coloured = !(mg.wrap_x && (L.nx & 1)) && !(mg.wrap_y && (L.ny & 1));
        const bool fine = l == 0;
        const float w = fine ? shape.fine_w : kb::mg::kCoarseOverRelax;
        // Otherwise the first half-sweep does the clearing, so a coloured level needs at least one
        // sweep before restriction.
        if (!coloured) std::fill(L.x.begin(), L.x.end(), 0.0f);
        const int pre = fine ? shape.fine_pre : shape.coarse_pre;
        for (int s = 0; s < pre; ++s) {
            colour(L, 0, w, coloured && s == 0);
            colour(L, 1, w, false);
        }
        restrict_to(l);
        vcycle(l + 1, shape);
        prolong_from(l);
        const int post = fine ? shape.fine_post : shape.coarse_post;
        for (int s = 0; s < post; ++s) {
            // Only the finest level's closing half-sweep takes last_w: with fine_post = 2 that is
            // the second colour at s = 1.
            const float w2 = coloured && fine && s == post - 1 ? shape.last_w : w;
            // post_first is 0 or 1. With 1 the colours run 0, 1 on the way down and 1, 0 on the
            // way up, in mirrored order; with 0 the order repeats.
            colour(L, shape.post_first, w, false);
            colour(L, 1 - shape.post_first, w2, false);
        }
    }
};

// ---- the cases -----------------------------------------------------------------------------

struct Layout {
    const char* name;
    int nx, ny;
    bool wrap_x, wrap_y;
    // role of cell (i, j)
    unsigned char (*role)(int i, int j, int nx, int ny);
};

unsigned char ring_fixed(int i, int j, int nx, int ny) {
    return (i == 0 || j == 0 || i == nx - 1 || j == ny - 1) ? kb::MG_FIXED : kb::MG_UNKNOWN;
}
unsigned char cavity_block(int i, int j, int nx, int ny) {
    const bool ring = i == 0 || j == 0 || i == nx - 1 || j == ny - 1;
    // On the 100 x 50 grid the block covers columns 30 to 36 and rows 23 to 27. No cell is held,
    // so the solution is known only up to a constant.
    const bool block = std::abs(i - nx / 3) <= 3 && std::abs(j - ny / 2) <= 2;
    return ring || block ? kb::MG_EXCLUDED : kb::MG_UNKNOWN;
}
unsigned char channel(int i, int j, int nx, int ny) {
    // The walls are tested before the open right edge, so that edge's two corners are excluded,
    // not held. On the 160 x 64 grid the cylinder is centred on (40, 32) with a radius of 4 cells.
    if (j == 0 || j == ny - 1 || i == 0) return kb::MG_EXCLUDED;
    if (i == nx - 1) return kb::MG_FIXED;
    return (i - nx / 4) * (i - nx / 4) + (j - ny / 2) * (j - ny / 2) <= 16 ? kb::MG_EXCLUDED
                                                                           : kb::MG_UNKNOWN;
}
unsigned char all_unknown(int, int, int, int) { return kb::MG_UNKNOWN; }
unsigned char walls_top_bottom(int, int j, int, int ny) {
    return j == 0 || j == ny - 1 ? kb::MG_EXCLUDED : kb::MG_UNKNOWN;
}
unsigned char scattered(int i, int j, int nx, int ny) {
    // Unsigned arithmetic wraps by definition, so the hash gives the same mask on every run. A
    // multiple of both 53 and 4 is held, as that test comes first.
    const unsigned h =
        (static_cast<unsigned>(i) * 73856093u) ^ (static_cast<unsigned>(j) * 19349663u);
    if (i == 0 || j == 0 || i == nx - 1 || j == ny - 1 || h % 53 == 0) return kb::MG_FIXED;
    return h % 4 == 0 ? kb::MG_EXCLUDED : kb::MG_UNKNOWN;
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// bytes.
void PrintTo(const Layout& lay, std::ostream* os) { *os << lay.name; }

const Layout kLayouts[] = {
    {"open_ring_even", 64, 32, false, false, ring_fixed},
    {"open_ring_odd", 75, 41, false, false, ring_fixed},
    {"cavity_with_block", 100, 50, false, false, cavity_block},
    {"channel_with_cylinder", 160, 64, false, false, channel},
    {"periodic_even", 64, 48, true, true, all_unknown},
    {"periodic_odd", 45, 27, true, true, all_unknown},  // colouring broken at the wrap
    {"periodic_x_walls", 96, 34, true, false, walls_top_bottom},
    {"scattered", 53, 37, false, false, scattered},
    {"narrow", 35, 6, false, false, ring_fixed},
};

// The solver's structure for the layout, a right-hand side on the finest level's unknowns,
// and stale values in every level's x (a cycle starts from 0 and must not read them).
void prepare(const Layout& lay, Multigrid& mg) {
    ASSERT_TRUE(kb::multigrid_allocate(mg, lay.nx, lay.ny, lay.wrap_x, lay.wrap_y));
    std::vector<unsigned char> role(static_cast<std::size_t>(lay.nx) * lay.ny);
    for (int j = 0; j < lay.ny; ++j)
        for (int i = 0; i < lay.nx; ++i)
            role[static_cast<std::size_t>(j) * lay.nx + i] = lay.role(i, j, lay.nx, lay.ny);
    // Unequal spacings keep the directions apart: 1 / 0.02^2 is 2500 and 1 / 0.03^2 about 1111, so
    // x and y swapped in one of the cycles would change the result.
    kb::multigrid_set_operator(mg, role.data(), 0.02, 0.03);
    MgLevel& F = mg.levels[0];
    for (int j = 0; j < F.ny; ++j)
        for (int i = 0; i < F.nx; ++i) {
            const auto k = static_cast<std::size_t>(pad(F, i, j));
            F.b[k] = F.d[k] > 0.0 ? static_cast<float>(std::sin(0.3 * i + 0.7 * j) +
                                                       0.25 * std::cos(2.9 * i * j))
                                  : 0.0f;
        }
    for (MgLevel& L : mg.levels)
        for (int j = 0; j < L.ny; ++j)
            for (int i = 0; i < L.nx; ++i) {
                const auto k = static_cast<std::size_t>(pad(L, i, j));
                if (L.d[k] > 0.0) L.x[k] = 1e3f + static_cast<float>(i - j);
            }
}

class CycleAgainstReference : public ::testing::TestWithParam<Layout> {};

TEST_P(CycleAgainstReference, SameValuesInEveryCell) {
    const Layout& lay = GetParam();
    const struct {
        const char* name;
        CycleShape shape;
    } shapes[] = {{"forward", kb::mg::kForwardCycle}, {"symmetric", kb::mg::kSymmetricCycle}};
    Multigrid base;
    prepare(lay, base);
    // A failed ASSERT in prepare leaves only prepare, so the test has to stop here itself.
    if (HasFatalFailure()) return;
    for (const auto& sh : shapes)
        for (int threads : {1, 3}) {
            // Both cycles start from the same copy of base, stale x included, for every shape and
            // thread count.
            Multigrid fast = base, ref = base;
            kb::set_threads(threads);
            kb::mg::vcycle(fast, 0, sh.shape);
            kb::set_threads(0);
            Ref{ref}.vcycle(0, sh.shape);
            const MgLevel &A = fast.levels[0], &B = ref.levels[0];
            int bad = 0;
            for (int j = 0; j < A.ny && bad < 5; ++j)
                for (int i = 0; i < A.nx && bad < 5; ++i) {
                    const auto k = static_cast<std::size_t>(pad(A, i, j));
                    // Compared without a tolerance; a nan on either side counts as a difference.
                    // Only the finest level is checked, and errors on coarser ones reach it
                    // through prolongation.
                    if (A.x[k] != B.x[k]) {
                        ++bad;
                        ADD_FAILURE() << sh.name << " cycle, " << threads << " threads: cell ("
                                      << i << ", " << j << ") " << A.x[k] << " vs reference "
                                      << B.x[k];
                    }
                }
            // and the cycle did something: not 0, not the stale values
            double size = 0;
            for (int j = 0; j < B.ny; ++j)
                for (int i = 0; i < B.nx; ++i)
                    size = std::max(size, std::fabs(static_cast<double>(
                                              B.x[static_cast<std::size_t>(pad(B, i, j))])));
            EXPECT_GT(size, 0.0);
            // The stale values are 1000 + i - j, so one left on or below the diagonal i = j would
            // make the largest value at least 1000.
            EXPECT_LT(size, 1e3);
        }
}

// The layout's name becomes the test's suffix, so names must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, CycleAgainstReference, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Checks how colours become cell codes and how an image is stretched or shrunk to the grid, all in
 * memory without image files. The classification tests paint grid planes directly and call
 * classify_cells, which turns the rows upside down, fills the code fields and sets the scalar
 * flags in the case. The resampling tests start one step earlier, with a single line, a single
 * plane or a full set of image planes. One of them goes on to classification, so that both steps
 * are seen working together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casefiles/images.hpp"
#include "helpers.hpp"

using namespace kb;
using namespace kbtest;

namespace {

// Grid planes of an nx x ny case, white until cells are painted (index i + row*nx, row 0
// at the top).
struct Planes {
    Case c;
    Fields f;
    ImagePlanes img;
    Planes(int nx, int ny) {
        c.nx = nx;
        c.ny = ny;
        allocate_fields(f, nx, ny, 0, 0);
        // The image size is set before the allocation because the planes are sized from it. Equal
        // image and grid sizes are enough here, since classification reads the grid planes.
        img.bc_w = img.ic_w = nx;
        img.bc_h = img.ic_h = ny;
        allocate_image_planes(img, nx, ny);
        // Keeps the allocated length and replaces the contents. Without this the planes would not
        // start as white, and unpainted cells could take a code of their own.
        for (auto* v : {&img.bc_r, &img.bc_g, &img.bc_b, &img.ic_r, &img.ic_g, &img.ic_b})
            v->assign(v->size(), 255.0);  // white: fluid
    }
    void set_bc(std::size_t k, Rgb p) {
        img.bc_r[k] = p.r, img.bc_g[k] = p.g, img.bc_b[k] = p.b;
    }
    void set_ic(std::size_t k, Rgb p) {
        img.ic_r[k] = p.r, img.ic_g[k] = p.g, img.ic_b[k] = p.b;
    }
};

}  // namespace

TEST(CellClasses, ColoursOnBothSidesOfTheThresholds) {
    struct Row {
        Rgb colour;
        double bc, ic;
    };
    // The rows come in pairs around the limits. Black needs a component sum of at most 30, so
    // 10+10+10 passes and 10+10+11 does not. A strong component must exceed 120, and the weak ones
    // may add up to 30: (20, 10, 200) is blue, (20, 11, 200) is not.
    const Row rows[] = {
        {{0, 0, 0}, CELL_WALL, CELL_FLUID},  // black marks nothing in ic.bmp
        {{10, 10, 10}, CELL_WALL, CELL_FLUID},
        {{10, 10, 11}, CELL_FLUID, CELL_FLUID},
        {{0, 0, 121}, CELL_INFLOW1, CELL_INFLOW1},
        {{0, 0, 120}, CELL_FLUID, CELL_FLUID},
        {{20, 10, 200}, CELL_INFLOW1, CELL_INFLOW1},
        {{20, 11, 200}, CELL_FLUID, CELL_FLUID},
        {{121, 0, 0}, CELL_INFLOW2, CELL_INFLOW2},
        {{255, 15, 15}, CELL_INFLOW2, CELL_INFLOW2},
        {{255, 15, 16}, CELL_FLUID, CELL_FLUID},
        {{0, 255, 0}, CELL_OBJECT, CELL_OBJECT},
        {{15, 121, 15}, CELL_OBJECT, CELL_OBJECT},
        {{255, 0, 255}, CELL_INFLOW3, CELL_INFLOW3},
        {{121, 30, 121}, CELL_INFLOW3, CELL_INFLOW3},
        {{121, 31, 121}, CELL_FLUID, CELL_FLUID},
        {{255, 255, 0}, CELL_SCALAR_SOURCE, CELL_SCALAR_SOURCE},
        {{121, 121, 30}, CELL_SCALAR_SOURCE, CELL_SCALAR_SOURCE},
        {{255, 255, 255}, CELL_FLUID, CELL_FLUID},
        {{128, 128, 128}, CELL_FLUID, CELL_FLUID},
        {{200, 100, 100}, CELL_FLUID, CELL_FLUID},  // pale red
    };
    const int n = static_cast<int>(std::size(rows));
    // A grid one row high makes k the column, and the row flip cannot move anything.
    Planes g(n, 1);
    for (int k = 0; k < n; ++k) {
        g.set_bc(k, rows[k].colour);
        g.set_ic(k, rows[k].colour);
    }
    classify_cells(g.c, g.f, g.img);
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(g.f.bc_code[k], rows[k].bc);
        EXPECT_EQ(g.f.obj_code[k], rows[k].bc);
        EXPECT_EQ(g.f.ic_code[k], rows[k].ic);
    }
}

TEST(CellClasses, ComponentsAreTruncatedAndFlagsFollowColours) {
    Planes g(3, 1);
    g.set_bc(0, {0, 0, 0});
    g.img.bc_b[0] = 120.99;  // truncates to 120: not blue
    // Untruncated, the sum would be 32.7 and miss the black limit of 30.
    g.img.bc_r[1] = 10.9, g.img.bc_g[1] = 10.9, g.img.bc_b[1] = 10.9;  // 30: black
    // Set beforehand to show that classification recomputes the flag: with no magenta cell it must
    // fall back to 0.
    g.c.xi_on = 1;
    g.c.scalar_on = 0;
    classify_cells(g.c, g.f, g.img);
    EXPECT_EQ(g.f.bc_code[0], CELL_FLUID);
    EXPECT_EQ(g.f.bc_code[1], CELL_WALL);
    EXPECT_EQ(g.c.xi_on, 0);
    EXPECT_EQ(g.c.scalar_on, 0);

    // One flag is raised through the boundary planes and the other through the initial-condition
    // planes, so a colour in either image counts.
    g.set_bc(2, {255, 0, 255});  // magenta in bc.bmp
    g.set_ic(0, {255, 255, 0});  // yellow in ic.bmp
    classify_cells(g.c, g.f, g.img);
    EXPECT_EQ(g.c.xi_on, 1);
    EXPECT_EQ(g.c.scalar_on, 1);
}

TEST(CellClasses, ImageRowZeroIsTheTopGridRow) {
    Planes g(6, 5);
    g.set_bc(1 + 0 * 6, {0, 0, 0});      // row 0 (top), column 1
    g.set_bc(4 + 3 * 6, {0, 255, 0});    // row 3, column 4
    g.set_ic(2 + 4 * 6, {0, 0, 255});    // row 4 (bottom), column 2
    classify_cells(g.c, g.f, g.img);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 6; ++i) {
            // The codes are indexed from the bottom, so image row r is found at j = 4 - r: row 0
            // at 4, row 3 at 1 and row 4 at 0.
            const std::size_t k = i + j * 6;
            EXPECT_EQ(g.f.bc_code[k], (i == 1 && j == 4) ? CELL_WALL
                                      : (i == 4 && j == 1) ? CELL_OBJECT
                                                           : CELL_FLUID);
            EXPECT_EQ(g.f.ic_code[k], (i == 2 && j == 0) ? CELL_INFLOW1 : CELL_FLUID);
        }
    EXPECT_EQ(g.f.obj_code, g.f.bc_code);
}

// The first and last samples of both lines coincide, so target k reads source position k * (n - 1)
// / (m - 1). For three values on five points the step is 0.5, and 0, 10, 40 become 0, 5, 10, 25,
// 40. That divisor is zero for a single target, which takes the last source value.
TEST(Resampling, EndAlignedLinear) {
    struct Row {
        const char* name;
        std::vector<double> src;
        std::vector<double> expected;
    };
    const Row rows[] = {
        {"stretch", {0, 255}, {0, 85, 170, 255}},
        {"shrink", {0, 1, 2, 3, 4}, {0, 2, 4}},
        {"same length", {5, 1, 7}, {5, 1, 7}},
        {"uneven", {0, 10, 40}, {0, 5, 10, 25, 40}},
        {"single value", {42}, {42, 42, 42, 42}},
        {"to one value", {3, 4, 9}, {9}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The -1 fill exposes any element that is never written.
        std::vector<double> dst(r.expected.size(), -1);
        resample_line(r.src.data(), static_cast<int>(r.src.size()), dst.data(),
                      static_cast<int>(dst.size()));
        for (std::size_t k = 0; k < dst.size(); ++k) EXPECT_NEAR(dst[k], r.expected[k], 1e-12);
    }
}

TEST(Resampling, TwoByTwoBlackWhiteOnFourByFour) {
    Planes g(4, 4);
    // Shrinks only the boundary image and allocates again; the grid planes stay 4 x 4.
    g.img.bc_w = g.img.bc_h = 2;
    ASSERT_TRUE(allocate_image_planes(g.img, 4, 4));
    for (auto* plane : {&g.img.bc_r_img, &g.img.bc_g_img, &g.img.bc_b_img})
        *plane = {0, 255, 0, 255};
    resample_images(g.img, 4, 4);
    // Column i lies at source position i / 3, hence 255 * i / 3 = 85 * i. Column 1 is already too
    // bright for a wall.
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(g.img.bc_r[i + 4 * r], 85.0 * i, 1e-9);
    classify_cells(g.c, g.f, g.img);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(g.f.bc_code[i + 4 * j], i == 0 ? CELL_WALL : CELL_FLUID) << i << "," << j;
}

TEST(Resampling, OnePixelHighImageSpreadsItsRow) {
    std::vector<double> image = {10, 20, 30};
    std::vector<double> grid(3 * 5, -1);
    // Source and grid both have three columns, so only the vertical direction is stretched, and a
    // single source row has no neighbour to interpolate towards.
    resample_plane(3, grid.data(), image.data(), 1, 3, 5);
    for (int r = 0; r < 5; ++r)
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(grid[i + 3 * r], 10.0 * (i + 1));
}

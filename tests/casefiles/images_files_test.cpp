// The condition images read from files: both passes, backups, previews and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/issue_screens.hpp"
#include "app/loading.hpp"
#include "casefiles/images.hpp"
#include "helpers.hpp"

using namespace kb;
using namespace kbtest;

namespace {

// Takes the condition images from BMP files on disk to the cell codes of a small grid and compares
// codes, backups and issue texts with worked examples. ImageCase owns what the loaders fill, and
// load() runs both passes in order while it captures the printed screens. A test enters its
// CaseDir first, since paths such as "../bc.bmp" and "bkup/bc.bmp" are relative to the case
// directory, then renews the kit and writes the images before loading. Two tests call the passes
// one by one to see what each returns.
struct ImageCase {
    Case c;
    Fields f;
    RunState run;
    ViewState view;
    ImagePlanes img;
    std::vector<Screen> screens;

    // A nonzero analysis makes the case a replay, which reads its images from bkup instead of the
    // parent directory. The headless flag matters to load(), which collects screens from what is
    // printed on stderr.
    ImageCase(int nx, int ny, int analysis = 0) {
        c.nx = nx;
        c.ny = ny;
        c.scale = 4;
        run.headless = true;
        run.analysis_mode = analysis;
        allocate_fields(f, nx, ny, 0, 0);
    }
    // The driver's sequence from the first pass to the cell codes; the second pass also
    // shows the previews and loads the background picture.
    void load() {
        // The order matters: the planes are allocated from the image sizes in img, so those must
        // be set before, and the second pass needs the planes to write into. Each early return
        // leaves only the lambda, so screens is filled even when a pass refuses the case.
        screens = screens_of([&] {
            if (!show_issues(run, probe_condition_images(c, run.analysis_mode, img))) return;
            ASSERT_TRUE(allocate_image_planes(img, c.nx, c.ny));
            if (!load_condition_images(c, run, view, img)) return;
            resample_images(img, c.nx, c.ny);
            classify_cells(c, f, img);
        });
    }
    // Cells are stored row by row with row 0 at the bottom, so bc(1, 4) on a grid 6 wide reads
    // element 1 + 4 * 6 = 25.
    double bc(int i, int j) const { return f.bc_code[i + j * c.nx]; }
};

std::vector<Rgb> white(int w, int h) { return std::vector<Rgb>(w * h, Rgb{255, 255, 255}); }

}  // namespace

TEST(ConditionImages, ImageOfGridSizeIsCopiedWithRowsFlipped) {
    CaseDir dir;
    KitSession kit;
    // Pixels are given top row first, so in an image 5 high pixel row r lands on grid row 4 - r:
    // row 2 stays at 2 and row 4 goes to 0.
    std::vector<Rgb> px = white(6, 5);
    px[1 + 0 * 6] = {0, 0, 0};     // top row: grid row 4
    // The two blue values stand on either side of the cut. 121 gives CELL_INFLOW1 at (3, 2), while
    // 120 leaves (5, 0) fluid, and though nearly black it does not count as wall.
    px[3 + 2 * 6] = {0, 0, 121};   // blue
    px[5 + 4 * 6] = {0, 0, 120};   // not blue
    px[0 + 4 * 6] = {121, 30, 121};  // magenta
    write_bmp("../bc.bmp", 6, 5, px);
    ImageCase ic(6, 5);
    ic.load();
    EXPECT_TRUE(ic.screens.empty());
    EXPECT_EQ(ic.img.bc_w, 6);
    // With equal sizes the resampling must change nothing, so the grid planes equal the image
    // planes value by value.
    EXPECT_EQ(ic.img.bc_r, ic.img.bc_r_img);
    EXPECT_EQ(ic.img.bc_b, ic.img.bc_b_img);
    EXPECT_EQ(ic.bc(1, 4), CELL_WALL);
    EXPECT_EQ(ic.bc(3, 2), CELL_INFLOW1);
    EXPECT_EQ(ic.bc(5, 0), CELL_FLUID);
    EXPECT_EQ(ic.bc(0, 0), CELL_INFLOW3);
    EXPECT_EQ(ic.c.xi_on, 1);
    int walls = 0;
    // Counting over the whole grid catches a wall in a cell that is not checked by name.
    for (double code : ic.f.bc_code) walls += code == CELL_WALL;
    EXPECT_EQ(walls, 1);
    // no ic.bmp: no regions
    EXPECT_EQ(ic.img.ic_loaded, 0);
    EXPECT_EQ(ic.f.ic_code, Field(30, 0.0));
    EXPECT_EQ(ic.view.bg_loaded, 0);
}

TEST(ConditionImages, SmallerImagesAreStretched) {
    CaseDir dir;
    KitSession kit;
    // The left column is black and the right one white in both rows, so the expected code depends
    // on i alone, and only column 0 is wall.
    write_bmp("../bc.bmp", 2, 2, {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}});
    // one pixel row: every grid row gets it
    write_bmp("../ic.bmp", 3, 1, {{255, 0, 0}, {255, 255, 255}, {0, 0, 255}});
    ImageCase ic(5, 5);
    ic.load();
    EXPECT_TRUE(ic.screens.empty());
    EXPECT_EQ(ic.img.ic_loaded, 1);
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 5; ++i) EXPECT_EQ(ic.bc(i, j), i == 0 ? CELL_WALL : CELL_FLUID);
        // Three pixels over five columns put pixels 0, 1 and 2 on columns 0, 2 and 4. Columns 1
        // and 3 lie between two pixels and are not checked.
        EXPECT_EQ(ic.f.ic_code[0 + j * 5], CELL_INFLOW2);
        EXPECT_EQ(ic.f.ic_code[2 + j * 5], CELL_FLUID);  // (255, 255, 255)
        EXPECT_EQ(ic.f.ic_code[4 + j * 5], CELL_INFLOW1);
    }
}

TEST(ConditionImages, NormalRunBacksUpByteIdenticalCopies) {
    CaseDir dir;
    KitSession kit;
    std::vector<Rgb> px = white(7, 3);
    px[2] = {0, 0, 121};
    // In numbers, 120 >> 3 is 15, and 15 of 31 scaled back to 255 is 123, which is above the cut
    // at 120. Only a backup that keeps the exact bytes classifies the same on replay.
    px[4] = {0, 0, 120};  // through 5-bit blue and back this would become 123: blue
    write_bmp("../bc.bmp", 7, 3, px);
    write_bmp("../ic.bmp", 2, 2, {{255, 0, 0}, {0, 0, 0}, {1, 2, 3}, {9, 9, 9}});
    write_bmp("../bg.bmp", 3, 2, white(3, 2));
    // A stale backup is already there, so the comparison below also shows that it is overwritten.
    write_file("bkup/bc.bmp", "old");
    ImageCase ic(7, 3);
    ic.load();
    EXPECT_TRUE(ic.screens.empty());
    for (const char* name : {"bc.bmp", "ic.bmp", "bg.bmp"})
        EXPECT_EQ(read_file(std::string("bkup/") + name), read_file(std::string("../") + name))
            << name;

    // A replay reads the backups and classifies exactly like the run.
    ImageCase replay(7, 3, 1);
    replay.load();
    EXPECT_TRUE(replay.screens.empty());
    EXPECT_EQ(replay.f.bc_code, ic.f.bc_code);
    EXPECT_EQ(replay.f.ic_code, ic.f.ic_code);
    EXPECT_EQ(replay.bc(2, 2), CELL_INFLOW1);
    EXPECT_EQ(replay.bc(4, 2), CELL_FLUID);
    EXPECT_EQ(replay.view.bg_loaded, 1);

    // A later run without ic.bmp and bg.bmp drops their old backups.
    fs::remove("../ic.bmp");
    // bc.bmp stays in place, because without it the run would stop at the first pass.
    fs::remove("../bg.bmp");
    ImageCase again(7, 3);
    again.load();
    EXPECT_FALSE(fs::exists("bkup/ic.bmp"));
    EXPECT_FALSE(fs::exists("bkup/bg.bmp"));
    EXPECT_TRUE(fs::exists("bkup/bc.bmp"));
}

TEST(ConditionImages, BackgroundPictureStaysLoaded) {
    CaseDir dir;
    KitSession kit;
    write_bmp("../bc.bmp", 5, 5, white(5, 5));
    write_bmp("../bg.bmp", 3, 2, {{10, 20, 30}, {255, 0, 255}, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    ImageCase ic(5, 5);
    // Cleared first, so that the 1 expected below must come from loading the picture.
    ic.view.bg_overlay = 0;
    ic.load();
    EXPECT_EQ(ic.view.bg_loaded, 1);
    EXPECT_EQ(ic.view.bg_overlay, 1);
    int w = 0, h = 0, r = 0, g = 0, b = 0, a = 0;
    ASSERT_EQ(get_image_size(ic.view.bg_image, &w, &h), 0);
    // Width and height in one number: 3 x 2 gives 32. The colour check below packs (10, 20, 30)
    // into 102030 in the same way.
    EXPECT_EQ(w * 10 + h, 32);
    read_image_pixel(ic.view.bg_image, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ(r * 10000 + g * 100 + b, 102030);

    // the next case without a picture releases it
    const int old = ic.view.bg_image;
    fs::remove("../bg.bmp");
    ImageCase next(5, 5);
    // The copied view hands the loaded picture's handle to the next case, whose load must free it
    // and reset the handle to -1. The old handle then no longer answers a size query.
    next.view = ic.view;
    next.load();
    EXPECT_EQ(next.view.bg_loaded, 0);
    EXPECT_EQ(next.view.bg_image, -1);
    EXPECT_EQ(get_image_size(old, &w, &h), -1);
}

// bc.bmp missing or unreadable: which screens each pass shows.
TEST(ConditionImages, MissingOrCorruptBoundaryImage) {
    const char* root = "Cannot find bc.bmp in the root directory (loadbc).";
    const char* bkup = "Cannot find bc.bmp in the bkup directory (loadbc).";
    struct Row {
        const char* name;
        int analysis;
        const char* content;  // nullptr: no file
        const char* reason;
    };
    for (const Row& row :
         {Row{"missing", 0, nullptr, "bc.bmp is not there (nor bc.png)."},
          Row{"corrupt", 0, "BM not an image", "bc.bmp is truncated at 15 bytes (too short for a BMP header)."},
          Row{"missing backup", 1, nullptr, "bc.bmp is not there."},
          Row{"truncated backup", 1, "BM\x36\0\0\0", "bc.bmp is truncated at 3 bytes (too short for a BMP header)."}}) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        KitSession kit;
        // The content becomes a std::string from a C string and so ends at the first zero byte.
        // "BM\x36\0\0\0" is therefore written as 3 bytes, the length its reason names.
        if (row.content) write_file(row.analysis ? "bkup/bc.bmp" : "../bc.bmp", row.content);
        ImageCase ic(8, 8, row.analysis);
        const Issues probed = probe_condition_images(ic.c, row.analysis != 0, ic.img);
        const auto first = screens_in(probed);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].lines, (std::vector<std::string>{row.analysis ? bkup : root, row.reason}));
        // The same missing image blocks a normal run in the first pass, but is only a warning
        // there for a replay.
        EXPECT_EQ(first[0].blocking, !row.analysis);
        EXPECT_EQ(probed.blocked(), !row.analysis);
        if (!row.analysis) continue;
        // a replay goes on to the second pass, which refuses the case
        ASSERT_TRUE(allocate_image_planes(ic.img, 8, 8));
        const auto second = screens_in(read_condition_images(ic.c, true, ic.img));
        ASSERT_EQ(second.size(), 1u);
        EXPECT_TRUE(second[0].blocking);
        EXPECT_EQ(second[0].lines, (std::vector<std::string>{bkup, row.reason}));
    }
}

// A BMP the loader refuses names why: its size against the limits, or its kind.
TEST(ConditionImages, RefusedBmpsNameTheLimitOrTheKind) {
    auto bmp = [](std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression) {
        std::string b(200, '\0');
        // Writes the low n bytes of v, lowest byte first, as BMP headers need: 40000 is 0x9C40 and
        // becomes 40 9C 00 00.
        auto put = [&](std::size_t at, std::uint32_t v, int n) {
            for (int k = 0; k < n; ++k) b[at + k] = static_cast<char>(v >> (8 * k) & 0xFF);
        };
        b[0] = 'B';
        b[1] = 'M';
        put(2, 200, 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, static_cast<std::uint32_t>(w), 4);
        put(22, static_cast<std::uint32_t>(h), 4);
        put(26, 1, 2);
        put(28, bits, 2);
        put(30, compression, 4);
        return b;
    };
    struct Row {
        const char* name;
        std::string content;
        const char* reason;
    };
    // The first image breaks the side limit, as 40000 is above 32768. The second keeps both sides
    // within it but has 100 million pixels, and its reason gives the height without the sign.
    const Row rows[] = {
        {"too wide", bmp(40000, 100, 24, 0),
         "bc.bmp is 40000 x 100 pixels: a picture may have at most 32768 pixels a side and 64 "
         "megapixels."},
        {"too many pixels, bottom-up", bmp(10000, -10000, 24, 0),
         "bc.bmp is 10000 x 10000 pixels: a picture may have at most 32768 pixels a side and 64 "
         "megapixels."},
        {"unknown kind", bmp(10, 10, 7, 9),
         "bc.bmp is a BMP the loader refuses: 7 bits a pixel, compression 9 (damaged, or a kind "
         "it does not read; save it again as a 24-bit BMP or a PNG)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        KitSession kit;
        write_file("../bc.bmp", row.content);
        ImageCase ic(8, 8, 0);
        const auto first = screens_in(probe_condition_images(ic.c, false, ic.img));
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(first[0].lines.size(), 2u);
        EXPECT_EQ(first[0].lines[1], row.reason);
    }
}

TEST(ConditionImages, PlanesTooLargeAreRefused) {
    ImagePlanes img;
    // 20000 x 20000 is 400 million pixels for the boundary image alone. The same object must still
    // work once the size is lowered.
    img.bc_w = img.bc_h = 20000;
    img.ic_w = img.ic_h = 8;
    EXPECT_FALSE(allocate_image_planes(img, 8, 8));
    img.bc_w = img.bc_h = 16;
    EXPECT_TRUE(allocate_image_planes(img, 8, 8));
    // The image planes follow the image, 16 x 16 = 256, and the resampled planes follow the grid,
    // 8 x 8 = 64.
    EXPECT_EQ(img.bc_r_img.size(), 256u);
    EXPECT_EQ(img.ic_r.size(), 64u);
}

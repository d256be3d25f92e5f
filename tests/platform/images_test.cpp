/*
 * Exercises the kit's images through real files: bitmaps are written into the test's folder,
 * loaded into integer handles and read back with pixel_of(). A handle of 0 or more is an image, -1
 * a refusal. Well-formed and damaged files are both loaded, and saving is checked by loading the
 * saved part of the surface again. The drawing test follows pixels from an image to the 16-bit
 * surface, where colours lose their low bits and are compared as packed values.
 */
#include <filesystem>
#include <tuple>

#include "bmp_writer.hpp"
#include "kit_fixture.hpp"

namespace {

using kbtest::KitTest;
using kbtest::Rgb;

// A 5 x 3 picture whose every pixel differs from its mirror images, so a flipped or
// shifted read shows.
std::vector<Rgb> pattern(const std::vector<Rgb>& colours) {
    std::vector<Rgb> px(15);
    for (int k = 0; k < 15; ++k) px[k] = colours[(k * 7 + k / 5) % colours.size()];
    return px;
}

// A failed read is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the caller then goes on with a meaningless colour.
Rgb pixel_of(int img, int x, int y) {
    int r = -1, g = -1, b = -1, a = -1;
    EXPECT_EQ(kb::read_image_pixel(img, x, y, &r, &g, &b, &a), 0);
    return Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
               static_cast<std::uint8_t>(b)};
}

// Five pixels per row make padding matter at every depth below 32: BMP rows are filled up to a
// multiple of 4 bytes, so the 15 bytes of a 24-bit row take 16 and the single byte of a 1-bit row
// takes 4.
TEST_F(KitTest, BmpFilesOfEveryDepthAndRowOrderReadBack) {
    const std::vector<Rgb> two = {{0, 0, 0}, {255, 255, 255}};
    const std::vector<Rgb> many = {{255, 0, 0}, {0, 128, 0},  {0, 0, 255}, {10, 20, 30},
                                   {200, 100, 50}, {1, 2, 3}, {255, 255, 0}};
    for (int bpp : {1, 4, 8, 24, 32}) {
        for (bool top_down : {false, true}) {
            SCOPED_TRACE("bpp " + std::to_string(bpp) + (top_down ? " top-down" : " bottom-up"));
            // A 1-bit index can name just two palette entries, hence the smaller set. Depths up to
            // 8 also pass the colours as their palette; 24 and 32 bits store colours directly and
            // pass none.
            const auto& colours = bpp == 1 ? two : many;
            const auto px = pattern(colours);
            const std::string file = path("p.bmp");
            kbtest::write_file(file, kbtest::make_bmp(5, 3, px, bpp, top_down,
                                                      bpp <= 8 ? colours : std::vector<Rgb>{}));
            const int img = kb::load_image(file.c_str());
            ASSERT_GE(img, 0);
            int w = 0, h = 0;
            ASSERT_EQ(kb::get_image_size(img, &w, &h), 0);
            EXPECT_EQ(std::tie(w, h), std::make_tuple(5, 3));
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel_of(img, x, y), px[y * 5 + x]) << x << "," << y;
            int a = 0;
            // Channels the caller does not want may be null. Alpha reads as opaque at every depth,
            // 32 bits included.
            kb::read_image_pixel(img, 0, 0, nullptr, nullptr, nullptr, &a);
            EXPECT_EQ(a, 255);
            kb::free_image(img);
        }
    }
}

TEST_F(KitTest, MalformedBmpFilesAreRefused) {
    const std::vector<Rgb> px(4 * 4, Rgb{9, 9, 9});
    const auto good = kbtest::make_bmp(4, 4, px, 24, false);
    // Patches the width at 18 and the height at 22, low byte first, and leaves the pixel data
    // alone. The casts avoid shifting a negative value.
    auto with_size = [&](std::int32_t w, std::int32_t h) {
        auto v = good;
        for (int k = 0; k < 4; ++k) {
            v[18 + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(w) >> (8 * k));
            v[22 + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(h) >> (8 * k));
        }
        return v;
    };
    auto bpp = [&](int depth) {
        auto v = good;
        v[28] = static_cast<std::uint8_t>(depth);
        return v;
    };
    // The good file has 54 header bytes and 4 rows of 12, 102 in all, so cutting at 30 lands
    // inside the headers and dropping 5 hurts only the last row stored. A negative height is legal
    // in itself and means top-down rows, but INT32_MIN has no positive counterpart in 32 bits.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"empty", {}},
        {"truncated header", std::vector<std::uint8_t>(good.begin(), good.begin() + 30)},
        {"truncated pixels", std::vector<std::uint8_t>(good.begin(), good.end() - 5)},
        {"zero width", with_size(0, 4)},
        {"zero height", with_size(4, 0)},
        {"negative width", with_size(-4, 4)},
        {"100000 x 100000", with_size(100000, 100000)},
        {"40000 wide", with_size(40000, 1)},
        {"too many pixels", with_size(32768, 32768)},
        {"most negative height", with_size(4, INT32_MIN)},
        {"odd depth", bpp(7)},
        {"not a bmp", std::vector<std::uint8_t>(good.size(), 'x')},
        {"png signature", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}},
    };
    for (const auto& [name, bytes] : cases) {
        kbtest::write_file(path("bad.bmp"), bytes);
        EXPECT_EQ(kb::load_image(path("bad.bmp").c_str()), -1) << name;
        EXPECT_EQ(kb::load_picture(path("bad.bmp").c_str(), 0), -1) << name;
    }
    EXPECT_EQ(kb::load_image(path("missing.bmp").c_str()), -1);
    EXPECT_EQ(kb::load_image(dir_.string().c_str()), -1);  // a folder
    EXPECT_EQ(kb::load_image(nullptr), -1);
    // The untouched file still loads, so the refusals above are about the damage.
    kbtest::write_file(path("good.bmp"), good);
    EXPECT_GE(kb::load_image(path("good.bmp").c_str()), 0);
}

// Run-length streams are decoded by SDL; a damaged one must neither crash nor overrun.
TEST_F(KitTest, DamagedRunLengthStreamsAreSafe) {
    const std::vector<Rgb> palette = {{0, 0, 0}, {255, 255, 255}};
    auto rle8 = [&](std::vector<std::uint8_t> stream) {
        auto v = kbtest::make_bmp(4, 4, std::vector<Rgb>(16, Rgb{0, 0, 0}), 8, false, palette);
        v.resize(14 + 40 + 8);  // headers and palette only
        v[30] = 1;              // 8-bit run-length compression
        v.insert(v.end(), stream.begin(), stream.end());
        return v;
    };
    // Pairs are a count and a palette index, with a count of 0 as the escape. {4, 1, 0, 0} fills a
    // row and ends it, {0, 1} ends the bitmap, {0, 2, 200, 200} moves 200 pixels along both axes,
    // and {0, 200} promises 200 literal bytes where 4 remain.
    const std::vector<std::vector<std::uint8_t>> streams = {
        {4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1},  // well formed
        {4, 1, 0, 0, 4},                                    // cut short
        {255, 1, 255, 1, 255, 1, 0, 1},                     // runs past the row
        {0, 2, 200, 200, 4, 1, 0, 1},                       // jump far outside
        {0, 200, 1, 1, 0, 1},                               // literal run past the end
    };
    for (size_t k = 0; k < streams.size(); ++k) {
        kbtest::write_file(path("rle.bmp"), rle8(streams[k]));
        const int img = kb::load_image(path("rle.bmp").c_str());
        // Only the intact stream has to load. A damaged one may be refused or decoded in part, but
        // a handle that does come back must have the 4 x 4 size of the header.
        if (k == 0) {
            ASSERT_GE(img, 0);
            EXPECT_EQ(pixel_of(img, 3, 3), (Rgb{255, 255, 255}));
        }
        if (img < 0) continue;
        int w = 0, h = 0;
        kb::get_image_size(img, &w, &h);
        EXPECT_EQ(std::tie(w, h), std::make_tuple(4, 4)) << k;
        kb::free_image(img);
    }
}

TEST_F(KitTest, BadHandlesAreHarmless) {
    int w = 7, h = 7, r = 7;
    // Tried before this test loads anything, because 0 counts as a good handle once an image is
    // loaded.
    for (int handle : {-1, 0, 9999}) {
        EXPECT_EQ(kb::get_image_size(handle, &w, &h), -1);
        EXPECT_EQ(kb::read_image_pixel(handle, 0, 0, &r, &r, &r, &r), -1);
        EXPECT_EQ(kb::draw_picture(0, 0, handle, 0), -1);
        kb::free_image(handle);
    }
    const int logo = kb::load_resource_picture(102);
    ASSERT_GE(logo, 0);
    EXPECT_EQ(kb::read_image_pixel(logo, 421, 0, &r, &r, &r, &r), -1);
    EXPECT_EQ(kb::read_image_pixel(logo, 0, -1, &r, &r, &r, &r), -1);
    kb::free_image(logo);
    // The second call must do no harm, and the handle stays dead: asking for its size fails
    // afterwards.
    kb::free_image(logo);  // twice
    EXPECT_EQ(kb::get_image_size(logo, &w, &h), -1);
}

// Saving expands RGB565 by bit replication: exactly what was drawn, in full-range bytes.
TEST_F(KitTest, SavedRectangleIsA24BitBmpOfTheBuffer) {
    // Green is stored as 128 >> 2 = 32, and bit replication makes that 32 << 2 | 32 >> 4 = 130.
    // Blue 7 is below the first step of 8 and becomes 0. Hence the {255, 130, 0} below.
    kb::draw_box(0, 0, 3, 2, kb::make_colour(255, 128, 7), 1);
    kb::draw_pixel(1, 1, kb::make_colour(8, 4, 16));
    // Lies outside the first saved rectangle; the second starts at (60, 44), so there this pixel
    // is (2, 2).
    kb::draw_pixel(62, 46, kb::make_colour(0, 0, 255));
    const std::string file = path("fig.bmp");
    ASSERT_EQ(kb::save_screen_rect_bmp(0, 0, 3, 2, file.c_str()), 0);
    const auto bytes = kbtest::read_file(file);
    ASSERT_EQ(bytes.size(), 54u + 2 * 12);  // rows padded to 12 bytes
    EXPECT_EQ(bytes[28], 24);                // bits per pixel
    EXPECT_EQ(bytes[30], 0);                 // no compression
    const int img = kb::load_image(file.c_str());
    ASSERT_GE(img, 0);
    EXPECT_EQ(pixel_of(img, 0, 0), (Rgb{255, 130, 0}));
    EXPECT_EQ(pixel_of(img, 1, 1), (Rgb{8, 4, 16}));

    // A rectangle reaching past the buffer keeps its size; the outside is black.
    ASSERT_EQ(kb::save_screen_rect_bmp(60, 44, 70, 50, file.c_str()), 0);  // replaces the file
    const int wide = kb::load_image(file.c_str());
    int w = 0, h = 0;
    kb::get_image_size(wide, &w, &h);
    EXPECT_EQ(std::tie(w, h), std::make_tuple(10, 6));
    EXPECT_EQ(pixel_of(wide, 2, 2), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel_of(wide, 8, 5), (Rgb{0, 0, 0}));
}

TEST_F(KitTest, FailedSaveLeavesNoFile) {
    const std::string in_missing_dir = path("nodir/fig.bmp");
    EXPECT_EQ(kb::save_screen_rect_bmp(0, 0, 4, 4, in_missing_dir.c_str()), -1);
    EXPECT_EQ(kb::save_screen_rect_bmp(4, 0, 4, 4, path("empty.bmp").c_str()), -1);
    EXPECT_EQ(kb::save_screen_rect_bmp(0, 0, 100000, 4, path("huge.bmp").c_str()), -1);
    // A target that cannot be replaced: the temporary file is removed again.
    std::filesystem::create_directories(path("taken.bmp"));
    EXPECT_EQ(kb::save_screen_rect_bmp(0, 0, 4, 4, path("taken.bmp").c_str()), -1);
    // Looks at what all four attempts left: finding just the folder shows that neither a target
    // nor a temporary file stayed behind.
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename(), "taken.bmp");
}

TEST_F(KitTest, PicturesDrawWithPureRedTransparency) {
    const std::vector<Rgb> px = {{255, 0, 0}, {0, 255, 0}, {254, 0, 0}, {0, 0, 255}};
    kbtest::write_file(path("pic.bmp"), kbtest::make_bmp(2, 2, px, 24, false));
    const int pic = kb::load_picture(path("pic.bmp").c_str(), 0);
    ASSERT_GE(pic, 0);
    const kb::Colour under = kb::make_colour(40, 40, 40);
    kb::draw_box(0, 0, 64, 48, under, 1);
    ASSERT_EQ(kb::draw_picture(10, 10, pic, 1), 0);
    EXPECT_EQ(kb::surface_pixel(10, 10), under);
    EXPECT_EQ(kb::surface_pixel(11, 10), kb::make_colour(0, 255, 0));
    // 254 and 255 both pack to 31 in 5 bits, so transparency has to be decided on the 8-bit
    // values; after packing, this pixel would vanish too.
    EXPECT_EQ(kb::surface_pixel(10, 11), kb::make_colour(254, 0, 0));  // only exact red is skipped
    EXPECT_EQ(kb::surface_pixel(11, 11), kb::make_colour(0, 0, 255));
    kb::draw_picture(20, 20, pic, 0);
    EXPECT_EQ(kb::surface_pixel(20, 20), kb::make_colour(255, 0, 0));
    // Partly or wholly off the buffer.
    kb::draw_picture(-1, -1, pic, 0);
    // At (-1, -1) only the picture's bottom right pixel, the blue one, falls on the surface.
    EXPECT_EQ(kb::surface_pixel(0, 0), kb::make_colour(0, 0, 255));
    EXPECT_EQ(kb::draw_picture(63, 47, pic, 0), 0);
    EXPECT_EQ(kb::surface_pixel(63, 47), kb::make_colour(255, 0, 0));
    // A picture wholly outside is not an error and returns 0 like a visible one.
    EXPECT_EQ(kb::draw_picture(-5000, 90000, pic, 0), 0);
}

TEST_F(KitTest, ResourcePicturesHaveTheirSizesAndRedBackground) {
    struct Case {
        int id, w, h;
    };
    for (const Case c : {Case{102, 421, 153}, Case{103, 48, 26}}) {
        const int pic = kb::load_resource_picture(c.id);
        ASSERT_GE(pic, 0) << c.id;
        int w = 0, h = 0;
        kb::get_image_size(pic, &w, &h);
        EXPECT_EQ(std::tie(w, h), std::tie(c.w, c.h));
        int black = 0, white = 0, red = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb p = pixel_of(pic, x, y);
                // Each comparison adds 0 or 1, so the three counts reach w * h only if no pixel
                // has another colour, such as a blended edge.
                black += p == Rgb{0, 0, 0};
                white += p == Rgb{255, 255, 255};
                red += p == Rgb{255, 0, 0};
            }
        EXPECT_EQ(pixel_of(pic, 0, 0), (Rgb{255, 0, 0}));
        EXPECT_EQ(pixel_of(pic, w - 1, h - 1), (Rgb{255, 0, 0}));
        EXPECT_EQ(black + white + red, w * h) << "only the three colours";
        EXPECT_GT(black, w * h / 20);
        EXPECT_GT(white, w * h / 50);
        kb::free_image(pic);
    }
    EXPECT_EQ(kb::load_resource_picture(101 + 1000), -1);
}

TEST_F(KitTest, LogoOutlineSeparatesSilhouetteFromBackground) {
    const int logo = kb::load_resource_picture(102);
    // No black pixel touches the red background: the white outline lies between.
    for (int y = 1; y < 152; ++y)
        for (int x = 1; x < 420; ++x) {
            if (pixel_of(logo, x, y) != Rgb{0, 0, 0}) continue;
            for (int d = 0; d < 4; ++d) {
                // d picks right, left, down and up in turn. The loops skip the border pixels, so
                // each neighbour stays within 421 x 153.
                const int nx = x + (d == 0) - (d == 1), ny = y + (d == 2) - (d == 3);
                ASSERT_NE(pixel_of(logo, nx, ny), (Rgb{255, 0, 0})) << x << "," << y;
            }
        }
}

}  // namespace

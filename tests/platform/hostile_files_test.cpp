// Inputs that would hang, exhaust memory or spin: FIFOs, devices, decompression bombs,
// scripts that never end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bmp_writer.hpp"
#include "kit_fixture.hpp"
#include "platform/files.hpp"
#include "platform/image_limits.hpp"

using kbtest::KitTest;
using kbtest::Rgb;

namespace {

// An 8-bit run-length BMP header (with a two-colour palette) claiming w x h pixels.
std::vector<std::uint8_t> rle8(int w, int h, const std::vector<std::uint8_t>& stream) {
    // make_bmp supplies headers for a 1 x 1 picture; the resize cuts off its pixel data and keeps
    // 14 + 40 header bytes and two palette entries of 4 bytes, 62 in all.
    auto v = kbtest::make_bmp(1, 1, {Rgb{0, 0, 0}}, 8, false, {{0, 0, 0}, {255, 255, 255}});
    v.resize(14 + 40 + 8);
    auto put32 = [&v](std::size_t at, std::uint32_t x) {
        for (int k = 0; k < 4; ++k) v[at + k] = static_cast<std::uint8_t>(x >> (8 * k));
    };
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    v[30] = 1;
    v.insert(v.end(), stream.begin(), stream.end());
    // Patched last because the field counts the whole file, stream included.
    put32(2, static_cast<std::uint32_t>(v.size()));
    return v;
}

}  // namespace

TEST_F(KitTest, OnlyRegularFilesOpenAsInputs) {
    const std::string fifo = path("fifo"), file = path("file"), link = path("link");
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would wait without
    // end.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(file) << "x";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    struct Row {
        std::string path;
        bool opens;
    };
    // A plain fopen would accept /dev/null, so its refusal has to come from looking at the kind of
    // file.
    const Row rows[] = {
        {file, true},  {link, true},  // a link to the user's own input is fine
        {fifo, false}, {dir_.string(), false}, {"/dev/null", false}, {path("missing"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const auto t0 = std::chrono::steady_clock::now();
        std::FILE* f = kb::fopen_regular(row.path.c_str(), "rb");
        EXPECT_EQ(f != nullptr, row.opens);
        if (f) {
            // Back in blocking mode for ordinary reads.
            EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
            EXPECT_EQ(std::fgetc(f), 'x');
            std::fclose(f);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    }
    // The image loader goes through the same door.
    EXPECT_EQ(kb::load_image(fifo.c_str()), -1);
}

TEST_F(KitTest, CompressedImagesCannotClaimMorePixelsThanTheirBytesHold) {
    struct Row {
        const char* name;
        int w, h;
        std::vector<std::uint8_t> stream;
        bool loads;
    };
    std::vector<std::uint8_t> honest;
    // Each row is a run of 16 pixels of palette entry 1 and an end-of-line pair; the last pair
    // ends the bitmap. So 34 bytes really describe 128 pixels.
    for (int r = 0; r < 8; ++r) honest.insert(honest.end(), {16, 1, 0, 0});
    honest.insert(honest.end(), {0, 1});
    // 32768 x 2048 and 8192 x 8192 both claim 67,108,864 pixels. The 32769 x 1 row claims far
    // fewer than the 1024 x 1024 that loads, so it is the side that gets it refused.
    const Row rows[] = {
        {"honest 16 x 8", 16, 8, honest, true},
        // 64 Mpx from two bytes: end of bitmap at once
        {"bomb 32768 x 2048", 32768, 2048, {0, 1}, false},
        {"bomb behind a delta", 8192, 8192, {0, 2, 255, 255, 0, 1}, false},
        {"too large outright", 32769, 1, {0, 1}, false},
        // below the floor every claim is cheap enough to decode
        {"small claim", 1024, 1024, {0, 1}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kbtest::write_file(path("rle.bmp"), rle8(row.w, row.h, row.stream));
        const int img = kb::load_image(path("rle.bmp").c_str());
        EXPECT_EQ(img >= 0, row.loads);
        if (img < 0) continue;
        int w = 0, h = 0;
        kb::get_image_size(img, &w, &h);
        EXPECT_EQ(w, row.w);
        EXPECT_EQ(h, row.h);
        kb::free_image(img);
    }
}

TEST_F(KitTest, LoweredImageLimitsApplyToEveryCheck) {
    kb::ImageLimits small;
    small.max_side = 64;
    small.max_pixels = 1024;
    small.free_pixels = 256;
    kb::set_image_limits(small);
    struct Row {
        const char* name;
        int w, h;
        bool loads;
    };
    // Each refusal isolates one limit: 65 x 1 has few pixels but a side over 64, 40 x 40 = 1600
    // exceeds 1024 with legal sides, and 17 x 16 = 272 exceeds only the free 256. The accepted 16
    // x 16 shows that the allowance is inclusive.
    const Row rows[] = {
        {"within every limit", 16, 16, true},  // 256 pixels: the free allowance
        {"one side too long", 65, 1, false},
        {"too many pixels", 40, 40, false},
        {"above the free allowance", 17, 16, false},  // two bytes honestly hold 256
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kbtest::write_file(path("rle.bmp"), rle8(row.w, row.h, {0, 1}));
        const int img = kb::load_image(path("rle.bmp").c_str());
        EXPECT_EQ(img >= 0, row.loads);
        if (img >= 0) kb::free_image(img);
    }
    // The loop uses only EXPECT, so a failed row still reaches this reset. The 1024 x 1024 load
    // that follows would break the lowered limits, which proves they are gone.
    kb::set_image_limits(kb::ImageLimits{});
    kbtest::write_file(path("rle.bmp"), rle8(1024, 1024, {0, 1}));
    const int img = kb::load_image(path("rle.bmp").c_str());
    EXPECT_GE(img, 0);
    if (img >= 0) kb::free_image(img);
}

TEST_F(KitTest, CroppedImagesKeepTheirTopLeftPixels) {
    // Red holds x and green holds y, so a pixel read back names the place it came from.
    std::vector<Rgb> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) px.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7});
    kbtest::write_file(path("six.bmp"), kbtest::make_bmp(6, 4, px, 24, false));
    int img = kb::load_image(path("six.bmp").c_str());
    ASSERT_GE(img, 0);
    // Asking for 100 rows of a picture with 4 keeps the 4. The returned handle replaces the old
    // one and is the one freed below.
    img = kb::crop_image(img, 3, 100);
    ASSERT_GE(img, 0);
    int w = 0, h = 0, r = 0, g = 0, b = 0, a = 0;
    kb::get_image_size(img, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
    kb::read_image_pixel(img, 2, 3, &r, &g, &b, &a);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(g, 3);
    kb::free_image(img);
}

TEST_F(KitTest, ScriptFramesAndHoldsAreBounded) {
    struct Row {
        const char* text;
        bool accepted;
    };
    // Both limits include 10,000,000 itself. 1099511627776 is 2 to the power of 40, which would
    // become 0 if narrowed to 32 bits, and the last value does not fit in 64 bits.
    const Row rows[] = {
        {"0 key space 10000000\n", true},
        {"0 key space 10000001\n", false},
        {"0 key space 1099511627776\n", false},
        {"10000000 close\n", true},
        {"10000001 close\n", false},
        {"99999999999999999999 close\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::ofstream(path("s.txt")) << row.text;
        std::string err;
        EXPECT_EQ(kb::kit_load_input_script(path("s.txt").c_str(), &err) == 0, row.accepted) << err;
    }
}

// A screen that only pumps while a key is held for millions of frames reaches the release,
// and then the "nobody will answer" close, in a bounded number of pumps.
TEST_F(KitTest, IdleScreensReachTheEndOfALongScript) {
    // At the thousand idle pumps per frame that the input tests expect, ten million frames would
    // take ten billion pumps. The clock must move faster than that while nothing happens, or the
    // cap below is hit.
    script("0 key space 10000000\n9000000 type abc\n");
    long long pumps = 0;
    bool released = false;
    while (kb::pump_messages() == 0) {
        // Looked at only after a pump returned 0, so the release has to be seen before the close
        // ends the loop.
        if (!kb::key_down(kb::KEY_SPACE)) released = true;
        ASSERT_LT(++pumps, 2000000) << "the script never ran out";
    }
    EXPECT_TRUE(released);
    EXPECT_TRUE(kb::kit_input_exhausted());
}

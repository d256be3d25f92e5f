// Scripted cell edits in a headless run: the record of them, the cell codes beside the
// dumps, and a restart that goes on with the edited cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_util.hpp"

namespace kb::e2e {
namespace {

class CellEdits : public E2E {
protected:
    static constexpr int kNx = 16, kNy = 8;
    static constexpr std::size_t kN = kNx * kNy;

    void write_case(int nstart, int nend) {
        auto v = small_case();
        v[8] = std::to_string(nstart);
        v[9] = std::to_string(nend);
        v[68] = "0";
        v[69] = "2";
        v[98] = "1";
        v[70] = "1";  // solids drawn grey
        write_grid(dir_, v);
        write_file(dir_ / "grid.txt", read_file(dir_ / "grid.txt") + "adaptive_dt 1\n");
        write_channel_bc(dir_);
    }

    fs::path dump(const char* q, int step) const {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%09d.dat", q, step);
        return dir_ / "run" / "dump" / name;
    }

    // 0xRRGGBB of one pixel of a 24-bit bottom-up BMP, -1 when it cannot be read.
    static long pixel(const fs::path& bmp, int x, int y) {
        const std::string b = read_file(bmp);
        if (b.size() < 54) return -1;
        const auto u32 = [&](int at) {
            std::uint32_t v = 0;
            for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
            return v;
        };
        const long w = static_cast<std::int32_t>(u32(18)), h = static_cast<std::int32_t>(u32(22));
        if (w <= 0 || h <= 0 || x >= w || y >= h) return -1;
        const std::size_t at = u32(10) + static_cast<std::size_t>((h - 1 - y) * ((w * 3 + 3) / 4 * 4) + x * 3);
        if (at + 3 > b.size()) return -1;
        const auto c = [&](int k) { return static_cast<long>(static_cast<unsigned char>(b[at + k])); };
        return c(2) << 16 | c(1) << 8 | c(0);
    }

    // Largest |rhou| over the painted rectangle 8..9 x 1..4.
    double wall_momentum(int step) const {
        const std::vector<double> ru = read_dump(dump("ru", step), kN);
        if (ru.empty()) return -1;
        double m = 0;
        for (int j = 1; j <= 4; ++j)
            for (int i = 8; i <= 9; ++i) m = std::max(m, std::abs(ru[j * kNx + i]));
        return m;
    }
};

TEST_F(CellEdits, EditsAreLoggedKeptWithTheDumpsAndRestartedFrom) {
    write_case(0, 6);
    const Result r = run_case("run", "1 paint wall 8 1 9 4\n1 paint wall 0 0 3 0\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = read_file(dir_ / "run" / "edits.log");
    EXPECT_NE(log.find("paint wall 8 1 9 4: 8 cells changed\n"), std::string::npos) << log;
    EXPECT_NE(log.find("paint wall 0 0 3 0: 0 cells changed\n"), std::string::npos) << log;
    EXPECT_EQ(log.rfind("step 1 ", 0), 0u) << log;  // frame 1 comes before step 1

    EXPECT_FALSE(fs::exists(dump("cells", 0)));  // before the edit: the painted cells
    const std::vector<double> cells = read_dump(dump("cells", 4), 2 * kN);
    ASSERT_EQ(cells.size(), 2 * kN);
    EXPECT_EQ(cells[2 * kNx + 8], 10.0);       // bc_code: wall
    EXPECT_EQ(cells[kN + 2 * kNx + 8], 10.0);  // obj_code
    EXPECT_EQ(cells[2 * kNx + 5], 0.0);
    EXPECT_EQ(wall_momentum(4), 0.0);
    EXPECT_EQ(wall_momentum(6), 0.0);

    // Redrawn from the dumps, each step shows the cells it was computed with: the middle of
    // cell (8, 2) in the frame, a 16 x 8 field at 8 pixels a cell centred in 512 pixels.
    ASSERT_EQ(run({"render", "run"}).status, 0);
    const int x = 2 + 192 + 8 * 8 + 4, y = 2 + (kNy - 1 - 2) * 8 + 4;
    const long grey = pixel(dir_ / "run" / "render" / "frame-000000004.bmp", x, y);
    const long before = pixel(dir_ / "run" / "render" / "frame-000000000.bmp", x, y);
    ASSERT_GE(grey, 0);
    EXPECT_EQ(grey >> 16, grey & 0xFF) << std::hex << grey;  // grey: red = blue
    EXPECT_NE(before, grey);
    EXPECT_EQ(pixel(dir_ / "run" / "render" / "frame-000000002.bmp", x, y), grey);

    // From step 4 on, with no script: the wall is still there and is kept with the dumps,
    // and the run repeats the one that never stopped.
    std::vector<std::string> straight;
    for (const char* q : {"ru", "rv", "r", "p"}) straight.push_back(read_file(dump(q, 6)));
    fs::remove(dump("cells", 6));
    write_case(4, 6);
    const Result again = run_case("run");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(wall_momentum(6), 0.0);
    EXPECT_EQ(read_dump(dump("cells", 6), 2 * kN), cells);
    {
        int k = 0;
        for (const char* q : {"ru", "rv", "r", "p"}) EXPECT_EQ(read_file(dump(q, 6)), straight[k++]) << q;
    }
    EXPECT_EQ(read_file(dir_ / "run" / "edits.log"), log);  // a restart keeps the record

    // Without the codes the painted cells stand, and the flow goes through them again; a
    // damaged file is said and does the same.
    for (const char* damage : {"", "short"}) {
        SCOPED_TRACE(damage);
        fs::remove(dump("cells", 4));
        if (*damage) write_file(dump("cells", 4), "short");
        const Result painted = run_case("run");
        ASSERT_EQ(painted.status, 0) << painted.err;
        EXPECT_GT(wall_momentum(6), 0.0);
        EXPECT_EQ(painted.err.find("cell codes of step 4") != std::string::npos, *damage != 0)
            << painted.err;
    }
}

// A fresh start clears the record of an earlier run's edits.
TEST_F(CellEdits, FreshStartBeginsANewRecord) {
    write_case(0, 2);
    ASSERT_EQ(run_case("run", "1 erase 8 1 9 4\n").status, 0);
    EXPECT_NE(read_file(dir_ / "run" / "edits.log").find("0 cells changed"), std::string::npos);
    ASSERT_EQ(run_case("run").status, 0);
    EXPECT_FALSE(fs::exists(dir_ / "run" / "edits.log"));
}

}  // namespace
}  // namespace kb::e2e

#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

class Images : public E2E {
protected:
    void SetUp() override {
        E2E::SetUp();
        auto values = small_case();
        values[9] = "3";
        write_grid(dir_, values);
    }
};

TEST_F(Images, UnreadableBoundaryImageIsRefusedLikeAMissingOne) {
    write_channel_bc(dir_);
    const std::string good = read_file(dir_ / "bc.bmp");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated in the pixels", good.substr(0, good.size() / 2)},
        {"truncated in the header", good.substr(0, 30)},
        {"empty", ""},
        {"text", "this is not a picture\n"},
        {"other format", "\x89PNG\r\n\x1a\n" + std::string(200, '\0')},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.what);
        write_file(dir_ / "bc.bmp", bad.bytes);
        const Result r = run_case("bad");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("Cannot find bc.bmp in the root directory (loadbc)."),
                  std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "bad" / "dump" / "r-000000000.dat"));
    }
}

TEST_F(Images, BackupHoldsByteCopiesOfTheInputs) {
    write_channel_bc(dir_);
    // An ic.bmp of another size than the grid, so it is not just the grid's own picture.
    write_bmp(dir_ / "ic.bmp", 5, 3, [](int x, int y) -> std::uint32_t {
        return x < 2 ? 0x0000FF : (y == 1 ? 0xFF0000 : 0x808080);
    });
    // A trailing comment line past the read layout is still part of the copy.
    write_file(dir_ / "grid.txt", read_file(dir_ / "grid.txt") + "extra line 100\n");
    const Result r = run_case("kept");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"grid.txt", "bc.bmp", "ic.bmp"}) {
        SCOPED_TRACE(name);
        const std::string copy = read_file(dir_ / "kept" / "bkup" / name);
        EXPECT_FALSE(copy.empty());
        EXPECT_EQ(copy, read_file(dir_ / name));
    }
    // Without an ic.bmp the next run leaves no stale copy behind.
    fs::remove(dir_ / "ic.bmp");
    ASSERT_EQ(run_case("kept").status, 0);
    EXPECT_FALSE(fs::exists(dir_ / "kept" / "bkup" / "ic.bmp"));
}

}  // namespace
}  // namespace kb::e2e

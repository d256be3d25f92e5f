// Line 98 = 0 (or any value but 1) keeps the original treatment bit for bit, in the
// low-speed modes and in mode 3 (which ignored the line before it had a sealed treatment of
// its own, so its hashes were recorded with the line at 1). Each case runs a few steps and the last dump's files are hashed
// (FNV-1a over the files in name order) against the hash the program gave on the same inputs
// before the sealed treatment was added (commit e3be345). The cases read the examples'
// files, so an edited example needs its hash recorded again, from a build of that commit:
//   KB_RECORD_BINARY=/path/to/kestrelbay test_e2e --gtest_filter='*Recorded*'
// prints each case's hash instead of checking it.
#include <algorithm>
#include <cinttypes>

#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

const fs::path kSource = KB_SOURCE_DIR;

struct RecordedCase {
    const char* label;
    const char* example;  // nullptr: the small channel with a moving object, built here
    std::vector<std::pair<int, std::string>> lines;  // grid.txt value lines to set
    std::uint64_t hash;
};

const RecordedCase kCases[] = {
    {"mode0_hi", "channel", {{98, "0"}}, 0xb6a33253c66f42e4},
    {"mode0_line98_neither_0_nor_1", "channel", {{98, "2"}}, 0xb6a33253c66f42e4},
    {"mode0_lo_periodic", "channel", {{10, "8"}, {12, "0"}, {20, "1"}, {98, "0"}},
     0x847a30acfb785229},
    {"mode0_lw_fourth_order", "channel", {{10, "4"}, {12, "3"}, {98, "0"}}, 0x18364c094ddc7bec},
    {"mode0_periodic_both", "kelvin-helmholtz", {{98, "0"}}, 0x0834f43c4319dd6d},
    {"mode0_step", "step", {{98, "0"}}, 0xc889dfe4f09f52a5},
    {"mode0_moving_object", nullptr, {}, 0xabc801935c47a119},
    {"mode1_flame", "flame", {{98, "0"}}, 0xad9e8a87b50e3430},
    // the filter the example had when the hash was recorded
    {"mode2_jet", "jet-flame", {{14, "0.2"}, {98, "0"}}, 0x4c52ad68b9463729},
    {"mode3_bow", "bow", {{98, "0"}}, 0xc38fbbd0e7a34e6f},
    {"mode3_line98_neither_0_nor_1", "bow", {{98, "2"}}, 0xc38fbbd0e7a34e6f},
    {"mode3_steger_warming", "forward-step", {{12, "5"}, {98, "0"}}, 0x60f9f11bf16235de},
};

std::uint64_t fnv1a(std::uint64_t h, const std::string& bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// A channel 48 x 16 with a block of object cells moving downstream and a scalar source.
void write_moving_object_case(const fs::path& dir) {
    auto values = small_case();
    values[4] = "48";
    values[5] = "16";
    values[6] = "3.0";
    values[7] = "1.0";
    values[10] = "4";
    values[12] = "1";
    values[47] = "0.5";  // uobj
    values[51] = "1";    // scalarin
    write_grid(dir, values);
    write_bmp(dir / "bc.bmp", 48, 16, [](int x, int y) -> std::uint32_t {
        if (y == 0 || y == 15) return 0x000000;
        if (x == 0) return 0x0000FF;
        if (x >= 10 && x < 14 && y >= 6 && y < 10) return 0x00FF00;
        if (x == 4 && y == 3) return 0xFFFF00;
        return 0xFFFFFF;
    });
}

void PrintTo(const RecordedCase& tc, std::ostream* os) { *os << tc.label; }

class Recorded : public E2E, public ::testing::WithParamInterface<RecordedCase> {};

TEST_P(Recorded, LastDumpMatchesTheOriginalTreatment) {
    const RecordedCase& tc = GetParam();
    const char* record = std::getenv("KB_RECORD_BINARY");
    if (record) binary_ = record;

    const fs::path dir = dir_ / "case";
    if (tc.example) {
        fs::copy(kSource / "examples" / tc.example, dir, fs::copy_options::recursive);
    } else {
        fs::create_directory(dir);
        write_moving_object_case(dir);
    }
    const std::string grid = read_file(dir / "grid.txt");
    const int steps = 40, last = value_of(grid, 8) + steps;
    auto set = tc.lines;
    set.emplace_back(9, std::to_string(last));
    set.emplace_back(68, "100000");  // no figures
    set.emplace_back(69, std::to_string(steps));
    write_file(dir / "grid.txt", with_lines(grid, set));

    const Result r = run({"--headless", "--case", "run"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<fs::path> files;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%09d.dat", last);
    for (const auto& e : fs::directory_iterator(dir / "run" / "dump")) {
        const std::string name = e.path().filename().string();
        if (name.size() > std::strlen(suffix) && name.ends_with(suffix)) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 7u) << "dumps of step " << last;
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const fs::path& f : files) h = fnv1a(fnv1a(h, f.filename().string()), read_file(f));

    if (record) {
        std::printf("    {\"%s\", ..., 0x%016" PRIx64 "},\n", tc.label, h);
        return;
    }
    EXPECT_EQ(h, tc.hash) << std::hex << "hash 0x" << h << " of step " << std::dec << last
                          << "'s dumps (" << files.size() << " files)";
}

INSTANTIATE_TEST_SUITE_P(Cases, Recorded, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kb::e2e

// The thread count changes nothing: each mode's dumps after a few steps are the same bytes
// on 1, 2, 3, 7 and 8 threads. The cases are every example, on grids big enough to be split
// among threads (above kParallelWork cells), with line edits that reach every mode, operator
// set and pressure treatment, under both values of line 98.
#include <algorithm>

#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

const fs::path kSource = KB_SOURCE_DIR;

struct ThreadCase {
    const char* label;
    const char* example;
    std::vector<std::pair<int, std::string>> lines;  // grid.txt value lines to set
};

const ThreadCase kCases[] = {
    {"mode0_sor", "channel", {}},
    {"mode0_line98_0", "channel", {{4, "321"}, {5, "129"}, {98, "0"}}},
    {"mode0_line98_0_sealed_example", "cylinder", {{4, "241"}, {5, "121"}, {98, "0"}}},
    {"mode0_cavity", "cavity-re100", {{4, "161"}, {5, "161"}}},
    {"mode0_cavity_re1000", "cavity-re1000", {{4, "161"}, {5, "161"}}},
    {"mode0_kelvin_helmholtz", "kelvin-helmholtz", {{4, "257"}, {5, "129"}}},
    {"mode0_step", "step", {{4, "541"}, {5, "44"}}},
    {"mode3_forward_step", "forward-step", {{4, "241"}, {5, "81"}}},
    {"mode3_rayleigh_taylor", "rayleigh-taylor", {{4, "101"}, {5, "401"}}},
    {"mode3_sod", "sod", {{4, "3201"}, {8, "0"}}},
    {"mode3_bow_line98_1", "bow", {{98, "1"}}},
    {"mode0_sor_fourth_order_periodic", "channel", {{12, "2"}, {20, "1"}}},
    {"mode0_sealed", "cylinder", {{4, "241"}, {5, "121"}}},
    {"mode1_flame", "flame", {{4, "201"}, {5, "101"}}},
    {"mode2_jet", "jet-flame", {{4, "121"}, {5, "241"}}},
    {"mode2_confined", "confined-jet-flame", {}},
    {"mode3_weno_lf", "bow", {}},
    {"mode3_steger_warming", "bow", {{12, "5"}}},
    {"mode3_steger_warming_periodic", "bow", {{12, "5"}, {20, "3"}}},
    {"mode3_central_fourth_order", "bow", {{12, "3"}}},
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the struct's
// raw bytes.
void PrintTo(const ThreadCase& tc, std::ostream* os) { *os << tc.label; }

class Threads : public E2E, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(Threads, DumpsAreTheSameOnAnyThreadCount) {
    const ThreadCase& tc = GetParam();
    std::string grid = read_file(kSource / "examples" / tc.example / "grid.txt");
    const int steps = 4, nstart = value_of(grid, 8);
    auto set = tc.lines;
    set.emplace_back(9, std::to_string(nstart + steps));
    set.emplace_back(69, "2");  // a dump every other step
    grid = with_lines(grid, set);

    // The one-thread run comes first and is the reference. dumps is filled in this order, so
    // counts[k] names the run behind dumps[k].
    const char* const counts[] = {"1", "2", "3", "7", "8"};
    std::vector<fs::path> dumps;
    for (const char* threads : counts) {
        const fs::path dir = dir_ / (std::string("t") + threads);
        fs::copy(kSource / "examples" / tc.example, dir, fs::copy_options::recursive);
        write_file(dir / "grid.txt", grid);
        const Result r = run({"--headless", "--case", tc.example, "--threads", threads}, dir);
        ASSERT_EQ(r.status, 0) << threads << " threads: " << r.err;
        dumps.push_back(dir / tc.example / "dump");
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dumps[0]))
        names.push_back(e.path().filename().string());
    // directory_iterator promises no order; sorting keeps the order of failure messages stable.
    std::sort(names.begin(), names.end());
    // One dump step writes seven files, ru to x. Fewer would mean no full dump, and the loop below
    // could pass having compared next to nothing.
    ASSERT_GE(names.size(), 7u);
    for (const std::string& name : names) {
        const std::string one = read_file(dumps[0] / name);
        for (std::size_t k = 1; k < dumps.size(); ++k)
            EXPECT_EQ(read_file(dumps[k] / name), one) << name << " with " << counts[k] << " threads";
    }
}

// The label becomes part of the test name, so it must be unique here and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, Threads, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(E2E, ThreadsOptionRefusesABadCount) {
    // The last one, a number with a tail, catches a parser that stops at the first non-digit.
    for (const char* bad : {"0", "-2", "x", "3x"}) {
        const Result r = run({"--headless", "--case", "x", "--threads", bad});
        EXPECT_EQ(r.status, 64) << bad;
        EXPECT_NE(r.err.find("--threads"), std::string::npos) << r.err;
    }
    const Result help = run({"--help"});
    EXPECT_NE(help.out.find("--threads N"), std::string::npos);
}

}  // namespace
}  // namespace kb::e2e

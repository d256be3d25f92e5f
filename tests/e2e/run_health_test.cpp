// What a run says about itself: divergence, unconverged pressure solves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

class RunHealth : public E2E {
protected:
    void prepare(const std::map<int, std::string>& changes) {
        auto values = small_case();
        for (const auto& [line, value] : changes) values[line] = value;
        write_grid(dir_, values);
        write_channel_bc(dir_);
    }
    bool has_dump(const char* project, int step) const {
        char name[64];
        std::snprintf(name, sizeof name, "dump/ru-%09d.dat", step);
        return fs::exists(dir_ / project / name);
    }
    bool has_figure(const char* project, int step) const {
        char name[64];
        std::snprintf(name, sizeof name, "figs/figure-%09d.bmp", step);
        return fs::exists(dir_ / project / name);
    }
};

// Forward Euler on central differences blows up this channel within a few dozen steps.
TEST_F(RunHealth, DivergingRunStopsAtItsFirstNonFiniteStepWithStatus3) {
    // Courant number 1: nothing the checks object to, and still too much for this scheme.
    prepare({{9, "5000"}, {10, "1"}, {68, "1000"}, {69, "1000"}});
    const Result r = run_case("blow");
    ASSERT_EQ(r.status, 3) << r.err;
    int step = -1, i = -1, j = -1;
    char field[16] = {};
    const std::size_t at = r.err.find("diverged at step ");
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at,
                          "diverged at step %d (first non-finite: %15[a-z] at cell (%d, %d))",
                          &step, field, &i, &j),
              4)
        << r.err;
    EXPECT_GT(step, 0);
    EXPECT_LT(step, 1000);
    EXPECT_TRUE(i >= 0 && i < 16 && j >= 0 && j < 8) << i << " " << j;
    // The broken step is written out, and nothing after it.
    EXPECT_TRUE(has_dump("blow", step));
    EXPECT_TRUE(has_figure("blow", step));
    EXPECT_FALSE(has_dump("blow", step + 1));
    const std::vector<double> ru = read_dump(dir_ / "blow" / "dump" / ("ru-" + [&] {
        char s[16];
        std::snprintf(s, sizeof s, "%09d", step);
        return std::string(s);
    }() + ".dat"), 16 * 8);
    ASSERT_EQ(ru.size(), 128u);
    EXPECT_FALSE(std::isfinite(ru[i + 16 * j]));
}

TEST_F(RunHealth, UnconvergedPressureSolvesAreCountedAndSaid) {
    // Ten sweeps cannot reach a tolerance of 1e-12.
    prepare({{9, "20"}, {12, "1"}, {16, "1e-12"}, {17, "10"}});
    const Result r = run_case("loose");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: step 1: the pressure solve stopped at itmax (10)"),
              std::string::npos) << r.err;
    // Three stages a step, (nearly) every one of them unconverged.
    const std::size_t at = r.err.find("stopped unconverged in ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const int stages = std::atoi(r.err.c_str() + at + 23);
    EXPECT_GE(stages, 50);
    EXPECT_LE(stages, 60);
    EXPECT_NE(r.err.find("unconverged " + std::to_string(stages) + " (worst"), std::string::npos)
        << r.err;

    // A converging case says nothing of the kind.
    prepare({{9, "20"}, {12, "1"}, {16, "1"}, {17, "50"}});
    const Result ok = run_case("tight");
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err.find("unconverged"), std::string::npos) << ok.err;
}

// Under the sealed treatment itmax counts multigrid cycles and a tol below 1e-13 acts as
// 1e-13: the warnings, the history's sweeps column and --check say the values in force.
TEST_F(RunHealth, SealedSolvesReportCyclesAndTheFlooredTol) {
    prepare({{9, "6"}, {16, "0"}, {17, "1"}, {98, "1"}});
    const Result r = run_case("floor");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: step 1: the pressure solve stopped at itmax (1) with "
                         "residual "),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("above tol (1.00e-13)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tol 1.00e-13, itmax 1)"), std::string::npos) << r.err;
    std::ifstream history(dir_ / "floor" / "history.csv");
    std::string line;
    std::getline(history, line);
    int rows = 0;
    while (std::getline(history, line)) {
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        ASSERT_GE(cells.size(), 8u) << line;
        EXPECT_EQ(cells[7], rows == 0 ? "" : "1") << line;  // one cycle, the most allowed
        ++rows;
    }
    EXPECT_EQ(rows, 7);

    const Result check = run({"--check"});
    EXPECT_NE(check.out.find("pressure: sealed treatment, tol 1e-13 (0 read, floored at 1e-13)"),
              std::string::npos) << check.out;
    EXPECT_NE(check.out.find("itmax 1 multigrid cycles a solve, prelax not used"),
              std::string::npos) << check.out;
}

}  // namespace
}  // namespace kb::e2e

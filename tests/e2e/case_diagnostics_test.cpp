// What a new user's mistakes produce: each says what is wrong and where.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

class CaseDiagnostics : public E2E {
protected:
    // A stable three-step channel; `changes` by line of grid.txt.
    void prepare(const std::map<int, std::string>& changes = {}) {
        auto values = small_case();
        values[9] = "3";
        values[12] = "1";
        for (const auto& [line, value] : changes) values[line] = value;
        write_grid(dir_, values);
        write_channel_bc(dir_);
    }
    // grid.txt with one value line's text replaced (label and number as the user wrote them).
    void replace_line(int line, const std::string& text) {
        std::string grid = read_file(dir_ / "grid.txt"), out;
        std::size_t at = 0;
        for (int n = 1; n <= 99; ++n) {
            const std::size_t end = grid.find('\n', at);
            out += (n == line ? text : grid.substr(at, end - at)) + "\n";
            at = end + 1;
        }
        write_file(dir_ / "grid.txt", out);
    }
};

TEST_F(CaseDiagnostics, ValueLinesThatDoNotReadCleanlyAreNamedWithTheirLine) {
    struct Row {
        int line;
        const char* text;
        const char* said;
    };
    const Row rows[] = {
        {53, "kin visc 0.5", "grid.txt line 53 (visc) holds no number after its label."},
        {53, "visc 0,001", "grid.txt line 53 (visc) has characters glued to its number."},
        {16, "tol 1e-3x", "grid.txt line 16 (tol) has characters glued to its number."},
        {28, "u 1 3.0", "grid.txt line 28 (u1) holds a second number (a label with a blank?)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        prepare();
        replace_line(row.line, row.text);
        const Result r = run_case("p");
        EXPECT_EQ(r.status, 0) << r.err;  // warnings only
        EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string("The line reads '") + row.text), std::string::npos) << r.err;
    }
}

TEST_F(CaseDiagnostics, AShiftedLayoutIsNamedWhereItStarts) {
    prepare();
    // One extra comment line after line 1 moves every value down by one.
    std::string grid = read_file(dir_ / "grid.txt");
    grid.insert(grid.find('\n') + 1, "# an extra comment\n");
    // Labels that are the real names, so the shift shows.
    std::string named;
    std::size_t at = 0;
    for (int n = 1; at < grid.size(); ++n) {
        const std::size_t end = grid.find('\n', at);
        std::string line = grid.substr(at, end - at);
        if (line.rfind("v4 ", 0) == 0) line = "nx" + line.substr(2);
        if (line.rfind("v5 ", 0) == 0) line = "ny" + line.substr(2);
        named += line + "\n";
        at = end + 1;
    }
    write_file(dir_ / "grid.txt", named);
    const Result r = run_case("shifted");
    EXPECT_NE(r.err.find("The layout of grid.txt seems shifted from line 5 on."), std::string::npos)
        << r.err;
    // The blocking message names the line it followed from.
    EXPECT_NE(r.err.find("nx (line 4) = 0"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 2);
}

TEST_F(CaseDiagnostics, TimeStepsTheRunCannotUseAreRefused) {
    for (const char* dtdiv : {"0", "-1"}) {
        SCOPED_TRACE(dtdiv);
        prepare({{10, dtdiv}});
        const Result r = run_case("dt");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("Check dtdiv: dtdiv (line 10)"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "dt"));  // no empty folders left behind
    }
    // A step the viscosity cannot follow is said, and runs.
    prepare({{53, "0.5"}});
    const Result r = run_case("viscous");
    EXPECT_NE(r.err.find("Viscous number nu*dt*(1/dx^2+1/dy^2)"), std::string::npos) << r.err;
}

TEST_F(CaseDiagnostics, CellsAreCountedAndVanishedOrNearMissColoursSaid) {
    prepare();
    // A one-pixel plate in a picture twice the grid's size, a grey wall and a bluish inflow.
    write_bmp(dir_ / "bc.bmp", 32, 16, [](int x, int y) -> std::uint32_t {
        if (y == 0 || y == 15) return 0x282828;  // (40, 40, 40)
        if (x == 0) return 0x1E1EC8;             // (30, 30, 200)
        if (x == 20 && y > 4 && y < 11) return 0x000000;
        return 0xFFFFFF;
    });
    const Result r = run_case("cells");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("kestrelbay: cells: fluid 128"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bc.bmp has wall pixels but the resampled grid has no wall cell"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(40, 40, 40) at (0, 0)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(30, 30, 200) at (0, 1)"), std::string::npos) << r.err;
}

TEST_F(CaseDiagnostics, APictureThatIsNotABmpSaysWhatItIs) {
    prepare();
    const std::string png("\x89PNG\r\n\x1a\n0000000000000000", 24);
    write_file(dir_ / "bc.bmp", png);
    Result r = run_case("png");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Cannot find bc.bmp in the root directory (loadbc)."), std::string::npos);
    EXPECT_NE(r.err.find("bc.bmp is a PNG picture that cannot be read"), std::string::npos) << r.err;
    write_file(dir_ / "bc.bmp", "");
    r = run_case("empty");
    EXPECT_NE(r.err.find("bc.bmp is empty (0 bytes)."), std::string::npos) << r.err;
}

TEST_F(CaseDiagnostics, CheckPrintsTheTableAndRunsNothing) {
    prepare();
    replace_line(53, "visc 0,001");
    Result r = run({"--check"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("  53  visc        visc            0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cells: fluid 90, wall 32, inflow1 6"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("warning: grid.txt line 53 (visc) has characters glued"),
              std::string::npos) << r.out;
    prepare();
    r = run({"--check"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("nothing wrong found"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("opset 2, projection standard\n"), std::string::npos) << r.out;
    replace_line(98, "projection 1");
    r = run({"--check"});
    EXPECT_NE(r.out.find("opset 2, projection sealed, dt limit convective\n"), std::string::npos)
        << r.out;
    // Nothing was written beside the inputs.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    for (const std::string& n : names)
        EXPECT_TRUE(n == "grid.txt" || n == "bc.bmp" || n[0] == '.') << n;
}

// A fresh start under a used name keeps the earlier run, byte for byte, in previous/.
TEST_F(CaseDiagnostics, AFreshStartMovesTheEarlierRunAside) {
    prepare({{9, "4"}, {68, "2"}, {69, "2"}});
    ASSERT_EQ(run_case("again").status, 0);
    std::map<std::string, std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "again"))
        if (e.is_regular_file()) before[fs::relative(e.path(), dir_ / "again").string()] = read_file(e.path());
    prepare({{9, "2"}, {68, "1"}, {69, "1"}});
    const Result r = run_case("again");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the earlier run of again moved to again/previous/"), std::string::npos)
        << r.err;
    std::vector<fs::path> moved;
    for (const auto& e : fs::directory_iterator(dir_ / "again" / "previous")) moved.push_back(e.path());
    ASSERT_EQ(moved.size(), 1u);
    for (const auto& [name, bytes] : before) EXPECT_EQ(read_file(moved[0] / name), bytes) << name;
    // The new run's folders hold only the new run: no step 4 from before.
    EXPECT_FALSE(fs::exists(dir_ / "again" / "dump" / "ru-000000004.dat"));
    EXPECT_TRUE(fs::exists(dir_ / "again" / "dump" / "ru-000000002.dat"));
}

}  // namespace
}  // namespace kb::e2e

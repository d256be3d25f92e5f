/*
 * Checks that a step's fields survive being written to the dump folder and read back, and that
 * missing, cut or mismatched files give the expected messages and field contents. Each test makes
 * a CaseDir first, because all paths are relative to a dump folder in the working directory. One
 * DumpCase is then saved, its files are damaged on disk where the test calls for it, and loading
 * goes into a second DumpCase that never saw the random values, so a match can only come from the
 * files. Messages travel in an Issues object, which screens_in turns into the screens a user would
 * see.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "casefiles/dumps.hpp"
#include "helpers.hpp"

using namespace kb;
using namespace kbtest;

namespace {

// Unequal sides expose a wrong row stride: cell (3, 2) is at 3 + 2*7 = 17, but a stride of kNy
// would give 13.
constexpr int kNx = 7, kNy = 5;

struct DumpCase {
    Case c;
    Fields f;
    int step = 0;
    bool blocked = false;
    DumpCase() {
        c.nx = kNx;
        c.ny = kNy;
        // A reference pressure far from zero makes a stored p - p0 clearly different from a stored
        // p.
        c.p0 = 101325.3;
        c.ndump = 100;
        allocate_fields(f, kNx, kNy, 1000, 10);
    }
};

// The seed fixes the sequence, so a failure repeats. The values are arbitrary and may be negative;
// these tests only move them and compute no physics with them.
void fill_random(Fields& f, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> d(-1e3, 1e5);
    for (Field* a : {&f.rhou, &f.rhov, &f.rho, &f.rhoz, &f.T, &f.p, &f.rhox})
        for (double& v : *a) v = d(gen);
}

// Zero-pads the step to nine digits, so ("ru", 200) gives dump/ru-000000200.dat. The tests use it
// to find, cut and delete the files that save_dumps wrote.
std::string name(const char* prefix, int step) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "dump/%s-%09d.dat", prefix, step);
    return buf;
}

// Compares bytes rather than values, so 0.0 and -0.0 differ and a NaN matches its own copy. The
// size test must come first, or memcmp could read past the shorter field.
bool bits_equal(const Field& a, const Field& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 8) == 0;
}

}  // namespace

TEST(Dumps, RoundTripIsBitExact) {
    CaseDir dir;
    DumpCase out;
    fill_random(out.f, 42);
    EXPECT_TRUE(screens_in(save_dumps(out.c, out.f, 1234)).empty());
    // 7 * 5 doubles of 8 bytes make 280 bytes, which leaves no room for a header.
    EXPECT_EQ(fs::file_size(name("ru", 1234)), 8u * kNx * kNy);
    for (const auto& e : fs::directory_iterator("dump")) {  // no temporary left behind
        const fs::path p = e.path();
        EXPECT_TRUE(p.extension() == ".dat" || p.extension() == ".ok" || p.filename() == "markers")
            << p;
    }

    // the p file holds p - p0, cell (i, j) at i + j*nx
    const std::string pbytes = read_file(name("p", 1234));
    double first = 0;
    std::memcpy(&first, pbytes.data() + 8 * (3 + 2 * kNx), 8);
    EXPECT_EQ(first, out.f.p[3 + 2 * kNx] - out.c.p0);

    DumpCase in;
    EXPECT_TRUE(screens_in(load_dumps(in.c, in.f, 1234, false)).empty());
    EXPECT_TRUE(bits_equal(in.f.rhou, out.f.rhou));
    EXPECT_TRUE(bits_equal(in.f.rhov, out.f.rhov));
    EXPECT_TRUE(bits_equal(in.f.rho, out.f.rho));
    EXPECT_TRUE(bits_equal(in.f.rhoz, out.f.rhoz));
    EXPECT_TRUE(bits_equal(in.f.T, out.f.T));
    EXPECT_TRUE(bits_equal(in.f.rhox, out.f.rhox));
    // A load also fills rhs_rho with the density just read.
    EXPECT_TRUE(bits_equal(in.f.rhs_rho, out.f.rho));
    // Subtracting p0 and adding it back can round the last bits, so p is compared with the same
    // two operations and not with bits_equal.
    for (std::size_t k = 0; k < in.f.size(); ++k)
        EXPECT_EQ(in.f.p[k], (out.f.p[k] - out.c.p0) + out.c.p0);
}

// A folder that refuses one file refuses the rest: said once, with the reason.
TEST(Dumps, SaveReportsAnUnwritableFolderOnce) {
    CaseDir dir;
    fs::remove_all("dump");
    DumpCase s;
    const auto screens = screens_in(save_dumps(s.c, s.f, 0));
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(screens[0].blocking);
    ASSERT_EQ(screens[0].lines.size(), 2u);
    EXPECT_EQ(screens[0].lines[0], "Cannot find fname1 in the dump directory (savedata).");
    EXPECT_EQ(screens[0].lines[1], "dump/ cannot be written: No such file or directory.");
}

// A restart from a step that was never dumped names the file and the steps that exist.
TEST(Dumps, MissingRestartNamesTheNearestSteps) {
    CaseDir dir;
    for (int step : {100, 300}) {
        DumpCase out;
        save_dumps(out.c, out.f, step);
    }
    struct Row {
        int step;
        const char* nearest;
    };
    // Step 200 lies between the dumps 100 and 300 and names both; 50 and 400 lie outside them and
    // name one.
    for (const Row& row : {Row{200, "The nearest dumps are steps 100 and 300."},
                           Row{50, "The nearest dump is step 100."},
                           Row{400, "The nearest dump is step 300."}}) {
        DumpCase in;
        const auto screens = screens_in(load_dumps(in.c, in.f, row.step, false));
        ASSERT_EQ(screens.size(), 1u);
        char file[64];
        std::snprintf(file, sizeof file, "dump/ru-%09d.dat is not there.", row.step);
        EXPECT_EQ(screens[0].lines,
                  (std::vector<std::string>{"Cannot find fname1 in the dump directory (loaddata).",
                                            file, row.nearest}));
    }
}

// Missing or short files of a restart: which screens appear and what the fields hold.
TEST(Dumps, RestartWithMissingOrShortFiles) {
    // The rows separate two outcomes. Without ru or rv, or with a short r, loading stops at that
    // file, which is why the missing z of the first row goes unreported. Trouble with z, t or x is
    // reported and loading goes on, so one load can give two screens.
    struct Row {
        const char* name;
        std::vector<const char*> missing;
        const char* truncated;
        std::vector<std::string> messages;
        bool loaded_p;  // reached the end (p rebuilt from the file)
    };
    const Row rows[] = {
        {"ru missing", {"ru", "z"}, nullptr,
         {"Cannot find fname1 in the dump directory (loaddata)."}, false},
        {"rv missing", {"rv"}, nullptr,
         {"Cannot find fname2 in the dump directory (loaddata)."}, false},
        {"z and x missing", {"z", "x"}, nullptr,
         {"Cannot find fname4 in the dump directory (loaddata).",
          "Cannot find fname7 in the dump directory (loaddata)."},
         true},
        {"r short", {}, "r", {"fname3 in the dump directory is too short (loaddata)."}, false},
        {"t short", {}, "t", {"fname5 in the dump directory is too short (loaddata)."}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        DumpCase out;
        fill_random(out.f, 7);
        save_dumps(out.c, out.f, 200);
        for (const char* m : row.missing) fs::remove(name(m, 200));
        // 279 bytes, one short of the full 280, so only the last double is incomplete.
        if (row.truncated) fs::resize_file(name(row.truncated, 200), 8 * kNx * kNy - 1);

        DumpCase in;
        const Issues issues = load_dumps(in.c, in.f, 200, false);
        const auto screens = screens_in(issues);
        ASSERT_EQ(screens.size(), row.messages.size());
        for (std::size_t k = 0; k < screens.size(); ++k) {
            EXPECT_TRUE(screens[k].blocking);
            EXPECT_EQ(screens[k].lines.at(0), row.messages[k]);
        }
        // Holds for the rows that load to the end as well: p is rebuilt, yet the restart is still
        // refused.
        EXPECT_TRUE(issues.blocked());
        if (row.loaded_p) {
            EXPECT_DOUBLE_EQ(in.f.p[0], out.f.p[0]);
            EXPECT_TRUE(bits_equal(in.f.rhs_rho, in.f.rho));
        }
        // a refused file is not half-read
        if (row.truncated && std::string(row.truncated) == "t") {
            EXPECT_EQ(in.f.T, Field(in.f.size(), 1.0));
        }
    }
}

// The last argument of load_dumps selects analysis. Two missing files and a short one then share a
// single warning that doesn't block, where a restart would have stopped at rv.
TEST(Dumps, AnalysisWarnsOnceAndShowsMissingFieldsAsOne) {
    CaseDir dir;
    DumpCase out;
    fill_random(out.f, 9);
    save_dumps(out.c, out.f, 300);
    fs::remove(name("rv", 300));
    fs::remove(name("p", 300));
    // 16 bytes hold two whole doubles of 35; the check on rhox below shows that not even those two
    // are kept.
    fs::resize_file(name("x", 300), 16);

    DumpCase in;
    const Issues issues = load_dumps(in.c, in.f, 300, true);
    const auto screens = screens_in(issues);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_FALSE(screens[0].blocking);
    EXPECT_EQ(screens[0].lines, std::vector<std::string>{
                                    "Some of dump fields are missing. Cannot analyze these fields."});
    EXPECT_FALSE(issues.blocked());
    EXPECT_EQ(in.f.rhov, Field(in.f.size(), 1.0));
    EXPECT_EQ(in.f.rhox, Field(in.f.size(), 1.0));
    EXPECT_DOUBLE_EQ(in.f.p[4], in.c.p0 + 1);
    EXPECT_TRUE(bits_equal(in.f.rhou, out.f.rhou));
}


namespace {

// The state a caller keeps beside the fields: a plane and two single values.
struct StateOwner {
    Field plane = Field(kNx * kNy);
    double a = 0, b = 0;
    // The blocks point into this object and serve both as source for a save and as target for a
    // load. The owner must outlive them, and plane must not be resized meanwhile.
    std::vector<StateBlock> blocks() {
        return {{"plane", plane.data(), plane.size()}, {"a", &a, 1}, {"b", &b, 1}};
    }
};

}  // namespace

TEST(Dumps, SolverStateRoundTripsAndIsRefusedWhenItDoesNotBelong) {
    CaseDir dir;
    DumpCase out;
    fill_random(out.f, 7);
    StateOwner saved;
    for (std::size_t k = 0; k < saved.plane.size(); ++k) saved.plane[k] = 0.1 * k + 1e-17;
    // Neighbouring doubles near 101325 are about 1.5e-11 apart, so the sum rounds to the very next
    // one; a format that drops digits would lose it.
    saved.a = 101325.0 + 1e-11;
    saved.b = -3.5;
    const std::vector<StateBlock> blocks = saved.blocks();
    EXPECT_TRUE(screens_in(save_dumps(out.c, out.f, 40, blocks)).empty());
    EXPECT_TRUE(screens_in(save_dumps(out.c, out.f, 50)).empty());  // a step without state
    // The first and last dot coincide when a name has one dot, and both searches give npos when it
    // has none; a second suffix fails.
    for (const auto& e : fs::directory_iterator("dump"))  // no temporary left behind
        EXPECT_EQ(e.path().filename().string().find('.'), e.path().filename().string().rfind('.'))
            << e.path();

    {
        DumpCase in;
        StateOwner got;
        Issues issues = load_dumps(in.c, in.f, 40, false);
        EXPECT_TRUE(screens_in(issues).empty());
        EXPECT_TRUE(load_solver_state(40, got.blocks(), issues));
        EXPECT_TRUE(screens_in(issues).empty());
        EXPECT_TRUE(bits_equal(got.plane, saved.plane));
        EXPECT_EQ(got.a, saved.a);
        EXPECT_EQ(got.b, saved.b);
    }

    // Each way a state file can fail to belong to its step: the restart goes on from the
    // seven files, blocks untouched, said only where a state was promised.
    struct Row {
        const char* what;
        int step;
        std::function<void()> spoil;
        // A plain function pointer, so these lambdas cannot capture. The last row uses it to offer
        // a and plane in another order and without b, against an intact file.
        std::vector<StateBlock> (*shape)(StateOwner&);
        bool warned;
    };
    // Read before any row damages the file, so that every row can start from the intact bytes.
    const std::string good = read_file("dump/state-000000040.bin");
    auto same = [](StateOwner& s) { return s.blocks(); };
    const Row rows[] = {
        {"no state saved (an older run)", 50, [] {}, same, false},
        {"state file missing", 40, [] { fs::remove("dump/state-000000040.bin"); }, same, true},
        {"a byte changed", 40,
         [&] {
             std::string bad = good;
             // Flips one bit and keeps the length, so a size check alone would not notice it.
             bad[bad.size() - 3] ^= 1;
             write_file("dump/state-000000040.bin", bad);
         },
         same, true},
        {"cut short", 40,
         [&] { write_file("dump/state-000000040.bin", good.substr(0, good.size() - 8)); }, same,
         true},
        {"another case's blocks", 40, [] {},
         [](StateOwner& s) { return std::vector<StateBlock>{{"a", &s.a, 1}, {"plane", s.plane.data(), s.plane.size()}}; },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        write_file("dump/state-000000040.bin", good);
        row.spoil();
        StateOwner got;
        // The file holds about 101325 for a and 0.3 for plane[3], so finding 9 and 0 afterwards
        // shows that a refused state wrote to neither.
        got.a = 9;
        Issues issues;
        EXPECT_FALSE(load_solver_state(row.step, row.shape(got), issues));
        EXPECT_EQ(got.a, 9);
        EXPECT_EQ(got.plane[3], 0.0);
        EXPECT_EQ(!screens_in(issues).empty(), row.warned);
        // A refused state never stops the restart, even in the rows that warn.
        EXPECT_FALSE(issues.blocked());
    }
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "casefiles/dumps.hpp"
#include "helpers.hpp"

using namespace kb;
using namespace kbtest;

namespace {

constexpr int kNx = 7, kNy = 5;

struct DumpCase {
    Case c;
    Fields f;
    RunState run;
    ViewState view;
    Issues issues;
    DumpCase() {
        c.nx = kNx;
        c.ny = kNy;
        c.p0 = 101325.3;
        c.ndump = 100;
        allocate_fields(f, kNx, kNy, 1000, 10);
        run.headless = true;
    }
};

void fill_random(Fields& f, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> d(-1e3, 1e5);
    for (Field* a : {&f.rhou, &f.rhov, &f.rho, &f.rhoz, &f.T, &f.p, &f.rhox})
        for (double& v : *a) v = d(gen);
}

std::string name(const char* prefix, int step) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "dump/%s-%09d.dat", prefix, step);
    return buf;
}

// Writes a complete dump of `step` whose density is `marker` everywhere.
void dump_marked(int step, double marker) {
    DumpCase s;
    fill_random(s.f, 1);
    std::fill(s.f.rho.begin(), s.f.rho.end(), marker);
    s.run.step = step;
    save_dumps(s.c, s.f, s.run, s.issues);
}

bool bits_equal(const Field& a, const Field& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 8) == 0;
}

}  // namespace

TEST(Dumps, RoundTripIsBitExact) {
    CaseDir dir;
    DumpCase out;
    fill_random(out.f, 42);
    out.run.step = 1234;
    EXPECT_TRUE(screens_of([&] { save_dumps(out.c, out.f, out.run, out.issues); }).empty());
    EXPECT_EQ(fs::file_size(name("ru", 1234)), 8u * kNx * kNy);
    for (const auto& e : fs::directory_iterator("dump"))
        EXPECT_EQ(e.path().extension(), ".dat") << e.path();  // no temporary left behind

    // the p file holds p - p0, cell (i, j) at i + j*nx
    const std::string pbytes = read_file(name("p", 1234));
    double first = 0;
    std::memcpy(&first, pbytes.data() + 8 * (3 + 2 * kNx), 8);
    EXPECT_EQ(first, out.f.p[3 + 2 * kNx] - out.c.p0);

    DumpCase in;
    in.run.step = 1234;
    EXPECT_TRUE(screens_of([&] { load_dumps(in.c, in.f, in.run, in.issues); }).empty());
    EXPECT_TRUE(bits_equal(in.f.rhou, out.f.rhou));
    EXPECT_TRUE(bits_equal(in.f.rhov, out.f.rhov));
    EXPECT_TRUE(bits_equal(in.f.rho, out.f.rho));
    EXPECT_TRUE(bits_equal(in.f.rhoz, out.f.rhoz));
    EXPECT_TRUE(bits_equal(in.f.T, out.f.T));
    EXPECT_TRUE(bits_equal(in.f.rhox, out.f.rhox));
    EXPECT_TRUE(bits_equal(in.f.rhs_rho, out.f.rho));
    for (std::size_t k = 0; k < in.f.size(); ++k)
        EXPECT_EQ(in.f.p[k], (out.f.p[k] - out.c.p0) + out.c.p0);
    EXPECT_EQ(in.run.case_abort, 0);
}

TEST(Dumps, SaveReportsEveryFileItCannotWrite) {
    CaseDir dir;
    fs::remove_all("dump");
    DumpCase s;
    const auto screens = screens_of([&] { save_dumps(s.c, s.f, s.run, s.issues); });
    ASSERT_EQ(screens.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        EXPECT_TRUE(screens[k].blocking);
        EXPECT_EQ(screens[k].lines.at(0), "Cannot find fname" + std::to_string(k + 1) +
                                              " in the dump directory (savedata).");
    }
}

// Missing or short files of a restart: which screens appear and what the fields hold.
TEST(Dumps, RestartWithMissingOrShortFiles) {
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
        out.run.step = 200;
        save_dumps(out.c, out.f, out.run, out.issues);
        for (const char* m : row.missing) fs::remove(name(m, 200));
        if (row.truncated) fs::resize_file(name(row.truncated, 200), 8 * kNx * kNy - 1);

        DumpCase in;
        in.run.step = 200;
        const auto screens = screens_of([&] { load_dumps(in.c, in.f, in.run, in.issues); });
        ASSERT_EQ(screens.size(), row.messages.size());
        for (std::size_t k = 0; k < screens.size(); ++k) {
            EXPECT_TRUE(screens[k].blocking);
            EXPECT_EQ(screens[k].lines, std::vector<std::string>{row.messages[k]});
        }
        EXPECT_EQ(in.run.case_abort, 1);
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

TEST(Dumps, AnalysisWarnsOnceAndShowsMissingFieldsAsOne) {
    CaseDir dir;
    DumpCase out;
    fill_random(out.f, 9);
    out.run.step = 300;
    save_dumps(out.c, out.f, out.run, out.issues);
    fs::remove(name("rv", 300));
    fs::remove(name("p", 300));
    fs::resize_file(name("x", 300), 16);

    DumpCase in;
    in.run.step = 300;
    in.run.analysis_mode = 1;
    const auto screens = screens_of([&] { load_dumps(in.c, in.f, in.run, in.issues); });
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_FALSE(screens[0].blocking);
    EXPECT_EQ(screens[0].lines, std::vector<std::string>{
                                    "Some of dump fields are missing. Cannot analyze these fields."});
    EXPECT_EQ(in.run.case_abort, 0);
    EXPECT_EQ(in.f.rhov, Field(in.f.size(), 1.0));
    EXPECT_EQ(in.f.rhox, Field(in.f.size(), 1.0));
    EXPECT_DOUBLE_EQ(in.f.p[4], in.c.p0 + 1);
    EXPECT_TRUE(bits_equal(in.f.rhou, out.f.rhou));
}

TEST(Dumps, SearchForward) {
    CaseDir dir;
    for (int step : {0, 100, 200, 10000}) dump_marked(step, step + 0.5);
    struct Row {
        const char* name;
        int step, given, analysis_step, ndump;
        int found;  // -1: nothing found
    };
    const Row rows[] = {
        {"first dump after step 0 skips step 0", 0, 0, 0, 100, 100},
        {"-a 100 finds step 100 itself", 0, 1, 100, 100, 100},
        {"-a 150 finds the next one", 0, 1, 150, 100, 200},
        // limit = max(step + 2*ndump, 5000); steps up to twice the limit are tested
        {"far dump inside the limit", 200, 0, 0, 100, 10000},
        {"nothing after the last dump", 10000, 0, 0, 100, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DumpCase s;
        s.c.ndump = row.ndump;
        s.run.step = row.step;
        s.run.analysis_mode = 1;
        s.run.analysis_step = row.analysis_step;
        std::fill(s.f.rho.begin(), s.f.rho.end(), -7.0);
        s.view.reseed_request = 0;
        search_dump(1, row.given, s.c, s.f, s.run, s.view, s.issues);
        if (row.found >= 0) {
            EXPECT_EQ(s.run.step, row.found);
            EXPECT_DOUBLE_EQ(s.f.rho[0], row.found + 0.5);
            EXPECT_EQ(s.view.reseed_request, 1);
        } else {
            EXPECT_EQ(s.run.step, row.given ? row.analysis_step - 1 : row.step);
            EXPECT_DOUBLE_EQ(s.f.rho[0], -7.0);
            EXPECT_EQ(s.view.reseed_request, 0);
        }
    }
}

TEST(Dumps, SearchStopsAtTwiceTheLimit) {
    CaseDir dir;
    dump_marked(10001, 1.5);
    for (auto [from, found] : {std::pair{0, 0}, {5000, 10001}}) {
        DumpCase s;
        s.c.ndump = 1000;
        s.run.step = from;
        search_dump(1, 0, s.c, s.f, s.run, s.view, s.issues);
        EXPECT_EQ(s.run.step, found ? found : from);
    }
}

TEST(Dumps, SearchStrideFiveForSparseDumps) {
    CaseDir dir;
    dump_marked(3, 3.5);
    dump_marked(10, 10.5);
    DumpCase s;
    s.c.ndump = 2000;
    s.run.analysis_mode = 1;
    search_dump(1, 0, s.c, s.f, s.run, s.view, s.issues);
    EXPECT_EQ(s.run.step, 10);  // 3 is not a multiple of the stride from 0
    EXPECT_DOUBLE_EQ(s.f.rho[0], 10.5);

    s.c.ndump = 1000;
    s.run.step = 0;
    search_dump(1, 0, s.c, s.f, s.run, s.view, s.issues);
    EXPECT_EQ(s.run.step, 3);
}

TEST(Dumps, NoKeyNoSearch) {
    CaseDir dir;
    dump_marked(100, 100.5);
    DumpCase s;
    s.run.step = 50;
    std::fill(s.f.rho.begin(), s.f.rho.end(), -7.0);
    search_dump(0, 0, s.c, s.f, s.run, s.view, s.issues);
    EXPECT_EQ(s.run.step, 50);
    EXPECT_DOUBLE_EQ(s.f.rho[0], -7.0);
}

TEST(Dumps, PageDownSearchesBackward) {
    CaseDir dir;
    KitSession kit;
    for (int step : {0, 100, 200}) dump_marked(step, step + 0.5);
    kit.script("0 key PageDown\n1 key PageDown\n2 key PageDown\n");  // one press per search
    DumpCase s;
    s.run.analysis_mode = 1;
    s.run.step = 200;
    for (int expected : {100, 0, 0}) {
        search_dump(0, 0, s.c, s.f, s.run, s.view, s.issues);
        EXPECT_EQ(s.run.step, expected);
        EXPECT_DOUBLE_EQ(s.f.rho[0], expected + 0.5);
    }
}

TEST(Dumps, PageDownFromTheFirstDumpChangesNothing) {
    CaseDir dir;
    KitSession kit;
    dump_marked(100, 100.5);
    dump_marked(200, 200.5);
    kit.script("0 down PageDown\n");
    DumpCase s;
    s.run.step = 100;
    std::fill(s.f.rho.begin(), s.f.rho.end(), -7.0);
    search_dump(0, 0, s.c, s.f, s.run, s.view, s.issues);
    EXPECT_EQ(s.run.step, 100);
    EXPECT_DOUBLE_EQ(s.f.rho[0], -7.0);
}

/*
 * Runs search_dump against real dump files and checks which one it loads. Tests write dumps with a
 * known uniform density, then search with a separate DumpCase and read the outcome from run.step
 * and, in most, rho[0]. The first argument asks for a forward search, a scripted PageDown for a
 * backward one. Where nothing is to be found, the values set beforehand must survive.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/analysis.hpp"
#include "casefiles/dumps.hpp"
#include "casefiles/helpers.hpp"

using namespace kb;
using namespace kbtest;

namespace {

constexpr int kNx = 7, kNy = 5;

struct DumpCase {
    Case c;
    Fields f;
    RunState run;
    ViewState view;
    DumpCase() {
        c.nx = kNx;
        c.ny = kNy;
        c.p0 = 101325.3;
        c.ndump = 100;
        allocate_fields(f, kNx, kNy, 1000, 10);
        run.headless = true;
    }
};

// Writes a complete dump of `step` whose density is `marker` everywhere.
void dump_marked(int step, double marker) {
    DumpCase s;
    std::mt19937_64 gen(1);
    std::uniform_real_distribution<double> d(-1e3, 1e5);
    for (Field* a : {&s.f.rhou, &s.f.rhov, &s.f.rho, &s.f.rhoz, &s.f.T, &s.f.p, &s.f.rhox})
        for (double& v : *a) v = d(gen);
    // Comes after the random fill, which covers rho too, so that the marker is what gets saved.
    std::fill(s.f.rho.begin(), s.f.rho.end(), marker);
    save_dumps(s.c, s.f, step);
}

}  // namespace

TEST(DumpSearch, SearchForward) {
    CaseDir dir;
    KitSession kit;
    for (int step : {0, 100, 200, 10000}) dump_marked(step, step + 0.5);
    struct Row {
        const char* name;
        // With given set the search starts at analysis_step itself, without it past the current
        // step.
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
        // No dump has density -7, so finding it afterwards shows that no file was loaded.
        std::fill(s.f.rho.begin(), s.f.rho.end(), -7.0);
        s.view.reseed_request = 0;
        search_dump(true, row.given != 0, s.c, s.f, s.run, s.view);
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

// From 0 the limit is max(0 + 2000, 5000) = 5000 and the last step tried is 10000, one short of
// the dump. From 5000 the limit is 7000, which reaches as far as 14000.
TEST(DumpSearch, SearchStopsAtTwiceTheLimit) {
    CaseDir dir;
    KitSession kit;
    dump_marked(10001, 1.5);
    for (auto [from, found] : {std::pair{0, 0}, {5000, 10001}}) {
        DumpCase s;
        s.c.ndump = 1000;
        s.run.step = from;
        search_dump(true, false, s.c, s.f, s.run, s.view);
        // A found of 0 stands for no dump, and the step then stays at its start.
        EXPECT_EQ(s.run.step, found ? found : from);
    }
}

// With ndump at 2000 the steps tried from 0 are 5, 10 and so on; at 1000 step 3 is hit as well.
TEST(DumpSearch, SearchStrideFiveForSparseDumps) {
    CaseDir dir;
    KitSession kit;
    dump_marked(3, 3.5);
    dump_marked(10, 10.5);
    DumpCase s;
    s.c.ndump = 2000;
    s.run.analysis_mode = 1;
    search_dump(true, false, s.c, s.f, s.run, s.view);
    EXPECT_EQ(s.run.step, 10);  // 3 is not a multiple of the stride from 0
    EXPECT_DOUBLE_EQ(s.f.rho[0], 10.5);

    s.c.ndump = 1000;
    // The first search left the step at 10, past the dump at 3.
    s.run.step = 0;
    search_dump(true, false, s.c, s.f, s.run, s.view);
    EXPECT_EQ(s.run.step, 3);
}

TEST(DumpSearch, NoKeyNoSearch) {
    CaseDir dir;
    KitSession kit;
    dump_marked(100, 100.5);
    DumpCase s;
    s.run.step = 50;
    std::fill(s.f.rho.begin(), s.f.rho.end(), -7.0);
    search_dump(false, false, s.c, s.f, s.run, s.view);
    EXPECT_EQ(s.run.step, 50);
    EXPECT_DOUBLE_EQ(s.f.rho[0], -7.0);
}

TEST(DumpSearch, PageDownSearchesBackward) {
    CaseDir dir;
    KitSession kit;
    for (int step : {0, 100, 200}) dump_marked(step, step + 0.5);
    kit.script("0 key PageDown\n1 key PageDown\n2 key PageDown\n");  // one press per search
    DumpCase s;
    s.run.analysis_mode = 1;
    s.run.step = 200;
    // Back from 200 to 100, then to 0; the third press has no earlier dump to go to and stays
    // there.
    for (int expected : {100, 0, 0}) {
        search_dump(false, false, s.c, s.f, s.run, s.view);
        EXPECT_EQ(s.run.step, expected);
        EXPECT_DOUBLE_EQ(s.f.rho[0], expected + 0.5);
    }
}

// Step 100 is the oldest dump here, so neither step nor density may change.
TEST(DumpSearch, PageDownFromTheFirstDumpChangesNothing) {
    CaseDir dir;
    KitSession kit;
    dump_marked(100, 100.5);
    dump_marked(200, 200.5);
    kit.script("0 down PageDown\n");
    DumpCase s;
    s.run.step = 100;
    std::fill(s.f.rho.begin(), s.f.rho.end(), -7.0);
    search_dump(false, false, s.c, s.f, s.run, s.view);
    EXPECT_EQ(s.run.step, 100);
    EXPECT_DOUBLE_EQ(s.f.rho[0], -7.0);
}

#include "e2e_util.hpp"

#include <cstdio>

namespace kb::e2e {
namespace {

// The 16 x 8 test grid at scale 8 is centred in the minimum window width.
constexpr int kWinW = 516, kWinH = 8 * 8 + 32;

class CaseRun : public E2E {
protected:
    void prepare(const std::map<int, std::string>& changes = {}) {
        auto values = small_case();
        for (const auto& [line, value] : changes) values[line] = value;
        write_grid(dir_, values);
        write_channel_bc(dir_);
    }

    fs::path figure(const char* project, int step) const {
        char name[64];
        std::snprintf(name, sizeof name, "figure-%09d.bmp", step);
        return dir_ / project / "figs" / name;
    }

    bool has_dump(const char* project, int step) const {
        for (const char* prefix : {"ru", "rv", "r", "z", "t", "p", "x"}) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-%09d.dat", prefix, step);
            const fs::path p = dir_ / project / "dump" / name;
            if (!fs::exists(p) || fs::file_size(p) != 16 * 8 * 8) return false;
        }
        return true;
    }
};

TEST_F(CaseRun, MissingInputsAbandonTheCaseWithStatus2) {
    Result r = run_case("nogrid");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Cannot find grid file in the root directory (loadcont)"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Simulation will not be started for following issue(s)."),
              std::string::npos);

    write_grid(dir_, small_case());
    r = run_case("nobc");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Cannot find bc.bmp in the root directory (loadbc)."),
              std::string::npos) << r.err;
}

TEST_F(CaseRun, WenoInLowSpeedModeIsRefused) {
    prepare({{12, "4"}});
    const Result r = run_case("weno");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("WENO_LFR can be used only for Euler equations."), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(figure("weno", 0)));
}

TEST_F(CaseRun, FreshCaseWritesFiguresAndDumpsAtTheirIntervalsAndAtTheEnd) {
    prepare({{9, "5"}, {68, "2"}, {69, "4"}});
    const Result r = run_case("fresh");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("mode 0, nx 16, ny 8, dx 6.666667e-02, dy 7.142857e-02, dt "),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("scheme Lo, nstages 1, opset 1, projection standard\n"),
              std::string::npos) << r.err;
    for (int step : {0, 2, 4, 5}) {
        SCOPED_TRACE(step);
        const BmpInfo info = bmp_info(figure("fresh", step));
        EXPECT_EQ(info.width, kWinW);
        EXPECT_EQ(info.height, kWinH);
        EXPECT_EQ(info.bits, 24);
    }
    for (int step : {1, 3}) EXPECT_FALSE(fs::exists(figure("fresh", step))) << step;
    for (int step : {0, 4, 5}) EXPECT_TRUE(has_dump("fresh", step)) << step;
    for (int step : {1, 2, 3}) EXPECT_FALSE(has_dump("fresh", step)) << step;
    EXPECT_EQ(read_file(dir_ / "fresh" / "bkup" / "grid.txt"), read_file(dir_ / "grid.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "fresh" / "CompTime.txt"));
}

TEST_F(CaseRun, TimingLogHasOneLinePerStep) {
    prepare({{9, "6"}});
    const Result r = run_case("timed -t");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = read_file(dir_ / "timed" / "CompTime.txt");
    std::istringstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Time Step ,    Computational Time / Step [ms] ");
    int expected = 1;
    while (std::getline(in, line)) {
        int step = -1, ms = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%10d %10d", &step, &ms), 2) << line;
        char again[32];
        std::snprintf(again, sizeof again, "%10d %10d ", step, ms);
        EXPECT_EQ(line, again);
        EXPECT_EQ(step, expected++);
        EXPECT_GE(ms, 0);
    }
    EXPECT_EQ(expected, 7);
}

TEST_F(CaseRun, CaseClosedFromThePauseMenuStillLogsEveryStep) {
    prepare({{9, "100000"}, {68, "0"}, {69, "0"}});
    // Escape opens the menu, Q closes the case long before its last step.
    const Result r = run_case("quit -t", "3 key Escape\n8 key Q\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(dir_ / "quit" / "CompTime.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Time Step ,    Computational Time / Step [ms] ");
    int lines = 0, last = 0, late_nonzero = 0;
    while (std::getline(in, line)) {
        int step = -1, ms = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &step, &ms), 2) << line;
        ++lines;
        last = step;
        // The case closed within a few frames; everything later never ran.
        if (step > 1000 && ms != 0) ++late_nonzero;
    }
    EXPECT_EQ(lines, 100000);
    EXPECT_EQ(last, 100000);
    EXPECT_EQ(late_nonzero, 0);
    EXPECT_FALSE(has_dump("quit", 100000));
}

TEST_F(CaseRun, RestartContinuesAfterItsDump) {
    // The three-stage scheme keeps this channel finite for the whole run.
    prepare({{9, "200"}, {12, "1"}, {68, "100"}, {69, "100"}});
    Result r = run_case("long");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(has_dump("long", 200));

    prepare({{8, "200"}, {9, "202"}, {12, "1"}, {68, "1"}, {69, "0"}});
    r = run_case("long");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(figure("long", 201)));
    EXPECT_TRUE(fs::exists(figure("long", 202)));
    EXPECT_TRUE(has_dump("long", 202));
    EXPECT_FALSE(has_dump("long", 201));

    // Without its dump a restart cannot start.
    prepare({{8, "150"}, {9, "160"}});
    r = run_case("long");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Cannot find fname1 in the dump directory (loaddata)."),
              std::string::npos) << r.err;
}

TEST_F(CaseRun, ClosingTheWindowEndsTheRunAtOnce) {
    prepare({{9, "1000000"}, {68, "0"}, {69, "0"}});
    const Result r = run_case("closed -t", "5 close\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(fs::exists(figure("closed", 1000000)));
    EXPECT_TRUE(fs::exists(figure("closed", 0)));
}

TEST_F(CaseRun, ClosingTheWindowInterruptsThePressureIteration) {
    // A pressure iteration that never converges: only its own message pumping can see
    // the window close. Step 1 would write a figure if it ever finished.
    prepare({{9, "3"}, {16, "-1"}, {17, "2000000000"}, {68, "1"}});
    const Result r = run_case("stuck", "10 close\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(fs::exists(figure("stuck", 1)));
}

TEST_F(CaseRun, UnwritableDumpIsSaidOnceAndStopsAHeadlessRun) {
    prepare({{9, "2"}, {68, "2"}, {69, "2"}});
    ASSERT_EQ(run_case("blocked").status, 0);
    // A restart keeps the folder; a directory where its next dump should go cannot be
    // replaced, not even by root.
    fs::create_directories(dir_ / "blocked" / "dump" / "ru-000000004.dat");
    prepare({{8, "2"}, {9, "8"}, {68, "2"}, {69, "2"}});
    const Result r = run_case("blocked");
    EXPECT_EQ(r.status, 2) << r.err;
    const std::string message = "Cannot find fname1 in the dump directory (savedata).";
    const std::size_t at = r.err.find(message);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << r.err;  // said once
    EXPECT_EQ(r.err.find("fname2"), std::string::npos) << r.err;
    // The step's figure came first; nothing runs on after the failed write.
    EXPECT_TRUE(fs::exists(figure("blocked", 4)));
    EXPECT_FALSE(fs::exists(figure("blocked", 6)));
}

TEST_F(CaseRun, PausedRunWhoseScriptEndedEndsLikeAClosedWindow) {
    prepare({{9, "1000000"}, {68, "1"}, {69, "0"}});
    // Escape opens the menu, Space pauses; nothing can resume the run afterwards.
    const Result r = run_case("paused", "3 key Escape\n8 key Space\n");
    EXPECT_EQ(r.status, 1) << r.err;
    int figures = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "paused" / "figs")) {
        (void)e;
        ++figures;
    }
    // Figure steps passed while paused are not written.
    EXPECT_LT(figures, 10);
}

TEST_F(CaseRun, SecondCaseStartsItsClockAtItsOwnStep) {
    prepare({{9, "5"}, {68, "0"}, {69, "0"}});
    // Two identical fresh cases from the prompt; the second one's step-0 figure must not
    // show the time the first one ended at.
    write_file(dir_ / ".script",
               "2 type one\n4 key Enter\n14 key Enter 2\n"
               "200 type two\n202 key Enter\n212 key Enter 2\n");
    const Result r = run({"--headless", "--input-script", (dir_ / ".script").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    ASSERT_TRUE(fs::exists(figure("one", 0)));
    ASSERT_TRUE(fs::exists(figure("two", 0)));
    EXPECT_TRUE(read_file(figure("two", 0)) == read_file(figure("one", 0)));
}

TEST_F(CaseRun, AnalysisReplayStartsAfterStepZeroAndTakesOneSnapshot) {
    prepare({{9, "4"}, {68, "2"}, {69, "2"}});
    Result r = run_case("replay");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string ran_with = read_file(dir_ / "replay" / "bkup" / "grid.txt");
    prepare({{9, "99"}});

    r = run_case("replay -a", "3 down LCtrl\n3 key P\n4 up LCtrl\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t shown = r.err.find("showing step ");
    ASSERT_NE(shown, std::string::npos) << r.err;
    EXPECT_EQ(r.err.compare(shown, 15, "showing step 2\n"), 0) << r.err;
    int snapshots = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "replay" / "figs")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("snapshot-", 0) != 0) continue;
        ++snapshots;
        const BmpInfo info = bmp_info(e.path());
        EXPECT_EQ(info.width, kWinW);
        EXPECT_EQ(info.height, kWinH);
        EXPECT_EQ(info.bits, 24);
    }
    EXPECT_EQ(snapshots, 1);
    // A replay reads the case's own copy and never rewrites it.
    EXPECT_EQ(read_file(dir_ / "replay" / "bkup" / "grid.txt"), ran_with);
}

}  // namespace
}  // namespace kb::e2e

namespace kb::e2e {
namespace {

class SealedRun : public CaseRun {};

// Line 98 = 1 names the treatment and its dt limit on the summary line (0 names the standard
// one, mode 3 none); a solve that cannot reach its tolerance within itmax cycles is reported
// with its step, and counted at the end.
TEST_F(SealedRun, SummaryNamesTheTreatmentAndUnconvergedSolvesAreReported) {
    prepare({{9, "3"}, {98, "1"}});
    Result r = run_case("sealed");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("opset 1, projection sealed, dt limit convective\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("unconverged"), std::string::npos) << r.err;

    prepare({{9, "3"}, {98, "1"}, {16, "1e-13"}, {17, "1"}});
    r = run_case("capped");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: step 1: the pressure solve stopped at itmax (1)"),
              std::string::npos) << r.err;
    // One stage a step with the first-order scheme.
    EXPECT_NE(r.err.find("stopped unconverged in 3 stages"), std::string::npos) << r.err;

    // Mode 3 has no low-speed pressure treatment to name.
    prepare({{3, "3"}, {9, "3"}, {98, "1"}});
    r = run_case("euler");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("mode 3,"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("projection"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kb::e2e

// Hostile inputs and faults met while a case runs: oversized probe lists, signals, restarts
// over earlier logs, values the checks must not pass.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

// The prefix brings its own dash, so name9("ru-", 6, ".dat") gives ru-000000006.dat; %09d pads the
// step to the nine digits used in the dump names.
std::string name9(const char* prefix, int step, const char* suffix) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%09d%s", prefix, step, suffix);
    return buf;
}

// The keys of `changes` are 1-based line numbers of grid.txt: 4 and 5 hold nx and ny, 8 nstart, 9
// the last step, 68 nfig and 69 ndump. With no changes the case is a 16 x 8 grid run from step 0
// to 4 with dumps at 0, 2 and 4, and several tests below rely on those step numbers.
class Faults : public E2E {
protected:
    void prepare(const std::map<int, std::string>& changes = {}) { prepare_small_case(changes); }
};

TEST_F(Faults, AProbesBombIsCutAtItsLineAndTheCaseRuns) {
    // nfig = ndump = 4096 once sized a buffer of 4096 rows of every point.
    prepare({{4, "40"}, {5, "16"}, {68, "4096"}, {69, "4096"}});
    std::string bomb;
    for (int k = 0; k < 20000; ++k) bomb += "0.5 0.25\n";
    write_file(dir_ / "probes.txt", bomb);
    const Result r = run_case("bomb");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("probes.txt line 1001: more than 1000 points"), std::string::npos)
        << r.err;
    const std::string csv = read_file(dir_ / "bomb" / "probes.csv");
    const std::string header = csv.substr(0, csv.find('\n'));
    // Two leading columns and six per accepted point make 6002 columns, hence 6001 commas. A
    // higher count would mean that points past the limit got in.
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 1 + 6 * 1000);
}

// The step column of a per-step log; *dupes counts steps met more than once.
std::vector<int> steps_of(const fs::path& csv, int* dupes) {
    std::istringstream in(read_file(csv));
    std::string line;
    std::getline(in, line);  // header
    std::vector<int> steps;
    std::set<int> seen;
    *dupes = 0;
    while (std::getline(in, line)) {
        // atoi stops at the first comma, so only the step is read. A torn row such as "9,0.12"
        // still counts as step 9, and a row with no number reads as 0, which shows up as a
        // duplicate of the first step.
        const int step = std::atoi(line.c_str());
        if (!seen.insert(step).second) ++*dupes;
        steps.push_back(step);
    }
    return steps;
}

TEST_F(Faults, SigtermWritesTheCurrentStepAndTheRestartGoesOnFromIt) {
    const fs::path dir = dir_ / "case";
    fs::copy(fs::path(KB_SOURCE_DIR) / "examples" / "channel", dir, fs::copy_options::recursive);
    const std::string grid = read_file(dir / "grid.txt");
    const int nend = 1200;
    // Both calls edit the text read before the first one, so the restart differs from the first
    // run in nstart alone. The figure interval lies far beyond nend, while dumps come every 250
    // steps.
    auto set_grid = [&](int nstart) {
        write_file(dir / "grid.txt", with_lines(grid, {{8, std::to_string(nstart)},
                                                        {9, std::to_string(nend)},
                                                        {68, "100000"}, {69, "250"}}));
    };
    set_grid(0);
    write_file(dir / "probes.txt", "0.5 0.25\n");

    // Stopped where the batch system's SIGTERM finds it: after its first dumps, mid-run.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child replaces itself with the program, with no shell between, so that `pid` is the
    // process that gets the signal. Its failures leave through _exit, which keeps the child from
    // running the test program's exit handlers or flushing its copied buffers.
    if (pid == 0) {
        const int err = ::open((dir_ / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(err, 2);
        setenv("OMP_NUM_THREADS", "1", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        execl(binary_.c_str(), binary_.c_str(), "--headless", "--case", "sig",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const fs::path first_dump = dir / "sig" / "dump" / "ru-000000250.dat";
    // Waits at most 6000 x 10 ms, one minute. If the dump does not appear the signal is sent
    // anyway, so the child is not left running and the checks below report the failure.
    for (int k = 0; k < 6000 && !fs::exists(first_dump); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGTERM);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    const std::string err = read_file(dir_ / ".stderr");
    // The program has to catch the signal and exit by itself with 128 + 15 = 143; a process killed
    // by the signal would fail WIFEXITED.
    ASSERT_TRUE(WIFEXITED(raw)) << err;
    ASSERT_EQ(WEXITSTATUS(raw), 128 + SIGTERM) << err;
    const std::size_t at = err.find("SIGTERM: stopped after step ");
    ASSERT_NE(at, std::string::npos) << err;
    // 28 is the length of the message searched for above, its final space included, so atoi starts
    // at the first digit of the step.
    const int stop = std::atoi(err.c_str() + at + 28);
    // The dump of step 250 was there before the signal, so an earlier stop step would be wrong; a
    // stop at nend would mean the run was not interrupted at all.
    ASSERT_GE(stop, 250);
    ASSERT_LT(stop, nend);
    EXPECT_NE(err.find("set nstart to " + std::to_string(stop)), std::string::npos) << err;
    // Every row up to the stop step is in the logs, nothing after it.
    int dupes = 0;
    for (const char* log : {"history.csv", "probes.csv"}) {
        SCOPED_TRACE(log);
        const std::vector<int> steps = steps_of(dir / "sig" / log, &dupes);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), stop);
        // Steps start at 0, so a log that ends at `stop` holds stop + 1 rows.
        EXPECT_EQ(steps.size(), static_cast<std::size_t>(stop) + 1);
    }

    // The stop step is seldom a multiple of 250, so this restart works only if the signal made the
    // program dump that step outside its regular interval.
    set_grid(stop);
    const Result r = run({"--headless", "--case", "sig"}, dir, "SDL_VIDEODRIVER=dummy OMP_NUM_THREADS=1");
    ASSERT_EQ(r.status, 0) << r.err;
    // 1200 is not a multiple of 250 either: the last step is dumped whatever the interval.
    EXPECT_TRUE(fs::exists(dir / "sig" / "dump" / name9("ru-", nend, ".dat")));
    for (const char* log : {"history.csv", "probes.csv"}) {
        SCOPED_TRACE(log);
        const std::vector<int> steps = steps_of(dir / "sig" / log, &dupes);
        EXPECT_EQ(dupes, 0);
        ASSERT_EQ(steps.size(), static_cast<std::size_t>(nend) + 1);
        // Together with the row count this shows the two runs joined without a gap, a repeat of
        // the stop step or a row out of order.
        for (int k = 0; k <= nend; ++k) ASSERT_EQ(steps[k], k);
    }
}

TEST_F(Faults, ARestartOverAnEarlierRunsLaterRowsKeepsEachStepOnce) {
    prepare({{9, "8"}, {68, "2"}, {69, "2"}});
    write_file(dir_ / "probes.txt", "0.5 0.25\n");
    ASSERT_EQ(run_case("re").status, 0);
    // A kill mid-write leaves a last row without its line end.
    { std::ofstream(dir_ / "re" / "history.csv", std::ios::app) << "9,0.12"; }
    // The first run logged steps 0 to 8. Restarting from 4 computes 5 to 8 again, so the old rows
    // after step 4 must be dropped first, along with the torn row of step 9, or the steps would
    // show twice or run past 8.
    prepare({{8, "4"}, {9, "8"}, {68, "2"}, {69, "2"}});
    const Result r = run_case("re");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* log : {"history.csv", "probes.csv"}) {
        SCOPED_TRACE(log);
        int dupes = 0;
        const std::vector<int> steps = steps_of(dir_ / "re" / log, &dupes);
        EXPECT_EQ(dupes, 0);
        EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

TEST_F(Faults, ATemporaryLeftByAKillIsRemovedAtTheNextStart) {
    prepare();
    ASSERT_EQ(run_case("tmp").status, 0);
    // Names the program writes itself, each followed by a dot and six random characters: the form
    // a temporary has before it is renamed into place.
    const fs::path stale[] = {dir_ / "tmp" / "dump" / "ru-000000002.dat.Ab3dE9",
                              dir_ / "tmp" / "run.json.x1Y2z3",
                              dir_ / "tmp" / "figs" / "figure-000000004.bmp.QQQQQQ"};
    // Both end in a dot and six characters too, but what stands before is no output name, so the
    // cleanup must not go by the suffix alone.
    const fs::path kept[] = {dir_ / "tmp" / "notes.txt.backup", dir_ / "tmp" / "dump" / "mine.ABCDEF"};
    for (const fs::path& p : stale) write_file(p, "half");
    for (const fs::path& p : kept) write_file(p, "user");
    prepare({{8, "4"}, {9, "6"}});
    ASSERT_EQ(run_case("tmp").status, 0);
    for (const fs::path& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
}

// Opening a FIFO for reading blocks until a writer comes, and none ever does here, so each of
// these files must be recognised before a plain open.
TEST_F(Faults, AFifoAmongTheInputsAndLogsNeverHangsTheRun) {
    prepare();
    ASSERT_EQ(mkfifo((dir_ / "probes.txt").c_str(), 0600), 0);
    Result r = run_case("fifo");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("probes.txt cannot be read"), std::string::npos) << r.err;
    fs::remove(dir_ / "probes.txt");
    // A FIFO background is said, not skipped in silence.
    ASSERT_EQ(mkfifo((dir_ / "bg.bmp").c_str(), 0600), 0);
    r = run_case("fifo");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("bg.bmp cannot be used"), std::string::npos) << r.err;
    fs::remove(dir_ / "bg.bmp");
    // A restarted project whose history.csv is a FIFO.
    fs::remove(dir_ / "fifo" / "history.csv");
    ASSERT_EQ(mkfifo((dir_ / "fifo" / "history.csv").c_str(), 0600), 0);
    prepare({{8, "4"}, {9, "6"}});
    r = run_case("fifo");
    // The exit status is left unchecked here: what counts is that the log is named in the errors
    // and the run still reaches step 6.
    EXPECT_NE(r.err.find("history.csv"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "fifo" / "dump" / name9("ru-", 6, ".dat")));
}

TEST_F(Faults, ALinkedPreviousFolderNeverTakesTheEarlierRunAway) {
    prepare();
    ASSERT_EQ(run_case("prev").status, 0);
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, dir_ / "prev" / "previous");
    // A second run from step 0 over a finished project. It must stop before moving anything: the
    // link's target stays empty and the first run's last dump stays where it was.
    const Result r = run_case("prev");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("previous in the project directory is not a folder"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::exists(dir_ / "prev" / "dump" / name9("ru-", 4, ".dat")));
}

TEST_F(Faults, RenderAndExportSkipTheStepsTheDumpReaderRefuses) {
    prepare();
    ASSERT_EQ(run_case("bad").status, 0);
    // Each `apply` spoils step 2 in the dump folder it is given and leaves steps 0 and 4 intact,
    // so the good steps on both sides must still come out.
    struct Damage {
        const char* what;
        std::function<void(const fs::path&)> apply;
    };
    const Damage damages[] = {
        {"truncated dump", [](const fs::path& d) { fs::resize_file(d / "ru-000000002.dat", 100); }},
        {"damaged marker", [](const fs::path& d) { write_file(d / "step-000000002.ok", "junk\n"); }},
        {"another grid's dump", [](const fs::path& d) {
             // All seven files shrink to the 800 bytes of a 10 x 10 grid of doubles. They agree
             // with one another, and only a comparison with the case's own 16 x 8 grid, 1024
             // bytes, gives them away.
             for (const char* pre : {"ru-", "rv-", "r-", "z-", "t-", "p-", "x-"})
                 fs::resize_file(d / name9(pre, 2, ".dat"), 8 * 10 * 10);
         }},
    };
    const std::string dumps = dir_ / "bad" / "dump";
    const fs::path keep = dir_ / "kept-dumps";
    fs::copy(dumps, keep, fs::copy_options::recursive);
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Dumps are restored from the untouched copy so that damage does not add up from row to
        // row, and old output is removed so that a frame of the previous row cannot satisfy the
        // checks.
        fs::remove_all(dumps);
        fs::copy(keep, dumps, fs::copy_options::recursive);
        fs::remove_all(dir_ / "bad" / "render");
        fs::remove_all(dir_ / "bad" / "vtk");
        d.apply(dumps);
        Result r = run({"render", "bad"});
        // Status 2 reports the skipped step even though the other frames were written.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("skipping step 2: "), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(dir_ / "bad" / "render" / "frame-000000000.bmp"));
        EXPECT_TRUE(fs::exists(dir_ / "bad" / "render" / "frame-000000004.bmp"));
        EXPECT_FALSE(fs::exists(dir_ / "bad" / "render" / "frame-000000002.bmp"));
        r = run({"export-vtk", "bad"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("skipping step 2: "), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(dir_ / "bad" / "vtk" / "fields-000000004.vti"));
        EXPECT_FALSE(fs::exists(dir_ / "bad" / "vtk" / "fields-000000002.vti"));
        // The index must not list the skipped step, or a viewer would look for a file that does
        // not exist.
        EXPECT_EQ(read_file(dir_ / "bad" / "vtk" / "fields.pvd").find("000000002"),
                  std::string::npos);
    }

    // A backup grid.txt edited to another grid: every step is refused, once each, and
    // nothing is drawn (it gave blank frames).
    fs::remove_all(dumps);
    fs::copy(keep, dumps, fs::copy_options::recursive);
    fs::remove_all(dir_ / "bad" / "render");
    const fs::path grid = dir_ / "bad" / "bkup" / "grid.txt";
    std::string text = read_file(grid), edited;
    std::istringstream lines(text);
    for (int n = 1; std::getline(lines, text); ++n) edited += (n == 4 ? "nx 11" : text) + "\n";
    write_file(grid, edited);
    const Result r = run({"render", "bad"});
    EXPECT_EQ(r.status, 2) << r.err;
    // The three steps are 0, 2 and 4: with nx 11 none of the 16 x 8 dumps fits the grid any more.
    EXPECT_NE(r.err.find("3 refused steps were skipped"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no frame written"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "bad" / "render" / "frame-000000000.bmp"));
}

}  // namespace
}  // namespace kb::e2e

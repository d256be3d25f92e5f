// A restart, from a scheduled dump or from the dump a stop signal writes, must go on exactly
// as the run that was never stopped: its later dumps are the same bytes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

const fs::path kSource = KB_SOURCE_DIR;
// Object speed of the small channel: a cell in a few of its steps.
const char* const kMove = "0.5";
const char* const kDumpFiles[] = {"ru", "rv", "r", "z", "t", "p", "x"};

std::string dump_file(const char* prefix, int step) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s-%09d.dat", prefix, step);
    return buf;
}

struct RestartCase {
    const char* label;
    const char* example;
    std::vector<std::pair<int, std::string>> lines;
    int steps;
};

void PrintTo(const RestartCase& rc, std::ostream* os) { *os << rc.label; }

// Every mode, each scheme the example runs stably with, both pressure treatments (line 98),
// and a moving object. The central schemes blow up on the bow shock, so mode 3 takes them
// on the shock tube.
const RestartCase kCases[] = {
    {"mode0_scheme0", "channel", {{12, "0"}, {98, "0"}}, 20},
    {"mode0_scheme1", "channel", {{12, "1"}, {98, "0"}}, 20},
    {"mode0_scheme2", "channel", {{12, "2"}, {98, "0"}}, 20},
    {"mode0_scheme0_sealed", "channel", {{12, "0"}, {98, "1"}}, 20},
    {"mode0_scheme1_sealed", "channel", {{12, "1"}, {98, "1"}}, 20},
    {"mode0_scheme2_sealed", "channel", {{12, "2"}, {98, "1"}}, 20},
    {"mode0_scheme3_sealed", "channel", {{12, "3"}, {98, "1"}}, 20},
    {"mode0_moving_object", "", {{46, "1"}, {47, "MOVE"}, {98, "0"}}, 40},
    {"mode0_moving_object_sealed", "", {{46, "1"}, {47, "MOVE"}, {98, "1"}}, 40},
    {"mode0_moving_object_scheme2", "", {{12, "2"}, {47, "MOVE"}, {98, "0"}}, 40},
    {"mode0_moving_object_leaving", "", {{46, "0"}, {47, "MOVE"}, {98, "1"}}, 40},
    {"mode1_scheme0", "flame", {{12, "0"}, {98, "0"}}, 10},
    {"mode1_scheme1", "flame", {{12, "1"}, {98, "0"}}, 10},
    {"mode1_scheme2", "flame", {{12, "2"}, {98, "0"}}, 10},
    {"mode1_scheme3", "flame", {{12, "3"}, {98, "0"}}, 10},
    {"mode1_scheme1_sealed", "flame", {{12, "1"}, {98, "1"}}, 10},
    {"mode1_scheme3_sealed", "flame", {{12, "3"}, {98, "1"}}, 10},
    {"mode2_scheme0", "jet-flame", {{12, "0"}, {98, "0"}}, 10},
    {"mode2_scheme1", "jet-flame", {{12, "1"}, {98, "0"}}, 10},
    {"mode2_scheme2", "jet-flame", {{12, "2"}, {98, "0"}}, 10},
    {"mode2_scheme3", "jet-flame", {{12, "3"}, {98, "0"}}, 10},
    {"mode2_scheme1_sealed", "jet-flame", {{12, "1"}, {98, "1"}}, 10},
    {"mode2_scheme3_sealed", "jet-flame", {{12, "3"}, {98, "1"}}, 10},
    {"mode2_closed", "confined-jet-flame", {{98, "0"}}, 10},
    {"mode2_closed_sealed", "confined-jet-flame", {{98, "1"}}, 10},
    {"mode3_scheme0", "sod", {{12, "0"}}, 10},
    {"mode3_scheme1", "sod", {{12, "1"}}, 10},
    {"mode3_scheme2", "sod", {{12, "2"}}, 10},
    {"mode3_scheme3", "sod", {{12, "3"}}, 10},
    {"mode3_weno_lf", "bow", {{12, "4"}, {98, "0"}}, 10},
    {"mode3_steger_warming", "bow", {{12, "5"}, {98, "0"}}, 10},
    {"mode3_sealed", "bow", {{98, "1"}}, 10},
};

class Restart : public E2E, public ::testing::WithParamInterface<RestartCase> {
protected:
    // The example in `name` (no example: a channel with a green block that moves a cell
    // every few steps) with the case's lines and this start, end and dump interval.
    fs::path prepare(const std::string& name, const RestartCase& rc) {
        const fs::path dir = dir_ / name;
        if (*rc.example) {
            fs::copy(kSource / "examples" / rc.example, dir, fs::copy_options::recursive);
        } else {
            fs::create_directories(dir);
            auto values = small_case();
            values[4] = "48";
            values[5] = "16";
            values[6] = "3.0";
            values[7] = "1.0";
            values[10] = "4";
            values[12] = "1";
            values[51] = "1";  // a scalar source beside the object
            write_grid(dir, values);
            write_bmp(dir / "bc.bmp", 48, 16, [](int x, int y) -> std::uint32_t {
                if (y == 0 || y == 15) return 0x000000;
                if (x == 0) return 0x0000FF;
                if (x >= 10 && x < 14 && y >= 6 && y < 10) return 0x00FF00;
                return 0xFFFFFF;
            });
        }
        grid_ = read_file(dir / "grid.txt");
        return dir;
    }
    void set_steps(const fs::path& dir, const RestartCase& rc, int nstart, int nend, int ndump) {
        auto set = rc.lines;
        for (auto& [line, value] : set)
            if (value == "MOVE") value = kMove;
        set.emplace_back(8, std::to_string(nstart));
        set.emplace_back(9, std::to_string(nend));
        set.emplace_back(68, "100000");
        set.emplace_back(69, std::to_string(ndump));
        write_file(dir / "grid.txt", with_lines(grid_, set));
    }
    std::string grid_;
};

TEST_P(Restart, HalfThenRestartGivesTheStraightRunsDumps) {
    const RestartCase& rc = GetParam();
    const int n = rc.steps, half = n / 2;
    const fs::path straight = prepare("straight", rc);
    set_steps(straight, rc, 0, n, half);
    const Result a = run({"--headless", "--case", "c"}, straight);
    ASSERT_EQ(a.status, 0) << a.err;

    const fs::path split = prepare("split", rc);
    set_steps(split, rc, 0, half, half);
    const Result b = run({"--headless", "--case", "c"}, split);
    ASSERT_EQ(b.status, 0) << b.err;
    set_steps(split, rc, half, n, half);
    const Result r = run({"--headless", "--case", "c"}, split);
    ASSERT_EQ(r.status, 0) << r.err;

    for (const char* prefix : kDumpFiles) {
        const std::string one = read_file(straight / "c" / "dump" / dump_file(prefix, n));
        ASSERT_FALSE(one.empty()) << prefix;
        EXPECT_TRUE(read_file(split / "c" / "dump" / dump_file(prefix, n)) == one)
            << dump_file(prefix, n) << " differs after the restart";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Restart, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// What a batch system does at its time limit: SIGTERM at whatever step the run has reached,
// then the job resubmitted from the step the program names.
TEST_F(E2E, ARestartAfterSigtermGivesTheStraightRunsDumps) {
    const int nend = 600, ndump = 150;
    const std::string grid = read_file(kSource / "examples" / "channel" / "grid.txt");
    auto set_grid = [&](const fs::path& dir, int nstart) {
        write_file(dir / "grid.txt",
                   with_lines(grid, {{8, std::to_string(nstart)}, {9, std::to_string(nend)},
                                     {12, "1"}, {68, "100000"}, {69, std::to_string(ndump)},
                                     {98, "0"}}));
    };
    const fs::path straight = dir_ / "straight", split = dir_ / "split";
    for (const fs::path& d : {straight, split}) {
        fs::copy(kSource / "examples" / "channel", d, fs::copy_options::recursive);
        set_grid(d, 0);
    }
    const Result a = run({"--headless", "--case", "c"}, straight);
    ASSERT_EQ(a.status, 0) << a.err;

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int err = ::open((dir_ / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || chdir(split.c_str()) != 0) _exit(127);
        dup2(err, 2);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        execl(binary_.c_str(), binary_.c_str(), "--headless", "--case", "c",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Some time after the first dump, at no step of its choosing.
    const fs::path first_dump = split / "c" / "dump" / dump_file("ru", ndump);
    for (int k = 0; k < 6000 && !fs::exists(first_dump); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::rand() % 50));
    kill(pid, SIGTERM);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    const std::string err = read_file(dir_ / ".stderr");
    ASSERT_TRUE(WIFEXITED(raw)) << err;
    ASSERT_EQ(WEXITSTATUS(raw), 128 + SIGTERM) << err;
    const std::size_t at = err.find("set nstart to ");
    ASSERT_NE(at, std::string::npos) << err;
    const int stop = std::atoi(err.c_str() + at + 14);
    ASSERT_GE(stop, ndump);
    ASSERT_LT(stop, nend);

    set_grid(split, stop);
    const Result r = run({"--headless", "--case", "c"}, split);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int step = (stop / ndump + 1) * ndump; step <= nend; step += ndump)
        for (const char* prefix : kDumpFiles) {
            const std::string one = read_file(straight / "c" / "dump" / dump_file(prefix, step));
            ASSERT_FALSE(one.empty()) << dump_file(prefix, step);
            EXPECT_TRUE(read_file(split / "c" / "dump" / dump_file(prefix, step)) == one)
                << dump_file(prefix, step) << " differs after the stop at step " << stop;
        }
    // Each step once in the log, as in the straight run.
    std::istringstream in(read_file(split / "c" / "history.csv"));
    std::string line;
    std::getline(in, line);
    int expect = 0;
    while (std::getline(in, line)) ASSERT_EQ(std::atoi(line.c_str()), expect++) << line;
    EXPECT_EQ(expect, nend + 1);
}

}  // namespace
}  // namespace kb::e2e

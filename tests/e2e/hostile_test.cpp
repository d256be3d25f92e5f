// Hostile case folders: planted links, FIFOs, bombs, absurd steps, stale or mixed dumps,
// and runs killed while they write.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "e2e_util.hpp"

namespace kb::e2e {
namespace {

// The seven field files that make up one dumped step; its step-*.ok marker holds a hash line for
// each of them.
constexpr const char* kPrefixes[] = {"ru", "rv", "r", "z", "t", "p", "x"};

// Adds the dash itself, so the prefix comes without one: numbered("ru", 0, ".dat") gives
// ru-000000000.dat.
std::string numbered(const char* prefix, int step, const char* suffix) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%09d%s", prefix, step, suffix);
    return name;
}

// Planted links point into outside(), a folder next to the project, so anything that changes there
// was written through a link. The keys of `changes` are line numbers of grid.txt.
class Hostile : public E2E {
protected:
    void prepare(const std::map<int, std::string>& changes = {}) { prepare_small_case(changes); }
    fs::path outside() {
        const fs::path p = dir_ / "outside";
        fs::create_directories(p);
        return p;
    }
    // Output folders made by hand, as a planted link needs them.
    fs::path project(const char* name) {
        const fs::path p = dir_ / name;
        for (const char* sub : {"figs", "dump", "bkup"}) fs::create_directories(p / sub);
        return p;
    }
};

// Every file below a folder, with its contents.
std::map<std::string, std::string> listing(const fs::path& root) {
    // Anything but a regular file is entered as "/", so comparing two listings shows files added,
    // removed or changed as well as new empty folders.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        files[fs::relative(e.path(), root).string()] = e.is_regular_file() ? read_file(e.path()) : "/";
    return files;
}

TEST_F(Hostile, LinkedCaseFoldersAreRefused) {
    // The rows with "proj/" matter because a trailing slash makes the system resolve the link: a
    // check of the path as typed would see the real folder behind it.
    struct Row {
        std::string command;  // "run": a headless run of the case
        const char* linked;   // "" for the project folder itself
        const char* project = "proj";
    };
    const Row rows[] = {
        {"run", "figs"}, {"run", "dump"}, {"run", "bkup"}, {"run", "vtk"}, {"run", ""},
        // A finished case, one of its folders moved outside and linked back in its place.
        {"render", ""}, {"render", "", "proj/"}, {"render", "render"}, {"render", "dump"},
        {"render", "figs"}, {"export-vtk", ""}, {"export-vtk", "", "proj/"},
        {"export-vtk", "vtk"}, {"export-vtk", "dump"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command + " " + row.project + " with " + row.linked + " linked");
        prepare();
        fs::remove_all(dir_ / "proj");
        fs::remove_all(dir_ / "outside");
        const fs::path out = outside();
        // An empty name links the project folder itself.
        const fs::path linked = *row.linked ? dir_ / "proj" / row.linked : dir_ / "proj";
        // Render and export need a finished case, so one is run first and the folder is then moved
        // out and linked back, its contents still good. The vtk and render folders are created by
        // hand to give the rename something to move, and `out` is removed to free its name.
        if (row.command != "run") {
            ASSERT_EQ(run_case("proj").status, 0);
            for (const char* sub : {"vtk", "render"}) fs::create_directories(dir_ / "proj" / sub);
            fs::remove(out);
            // For a plain run the project is built by hand and the real folder removed, as a link
            // cannot be created over it. When the project itself is linked neither branch applies:
            // `proj` does not exist yet and the link leads to an empty folder.
            fs::rename(linked, out);
        } else if (*row.linked) {
            project("proj");
            fs::remove_all(linked);
        }
        fs::create_directory_symlink(out, linked);
        const auto before = listing(out);
        const Result r = row.command == "run" ? run_case(row.project) : run({row.command, row.project});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("is a link; use a real folder"), std::string::npos) << r.err;
        // The refusal must come before the first write, or the folder outside would have changed.
        EXPECT_EQ(listing(out), before);
    }
}

TEST_F(Hostile, LinkedFilesInTheCaseAreReplacedNotFollowed) {
    // A dump at each of steps 0, 1 and 2, so the planted names for steps 0 and 1 are ones this run
    // writes.
    prepare({{9, "2"}, {69, "1"}});
    // The user's own inputs may be links.
    const fs::path out = outside();
    fs::rename(dir_ / "grid.txt", out / "grid.txt");
    fs::create_symlink(out / "grid.txt", dir_ / "grid.txt");
    const fs::path proj = project("proj");
    // Each of these is a name the program writes to, including run.json.part, so opening one in
    // place would overwrite the file its link points to.
    const std::vector<fs::path> planted = {
        proj / "dump" / numbered("ru", 0, ".dat"), proj / "dump" / numbered("step", 1, ".ok"),
        proj / "CompTime.txt",  proj / "bkup" / "grid.txt", proj / "bkup" / "bc.bmp",
        proj / "history.csv",   proj / "run.json.part",     proj / "figs" / numbered("figure", 1, ".bmp"),
    };
    for (std::size_t k = 0; k < planted.size(); ++k) {
        // Each link gets a target of its own, so a failure names the output that was written
        // through.
        write_file(out / ("secret" + std::to_string(k)), "keep");
        fs::create_symlink(out / ("secret" + std::to_string(k)), planted[k]);
    }
    const Result r = run_case("proj -t");
    ASSERT_EQ(r.status, 0) << r.err;
    for (std::size_t k = 0; k < planted.size(); ++k)
        EXPECT_EQ(read_file(out / ("secret" + std::to_string(k))), "keep") << planted[k];
    // symlink_status does not follow links, so a link left in place would be reported as a link
    // and fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(proj / "CompTime.txt")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(proj / "bkup" / "grid.txt")));
    // Reading back 128 values shows that a full dump took the link's place, not merely that the
    // link was spared.
    EXPECT_EQ(read_dump(proj / "dump" / numbered("ru", 0, ".dat"), 16 * 8).size(), 16u * 8);
}

TEST_F(Hostile, InputsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
    // An empty `message` is found in any output, so the rows for ic.bmp and bg.bmp check the
    // status alone: those two are optional and the run goes on without them.
    struct Row {
        const char* name;
        const char* path;
        bool fifo;  // else a folder
        const char* text;
        int status;
        const char* message;
    };
    const Row rows[] = {
        {"grid.txt FIFO", "grid.txt", true, "proj", 2, "Cannot find grid file in the root directory"},
        {"bc.bmp FIFO", "bc.bmp", true, "proj", 2, "Cannot find bc.bmp in the root directory"},
        {"bc.bmp folder", "bc.bmp", false, "proj", 2, "Cannot find bc.bmp in the root directory"},
        {"ic.bmp FIFO", "ic.bmp", true, "proj", 0, ""},
        {"bg.bmp FIFO", "bg.bmp", true, "proj", 0, ""},
        {"dump FIFO", "proj/dump/ru-000000002.dat", true, "proj", 2, "Cannot find fname1"},
        {"backup FIFO", "proj/bkup/grid.txt", true, "proj -a", 2,
         "Cannot find grid file in the bkup directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dir_ / "proj");
        // A dump is read only on a restart, so rows with a dump path set nstart to 2; the other
        // rows keep the small case as it is.
        prepare(std::string(row.path).find("dump") != std::string::npos ? std::map<int, std::string>{{8, "2"}}
                                                                        : std::map<int, std::string>{});
        project("proj");
        // Clears the good file that prepare() wrote, since neither mkfifo nor create_directories
        // can take over its name.
        fs::remove_all(dir_ / row.path);
        if (row.fifo)
            ASSERT_EQ(mkfifo((dir_ / row.path).c_str(), 0600), 0);
        else
            fs::create_directories(dir_ / row.path / "x");
        const Result r = run_case(row.text);
        EXPECT_EQ(r.status, row.status) << r.err;  // a hang shows as the timeout's 124
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        // Clears the planted object before the next row, whose prepare() writes the inputs again
        // and would block on a FIFO or fail on a folder.
        fs::remove_all(dir_ / row.path);
    }
}

TEST_F(Hostile, DecompressionBombsAreRefusedBeforeDecoding) {
    prepare();
    // 8-bit run-length, 32768 x 2048 pixels, two bytes of data: 1080 bytes in all.
    std::vector<std::uint8_t> b(1080, 0);
    // Stores a number low byte first, as BMP headers need it: 1078 (0x436) becomes 36 04 00 00.
    auto put32 = [&b](std::size_t at, std::uint32_t x) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(x >> (8 * k));
    };
    b[0] = 'B';
    b[1] = 'M';
    // The sizes add up: 14 bytes of file header, 40 of info header and 256 palette entries of 4
    // bytes put the pixel data at 1078, and two more bytes end the file at 1080. The header is
    // consistent, and only the 67 million pixels it announces give cause for refusal.
    put32(2, 1080);
    put32(10, 1078);
    put32(14, 40);
    put32(18, 32768);
    put32(22, 2048);
    b[26] = 1;
    b[28] = 8;
    b[30] = 1;
    b[1079] = 1;  // end of bitmap
    write_file(dir_ / "bc.bmp", std::string(b.begin(), b.end()));
    const auto t0 = std::chrono::steady_clock::now();
    const Result r = run_case("bomb");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("Cannot find bc.bmp in the root directory"), std::string::npos) << r.err;
    // A generous limit that catches a hang or a very slow decode without depending on the speed of
    // the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
}

TEST_F(Hostile, BackgroundsLargerThanTheWindowAreCropped) {
    prepare({{9, "1"}});
    // Only the width exceeds the window. The image is cropped with a message and the run still
    // ends with status 0, unlike a bad bc.bmp, which stops it.
    write_bmp(dir_ / "bg.bmp", 3000, 20, [](int, int) { return 0x808080u; });
    const Result r = run_case("bg");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("bg.bmp is 3000 x 20 pixels, larger than the window."), std::string::npos)
        << r.err;
}

TEST_F(Hostile, ABackupThatCannotBeWrittenBlocks) {
    for (const char* name : {"grid.txt", "bc.bmp", "ic.bmp"}) {
        SCOPED_TRACE(name);
        prepare();
        write_channel_bc(dir_ / "ic.bmp" == dir_ / name ? dir_ : dir_);
        // Gives the case an ic.bmp as well, a copy of bc.bmp, so that there is something to back
        // up in the third round.
        fs::copy_file(dir_ / "bc.bmp", dir_ / "ic.bmp", fs::copy_options::overwrite_existing);
        fs::remove_all(dir_ / "proj");
        project("proj");
        // A folder under the name: the rename into place fails even for root.
        fs::create_directories(dir_ / "proj" / "bkup" / name / "x");
        const Result r = run_case("proj");
        // The case must not start without a complete backup, since a later replay reads its grid
        // from there.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(std::string("Cannot write ") + name + " to the bkup directory"),
                  std::string::npos) << r.err;
    }
}

TEST_F(Hostile, ReplaySearchIsBoundedByTheDumpsThatExist) {
    struct Row {
        const char* ndump;  // above 1000 the search strides by 5
        const char* text;
        const char* shown;
    };
    // The case dumps steps 0 and 5. From -2147483648 a stride of 5 lands on numbers that leave
    // remainder 2 when divided by 5, so it meets neither dump and the start step is shown. From
    // 2147483647 the result is one stride lower, 2147483642, as a stride upwards would leave the
    // range of int.
    const Row rows[] = {
        {"1000", "proj -a -2147483648", "showing step 0\n"},
        {"100000000", "proj -a -2147483648", "showing step -2147483648\n"},  // nothing in stride
        {"100000000", "proj -a 2147483647", "showing step 2147483642\n"},
        {"100000000", "proj -a 5", "showing step 5\n"},
        {"100000000", "proj -a", "showing step 5\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.ndump) + " " + row.text);
        prepare({{9, "5"}, {69, row.ndump}});
        // The replay takes ndump from the backup of grid.txt, so the case is run anew for each
        // row.
        ASSERT_EQ(run_case("proj").status, 0);
        const auto t0 = std::chrono::steady_clock::now();
        const Result r = run_case(row.text);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(row.shown), std::string::npos) << r.err;
        // Trying billions of step numbers one by one against the disk would break this limit; the
        // search has to be bounded by what is in the dump folder.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    }
}

TEST_F(Hostile, StaleAndIncompleteDumpsAreRefused) {
    prepare({{9, "4"}, {69, "2"}});
    ASSERT_EQ(run_case("proj").status, 0);
    const fs::path dump = dir_ / "proj" / "dump";

    // Another grid size.
    prepare({{4, "32"}, {8, "2"}, {9, "4"}});
    Result r = run_case("proj");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("The dump of step 2 is of a 16 x 8 grid"), std::string::npos) << r.err;

    // A step whose marker never came.
    fs::remove(dump / numbered("step", 2, ".ok"));
    prepare({{8, "2"}, {9, "4"}});
    r = run_case("proj");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("The dump of step 2 is incomplete"), std::string::npos) << r.err;
    // The replay reads bkup/grid.txt, so the first run's settings are put there whatever the
    // refused restarts left behind.
    write_grid(dir_ / "proj" / "bkup", [] {
        auto v = small_case();
        v[9] = "4";
        v[69] = "2";
        return v;
    }());
    // From step 1 the search meets step 2 first, which has lost its marker, and must go on to step
    // 4 instead of stopping.
    r = run_case("proj -a 1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("The dump of step 2 is incomplete and is skipped."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("showing step 4\n"), std::string::npos) << r.err;

    // Files of two writes under one marker.
    fs::copy_file(dump / numbered("rv", 4, ".dat"), dump / numbered("rv", 0, ".dat"),
                  fs::copy_options::overwrite_existing);
    // The rv file of step 4 now stands under step 0. It has the right size and holds valid
    // numbers, so only the hash in the marker of step 0 can tell that it belongs to another write.
    prepare({{8, "0"}, {9, "4"}});
    r = run_case("proj -a 0");
    EXPECT_NE(r.err.find("fname2 in the dump directory does not match the marker"), std::string::npos)
        << r.err;

    // A folder of an older run (no markers) reads as before, but by size.
    for (const auto& e : fs::directory_iterator(dump))
        if (e.path().extension() != ".dat") fs::remove(e.path());
    prepare({{8, "4"}, {9, "6"}});
    EXPECT_EQ(run_case("proj").status, 0);
    // With nx 8 a field takes 8 x 8 x 8 = 512 bytes, but the file of step 4 holds 1024, so its
    // length alone is enough to refuse it.
    prepare({{4, "8"}, {8, "4"}, {9, "6"}});
    r = run_case("proj");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("fname1 in the dump directory is too long"), std::string::npos) << r.err;
}

// FNV-1a over 64-bit words, written independently of the program's.
std::uint64_t hash_words(const std::string& bytes) {
    // Takes whole 8-byte words only and ignores a shorter rest, which is why the caller checks the
    // file size as well. A 16 x 8 dump is 128 words. memcpy reads each word without any demand on
    // alignment.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + k, 8);
        h = (h ^ w) * 0x100000001b3ull;
    }
    return h;
}

// Every step a replay would read holds seven files of one write: the hashes its marker
// recorded when the set was complete.
int check_marked_steps(const fs::path& dump, std::string* bad) {
    int checked = 0;
    for (const auto& e : fs::directory_iterator(dump)) {
        const std::string name = e.path().filename().string();
        int step = -1;
        // %d reads the padded number as decimal, so step-000000012.ok gives 12; names of another
        // form are passed over.
        if (std::sscanf(name.c_str(), "step-%d.ok", &step) != 1) continue;
        const std::string text = read_file(e.path());
        const std::size_t grid = text.find("grid ");
        if (grid == std::string::npos) continue;  // older steps adopted as they were
        ++checked;
        for (const char* prefix : kPrefixes) {
            const std::string file = read_file(dump / numbered(prefix, step, ".dat"));
            char want[64];
            // The line breaks on both sides make the search match a whole marker line: prefix,
            // space and 16 hex digits.
            std::snprintf(want, sizeof want, "\n%s %016llx\n", prefix,
                          static_cast<unsigned long long>(hash_words(file)));
            // Mismatches are collected as text rather than asserted, so the caller can gather them
            // over all its rounds and print them together.
            if (file.size() != 16 * 8 * 8 || text.find(want) == std::string::npos)
                *bad += name + ": " + prefix + " is from another write\n";
        }
    }
    return checked;
}

// Whether a step marker was written at or after `since`.
bool dumped_since(const fs::path& dump, fs::file_time_type since) {
    // The child may not have created the folder yet, or may rename files while they are listed.
    // With an error code, failures do not throw; they make the answer false or pass over an entry,
    // and the caller asks again.
    std::error_code ec;
    for (fs::directory_iterator it(dump, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".ok" && fs::last_write_time(it->path(), ec) >= since && !ec)
            return true;
    return false;
}

TEST_F(Hostile, RunsKilledWhileWritingLeaveNoMixedStep) {
    // Two flows that differ from the first step on, writing the same steps in turn.
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> delay_us(0, 40000);
    int kills = 0, checked = 0;
    std::string bad;
    for (int round = 0; round < 50; ++round) {
        prepare({{9, "400"}, {22, round % 2 ? "2.0" : "1.0"}, {68, "0"}, {69, "1"}});
        // Taken before the fork, so that markers left by earlier rounds do not count as a sign
        // that this child has begun to dump.
        const auto start = fs::file_time_type::clock::now();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(99);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            execl(KB_BINARY, KB_BINARY, "--headless", "--case", "proj", static_cast<char*>(nullptr));
            _exit(98);
        }
        // Killed a random moment after it has begun to dump, however slow the machine.
        int status = 0;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ended && !dumped_since(dir_ / "proj" / "dump", start) &&
               std::chrono::steady_clock::now() < deadline) {
            // waitpid with WNOHANG returns 0 while the child runs, so `ended` turns true only once
            // the child has been reaped; from then on its pid must be neither signalled nor waited
            // for.
            ended = waitpid(pid, &status, WNOHANG) == pid;
            usleep(500);
        }
        if (!ended) {
            usleep(static_cast<useconds_t>(delay_us(gen)));
            // SIGKILL cannot be caught, so the program gets no chance to finish or tidy up a
            // write. The wait after it makes sure that nothing is still writing when the dumps are
            // checked.
            if (kill(pid, SIGKILL) == 0) ++kills;
            waitpid(pid, &status, 0);
        }
        if (fs::exists(dir_ / "proj" / "dump")) checked += check_marked_steps(dir_ / "proj" / "dump", &bad);
    }
    EXPECT_EQ(bad, "");
    // Without this the test would also pass if no marker with hashes had been found; the next line
    // likewise asks that more than half of the 50 rounds were killed, not finished.
    EXPECT_GT(checked, 0);
    EXPECT_GT(kills, 25);
    // No temporary file is left where the replay could take it for a step.
    prepare({{9, "400"}});
    const Result r = run_case("proj -a");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace kb::e2e

// The command line a user types after installing: help, version, `new`, -C, and pictures
// given as PNG files.
#include "e2e_util.hpp"
#include "platform/png.hpp"

#include <regex>

namespace kb::e2e {
namespace {

// Every file of a case's dump folder, by name.
std::map<std::string, std::string> dumps(const fs::path& project) {
    // Sorting by name and holding whole contents lets two runs be compared with one ==: a missing,
    // extra or differing file makes the maps unequal. The iterator throws if the project has no
    // dump folder.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(project / "dump"))
        if (e.is_regular_file()) files[e.path().filename().string()] = read_file(e.path());
    return files;
}

// With no newline find gives npos, and substr then returns the whole string, so one-line output
// works too.
std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

TEST_F(E2E, HelpIsReachedTheUsualWays) {
    const Result full = run({"--help"});
    ASSERT_EQ(full.status, 0);
    for (const char* part : {"-C DIR", "kestrelbay new [TEMPLATE] DIR", "help [SUBCOMMAND]", "bc.png"})
        EXPECT_NE(full.out.find(part), std::string::npos) << part;
    for (const std::vector<std::string>& same : {std::vector<std::string>{"-h"}, {"help"}}) {
        SCOPED_TRACE(same[0]);
        const Result r = run(same);
        EXPECT_EQ(r.status, 0);
        // The three spellings must print exactly the same text, so the parts checked above in the
        // --help output hold for -h and help as well.
        EXPECT_EQ(r.out, full.out);
    }
    const struct {
        const char* sub;
        const char* says;
    } subs[] = {{"render", "usage: kestrelbay render PROJECT"},
                {"export-vtk", "usage: kestrelbay export-vtk PROJECT"},
                {"new", "usage: kestrelbay new [TEMPLATE] DIR"},
                {"help", "usage: kestrelbay help [SUBCOMMAND]"}};
    for (const auto& s : subs) {
        SCOPED_TRACE(s.sub);
        const Result r = run({"help", s.sub});
        EXPECT_EQ(r.status, 0) << r.err;
        // Comparing the position with 0 asks that the output begin with the usage line; finding it
        // further down is not enough.
        EXPECT_EQ(r.out.find(s.says), 0u) << r.out;
    }
    for (const char* sub : {"render", "export-vtk", "new"})
        for (const char* flag : {"-h", "--help"}) {
            SCOPED_TRACE(std::string(sub) + " " + flag);
            const Result r = run({sub, flag});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.find("usage: kestrelbay " + std::string(sub)), 0u) << r.out;
        }
    // A misspelt subcommand must fail with the usage status 64, and stderr must carry both the
    // rejected word and the general usage.
    const Result bad = run({"help", "rendr"});
    EXPECT_EQ(bad.status, 64);
    EXPECT_NE(bad.err.find("kestrelbay: no help on 'rendr'"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("Usage: kestrelbay"), std::string::npos);
}

TEST_F(E2E, VersionNamesTheCommitAndBuildType) {
    const Result r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(first_line(r.out), "Kestrelbay ver 4.0");
    // Everything after the first newline is kept, not just one line, so the full match below also
    // fails on a third line of output.
    const std::string second = r.out.substr(r.out.find('\n') + 1);
    // The expected form follows the source tree: with a .git entry the commit must be 12 hex
    // digits, perhaps followed by -modified, as in "commit 0123456789ab-modified, Release build";
    // without one it must read unknown.
    const bool from_git = fs::exists(fs::path(KB_SOURCE_DIR) / ".git");
    const std::regex form(from_git ? R"(commit [0-9a-f]{12}(-modified)?, (Release|Debug|RelWithDebInfo|MinSizeRel) build\n)"
                                   : R"(commit unknown, \w+ build\n)");
    EXPECT_TRUE(std::regex_match(second, form)) << r.out;
}

TEST_F(E2E, NewCaseReadsAsItsExampleAndRunsThroughMinusC) {
    const Result list = run({"new", "--list"});
    ASSERT_EQ(list.status, 0);
    for (const char* name : {"channel\n", "cavity-re100\n", "bow\n"})
        EXPECT_NE(list.out.find(name), std::string::npos) << name;

    ASSERT_EQ(run({"new", "cavity-re100", "mycase"}).status, 0);
    const fs::path example = fs::path(KB_SOURCE_DIR) / "examples" / "cavity-re100";
    EXPECT_EQ(read_file(dir_ / "mycase" / "bc.bmp"), read_file(example / "bc.bmp"));
    // Every value line carries a note, and the reader still sees the example's values.
    std::istringstream grid(read_file(dir_ / "mycase" / "grid.txt"));
    std::string line;
    for (int n = 1; n <= 99 && std::getline(grid, line); ++n) {
        if (line.rfind("---", 0) != 0 && n > 1) {
            EXPECT_NE(line.find(" # "), std::string::npos) << "line " << n << ": " << line;
        }
    }
    const Result mine = run({"-C", "mycase", "--check"});
    // The same check runs on the example itself. Since the outputs must be equal, the notes added
    // to the new grid.txt may not change what is read, and the report may not depend on the
    // folder.
    const Result theirs = run({"--check"}, example);
    EXPECT_EQ(mine.status, 0) << mine.out;
    EXPECT_EQ(mine.out, theirs.out);

    // A short run through -C writes into the case's folder, not the one it was typed in.
    write_file(dir_ / "mycase" / "grid.txt",
               with_lines(read_file(dir_ / "mycase" / "grid.txt"), {{9, "20"}}));
    const Result ran = run({"-C", "mycase", "--headless", "--case", "run"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(fs::exists(dir_ / "mycase" / "run" / "dump"));
    // A run folder here would mean that -C had affected only where the inputs are read, not where
    // the results go.
    EXPECT_FALSE(fs::exists(dir_ / "run"));

    // The default template, and a path of folders made on the way.
    ASSERT_EQ(run({"new", "deep/er"}).status, 0);
    EXPECT_EQ(read_file(dir_ / "deep" / "er" / "bc.bmp"),
              read_file(fs::path(KB_SOURCE_DIR) / "examples" / "channel" / "bc.bmp"));
}

TEST_F(E2E, NewAndMinusCRefuseWithoutTouchingAnything) {
    // The folder holds one file with known text, so the refusal can be checked to have left it as
    // it was.
    fs::create_directory(dir_ / "full");
    write_file(dir_ / "full" / "grid.txt", "mine\n");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"new", "channel", "full"}, 2, "full already exists and is not an empty folder"},
        {{"new", "../examples/channel", "x"}, 64, "no example named '../examples/channel'"},
        {{"new", "nosuch", "x"}, 64, "kestrelbay new --list names them"},
        {{"new", "a", "b", "c"}, 64, "usage: kestrelbay new"},
        {{"new", "--bogus", "x"}, 64, "unexpected argument '--bogus'"},
        {{"new"}, 64, "usage: kestrelbay new"},
        {{"-C", "nowhere", "--check"}, 64, "cannot work in 'nowhere': No such file or directory"},
        {{"-C"}, 64, "option -C needs a folder"},
        {{"-C", "", "--check"}, 64, "option -C needs a folder"},
    };
    // The cases share one folder and run in order, so one that wrongly created x would still be
    // caught by the checks after the loop.
    for (const auto& c : cases) {
        // Some entries have a single argument, so the second is read only after checking the size;
        // indexing past the end would be undefined.
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_file(dir_ / "full" / "grid.txt"), "mine\n");
    EXPECT_FALSE(fs::exists(dir_ / "x"));
    // In "new a b c" the second name would be the target if the surplus argument were ignored, so
    // b must not appear.
    EXPECT_FALSE(fs::exists(dir_ / "b"));
}

// Fixture for a 16 x 8 case whose pictures can be written as BMP or PNG from the same colour
// functions. Tests make a reference run from BMP files and require other encodings to give
// identical dumps.
class PngPictures : public E2E {
protected:
    void SetUp() override {
        E2E::SetUp();
        auto values = small_case();
        values[9] = "6";
        values[29] = "0.5";  // region 1 moves upwards, so ic's regions show in the dumps
        write_grid(dir_, values);
    }
    // bc: channel with an object (green); ic: a blue region 1 on the left half.
    static std::uint32_t bc(int x, int y) {
        // The wall rows are tested first, so the corners are black rather than blue: (0, 0) gives
        // 0x000000 and (0, 1) gives 0x0000FF. The object is just the two cells (8, 3) and (8, 4).
        if (y == 0 || y == 7) return 0x000000;
        if (x == 0) return 0x0000FF;
        if (x == 8 && y > 2 && y < 5) return 0x00FF00;
        return 0xFFFFFF;
    }
    static std::uint32_t ic(int x, int) { return x < 8 ? 0x0000FF : 0xFFFFFF; }
    template <class F>
    void write_png(const fs::path& p, F colour) {
        std::vector<std::uint8_t> rgb;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::uint32_t c = colour(x, y);
                // Colours are 0xRRGGBB and the casts keep the low eight bits, so 0x0000FF becomes
                // the bytes 0, 0, 255.
                rgb.insert(rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
            }
        // A failed ASSERT returns from this helper only; the calling test carries on and fails
        // later for lack of the picture.
        ASSERT_TRUE(write_png_rgb(p.string(), 16, 8, rgb.data()));
    }
    std::map<std::string, std::string> run_dumps(const std::string& name) {
        const Result r = run_case(name);
        // EXPECT is used because ASSERT returns without a value and so cannot compile in a
        // function that returns a map.
        EXPECT_EQ(r.status, 0) << r.err;
        return dumps(dir_ / name);
    }
    void clear_pictures() {
        // Removing a file that does not exist is no error, so this works whichever pictures the
        // last case left.
        for (const char* f : {"bc.bmp", "ic.bmp", "bc.png", "ic.png"}) fs::remove(dir_ / f);
    }
};

TEST_F(PngPictures, PngInputsRunWithTheDumpsOfTheSameBmpInputs) {
    write_bmp(dir_ / "bc.bmp", 16, 8, bc);
    write_bmp(dir_ / "ic.bmp", 16, 8, ic);
    const auto reference = run_dumps("bmp");
    // An empty reference would equal any other empty result, and the comparisons below would then
    // prove nothing.
    ASSERT_FALSE(reference.empty());

    const struct {
        const char* what;
        const char* bc_name;
        const char* ic_name;
    } layouts[] = {{"bc.png and ic.png", "bc.png", "ic.png"},
                   {"PNG content under the .bmp names", "bc.bmp", "ic.bmp"},
                   {"bc.png with ic.bmp as PNG", "bc.png", "ic.bmp"}};
    int k = 0;
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        // Leftover pictures must go first, or a file from the previous layout could be the one the
        // run picks up.
        clear_pictures();
        write_png(dir_ / l.bc_name, bc);
        write_png(dir_ / l.ic_name, ic);
        // A case folder of its own for each layout keeps dumps of an earlier run out of the
        // comparison.
        const std::string name = "png" + std::to_string(k++);
        EXPECT_EQ(run_dumps(name), reference);
        // The backup keeps the picture the run used, under the .bmp name.
        EXPECT_EQ(read_file(dir_ / name / "bkup" / "bc.bmp"), read_file(dir_ / l.bc_name));
    }
}

// The kinds of PNG painting programs write: palette, 8 and 16 bits, alpha, interlaced.
TEST_F(PngPictures, EveryKindOfPngClassifiesAsTheBmp) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    write_bmp(dir_ / "source.bmp", 16, 8, bc);
    // The copy serves as input for the reference run and is then removed, so later runs find only
    // bc.png. The file source.bmp stays, for convert to read.
    fs::copy_file(dir_ / "source.bmp", dir_ / "bc.bmp");
    const auto reference = run_dumps("bmp");
    fs::remove(dir_ / "bc.bmp");
    const struct {
        const char* options;
        const char* format;
    } kinds[] = {{"", "PNG8"}, {"", "PNG24"}, {"", "PNG32"}, {"", "PNG48"},
                 {"-interlace PNG", "PNG24"}, {"-interlace PNG", "PNG8"}};
    int k = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(std::string(kind.options) + " " + kind.format);
        // The format prefix on the output name selects the kind of PNG, which the extension alone
        // could not. The options are left unquoted so the shell splits "-interlace PNG" into two
        // words.
        const std::string cmd = "cd " + quoted(dir_.string()) + " && convert source.bmp " +
                                kind.options + " " + kind.format + ":bc.png";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // Each pass overwrites bc.png, so no clearing is needed between kinds; the counter gives
        // each run its own folder.
        EXPECT_EQ(run_dumps("kind" + std::to_string(k++)), reference);
    }
}

TEST_F(PngPictures, PicturesThatCannotBeUsedSayWhichAndWhy) {
    write_png(dir_ / "bc.png", bc);
    // The valid picture is only a source of bytes: half of it makes the truncated case, and the
    // loop deletes the file before its first run.
    const std::string good = read_file(dir_ / "bc.png");
    const struct {
        const char* what;
        const char* file;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"truncated PNG", "bc.png", good.substr(0, good.size() / 2),
         "bc.png is a PNG picture that cannot be read"},
        {"JPEG under the BMP name", "bc.bmp", "\xFF\xD8\xFF\xE0" + std::string(100, 'x'),
         "bc.bmp is a JPEG picture, not a BMP or PNG: save it as a BMP or PNG picture."},
        {"text", "bc.bmp", "hello\n", "bc.bmp is neither a BMP nor a PNG picture"},
        {"nothing there", "", "", "bc.bmp is not there (nor bc.png)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear_pictures();
        // A picture is written only when the entry names a file; otherwise the run starts in a
        // folder without any.
        if (c.file[0]) write_file(dir_ / c.file, c.bytes);
        const Result r = run_case("bad");
        EXPECT_EQ(r.status, 2) << r.err;
        // The general message names bc.bmp even when the bad file is bc.png; the specific reason
        // is checked separately, so both must be in stderr.
        EXPECT_NE(r.err.find("Cannot find bc.bmp in the root directory (loadbc)."),
                  std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace kb::e2e

/*
 * Checks how the text typed at the project prompt becomes a case name and options, which names are
 * accepted, and how the case directory is made and entered. The parser fills a RunState,
 * project_name_allowed then judges the name it produced, and enter_case_directory changes the
 * process's working directory. The directory tests therefore run inside a temporary directory of
 * their own and restore the old one afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/prompt.hpp"

namespace kb {
namespace {

// One typed text and the state expected from it. A blank after -a is what sets given, while step
// changes only if a number follows: "case -a" gives 0 and 77, "case -a x" gives 1 and 77, "case -a
// 1500" gives 1 and 1500.
struct ParseCase {
    const char* text;
    // With a closing -t the name ends at the first blank, so "my case -t" gives "my"; without a
    // recognised option the blanks stay.
    const char* name;
    // Loses -p and what follows it but keeps -a and -t: "case -p -t" leaves "case", "case -t -p"
    // leaves "case -t".
    const char* entry;
    int analysis, given, step, timing, perturb;
};

// analysis_step starts at 77 in every row, so "unchanged" is visible.
const ParseCase kParseCases[] = {
    {"case -a 1500", "case", "case -a 1500", 1, 1, 1500, 0, 0},
    {"case -a", "case", "case -a", 1, 0, 77, 0, 0},
    {"case -a ", "case", "case -a ", 1, 1, 77, 0, 0},
    {"case -a x", "case", "case -a x", 1, 1, 77, 0, 0},
    {"case -abc", "case", "case -abc", 1, 0, 77, 0, 0},
    {"case -t", "case", "case -t", 0, 0, 77, 1, 0},
    {"case -p", "case", "case", 0, 0, 77, 0, 1},
    {"case -p -t", "case", "case", 0, 0, 77, 1, 1},
    {"case -t -p", "case -t", "case -t", 0, 0, 77, 1, 1},
    {"my case", "my case", "my case", 0, 0, 77, 0, 0},
    {"my case -t", "my", "my case -t", 0, 0, 77, 1, 0},
    {"case -x", "case -x", "case -x", 0, 0, 77, 0, 0},
    {"", "", "", 0, 0, 77, 0, 0},
    {" -p", "", "", 0, 0, 77, 0, 1},
    {"case -a 1500 -p", "case -a 1500", "case -a 1500", 1, 1, 1500, 0, 1},
    // Longer than the entry holds: only the first 30 characters count.
    {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz0123",
     "abcdefghijklmnopqrstuvwxyz0123", 0, 0, 77, 0, 0},
};

TEST(ParseProjectEntry, OptionTable) {
    for (const ParseCase& pc : kParseCases) {
        SCOPED_TRACE(std::string("text \"") + pc.text + "\"");
        RunState run;
        run.analysis_step = 77;
        run.analysis_step_given = 0;
        parse_project_entry(pc.text, run);
        EXPECT_EQ(run.project_name, pc.name);
        EXPECT_EQ(run.entry_text, pc.entry);
        EXPECT_EQ(run.analysis_mode, pc.analysis);
        // Without -a the given flag carries no meaning, so it is not compared.
        if (pc.analysis) {
            EXPECT_EQ(run.analysis_step_given, pc.given);
        }
        EXPECT_EQ(run.analysis_step, pc.step);
        EXPECT_EQ(run.timing_log, pc.timing);
        EXPECT_EQ(run.perturb_on_restart, pc.perturb);
    }
}

TEST(ParseProjectEntry, OptionsApplyToOneCaseOnly) {
    // One RunState serves all three calls, so each call has to clear the options that the one
    // before it set.
    RunState run;
    parse_project_entry("case -t -p", run);
    parse_project_entry("case -a", run);
    EXPECT_EQ(run.timing_log, 0);
    EXPECT_EQ(run.perturb_on_restart, 0);
    parse_project_entry("other", run);
    EXPECT_EQ(run.analysis_mode, 0);
    EXPECT_EQ(run.project_name, "other");
}

TEST(ProjectNameAllowed, RefusesNamesLeavingTheProgramDirectory) {
    for (const char* bad : {"", "   ", "a/b", "../evil", "/tmp", "a\\b", ".", "..", "-x", "-t"}) {
        SCOPED_TRACE(bad);
        std::string reason;
        EXPECT_FALSE(project_name_allowed(bad, &reason));
        EXPECT_FALSE(reason.empty());
    }
    for (const char* good : {"case", "my case", "case -t", ".hidden", "a..b", "x-1"}) {
        SCOPED_TRACE(good);
        // The preset text shows that reason is written only when a name is refused.
        std::string reason = "untouched";
        EXPECT_TRUE(project_name_allowed(good, &reason));
        EXPECT_EQ(reason, "untouched");
    }
}

TEST(ProjectNameAllowed, RefusesControlCharactersThatWouldReachTheTerminal) {
    for (const char* bad : {"a\x1b[2Jb", "two\nlines", "tab\there", "cr\r", "del\x7f"}) {
        SCOPED_TRACE(bad);
        std::string reason;
        EXPECT_FALSE(project_name_allowed(bad, &reason));
        EXPECT_NE(reason.find("control characters"), std::string::npos) << reason;
    }
    // Both bytes of the accented letter are above 127 and negative where char is signed, so a
    // plain "below 32" test would take them for control characters.
    EXPECT_TRUE(project_name_allowed("caf\xc3\xa9", nullptr));  // UTF-8 is a name like any other
}

// With nothing but blanks before the option, no usable name is left: " -p" parses to an empty one.
TEST(ProjectNameAllowed, RefusesWhatTheParserMakesOfLeadingOptions) {
    for (const char* text : {" -p", " -t", " -a 100", "  -a"}) {
        SCOPED_TRACE(text);
        RunState run;
        parse_project_entry(text, run);
        EXPECT_FALSE(project_name_allowed(run.project_name, nullptr));
    }
}

class CaseDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/kb_prompt_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
    }
    void TearDown() override {
        // Steps out first, so that the directory being removed is not the current one.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path root_, old_;
};

TEST_F(CaseDirectory, CreatesAndEntersWithSubdirectories) {
    ASSERT_TRUE(enter_case_directory("my case"));
    EXPECT_EQ(std::filesystem::current_path(), root_ / "my case");
    for (const char* sub : {"figs", "dump", "bkup"}) EXPECT_TRUE(std::filesystem::is_directory(sub));
    // An existing case directory is reused with what it holds.
    { std::FILE* f = std::fopen("figs/keep.bmp", "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    // The case name is relative: without going back, the second call would make "my case" inside
    // "my case".
    std::filesystem::current_path(root_);
    ASSERT_TRUE(enter_case_directory("my case"));
    EXPECT_TRUE(std::filesystem::exists("figs/keep.bmp"));
}

TEST_F(CaseDirectory, FailureLeavesTheWorkingDirectoryAlone) {
    { std::FILE* f = std::fopen("plainfile", "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    std::string reason;
    EXPECT_FALSE(enter_case_directory("plainfile", &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(std::filesystem::current_path(), root_);

    // A subdirectory name taken by a file.
    std::filesystem::create_directory("blocked");
    { std::FILE* f = std::fopen("blocked/dump", "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    // Cleared so that the search below cannot match text left by the first failure.
    reason.clear();
    EXPECT_FALSE(enter_case_directory("blocked", &reason));
    EXPECT_NE(reason.find("dump"), std::string::npos);
    // This failure comes from inside an existing case directory, and still the caller must end up
    // where it began.
    EXPECT_EQ(std::filesystem::current_path(), root_);
}

}  // namespace
}  // namespace kb

/*
 * Checks that annotate_grid adds notes to a grid file without changing what the parameter reader
 * takes from it. One test parses each example before and after annotation and compares labels,
 * numbers and how far the reader got; the other builds a 99-line file by hand and looks at the
 * annotated text itself.
 */
#include "app/new_case.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "casefiles/params.hpp"

namespace kb {
namespace {

namespace fs = std::filesystem;

// Reads the text through an in-memory stream; it is opened with "r", so the const_cast never leads
// to a write.
ParamValues parse(const std::string& text, int* reached) {
    ParamValues v;
    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    *reached = parse_case_values(in, v);
    std::fclose(in);
    return v;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The notes must never change what the reader sees: a note too long for the reader's
// line buffer would spill into the next line and shift every value after it.
TEST(NewCase, NotesLeaveEveryExampleReadingTheSame) {
    const std::vector<std::string> names = example_names(KB_SOURCE_DIR "/examples");
    // Guards against a wrong examples path, with which the loop would pass without testing
    // anything.
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string grid = read(fs::path(KB_SOURCE_DIR) / "examples" / name / "grid.txt");
        const std::string noted = annotate_grid(grid);
        int reached_plain = 0, reached_noted = 0;
        const ParamValues plain = parse(grid, &reached_plain);
        const ParamValues mine = parse(noted, &reached_noted);
        EXPECT_EQ(reached_noted, reached_plain);
        for (int k = 0; k < kParamValueCount; ++k) {
            SCOPED_TRACE(value_name(k));
            EXPECT_EQ(mine[k].label, plain[k].label);
            EXPECT_EQ(mine[k].number_read, plain[k].number_read);
            EXPECT_EQ(mine[k].value, plain[k].value);  // bit for bit
        }
        // Only the first noted.size() characters are compared, so text added after them by the
        // second pass is allowed.
        EXPECT_EQ(annotate_grid(noted).substr(0, noted.size()), noted.substr(0, noted.size()))
            << "noting a noted file changes nothing in lines 1-99";
    }
}

TEST(NewCase, NotesKeepWhatTheUserWrote) {
    std::string grid;
    for (int line = 1; line <= 99; ++line) {
        if (is_heading_line(line))
            grid += "heading " + std::to_string(line) + "\n";
        else if (line == 4)
            grid += "nx 64 my own remark\n";  // already noted: kept
        else if (line == 5)
            grid += "ny 32\r\n";  // written on Windows
        else
            grid += "v" + std::to_string(line) + " 1\n";
    }
    grid += "line 100 of my own\n";
    const std::string noted = annotate_grid(grid);
    std::istringstream in(noted);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GT(lines.size(), 100u);
    EXPECT_EQ(lines[0], "heading 1");
    EXPECT_EQ(lines[3], "nx 64 my own remark");
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(lines[4].rfind("ny         32               # cells along y", 0), 0u) << lines[4];
    EXPECT_EQ(lines.back(), "line 100 of my own");
    EXPECT_NE(noted.find("# Only lines 1 to 99 above are read"), std::string::npos);
}

}  // namespace
}  // namespace kb

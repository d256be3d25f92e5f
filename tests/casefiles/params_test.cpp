#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "casefiles/params.hpp"
#include "grid_fixture.hpp"
#include "helpers.hpp"

using namespace kb;
using namespace kbtest;

namespace {

// Result of one in-memory read. The raw values stay beside the Case because labels and numbers too
// large for an int can only be seen before assignment.
struct Parsed {
    Case c;
    ParamValues values;
    // Counts value lines, not file lines: headings are left out, so a complete file gives 79.
    int reached = 0;
};

Parsed parse(const std::string& text) {
    Parsed p;
    // fmemopen takes a non-const buffer, but a stream opened with "r" does not write to it, so
    // dropping const is harmless. The stream reads the caller's string in place and has to be
    // closed before that string goes away.
    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    p.reached = parse_case_values(in, p.values);
    std::fclose(in);
    // Runs however far the reader got; the short-file test relies on the values not reached
    // arriving in the Case as 0.
    assign_case_values(p.c, p.values);
    return p;
}

}  // namespace

TEST(ParamFile, FullFileFillsEveryValueInLineOrder) {
    // The three replaced lines cover a fraction to cut off, a negative fraction and an exponent:
    // 64.9 gives 64, -2.9 gives -2 rather than -3, and 2.5e2 gives 250.
    const Parsed p = parse(grid_text({{4, "nx 64.9"}, {9, "nend -2.9"}, {31, "temp1 2.5e2"}}));
    EXPECT_EQ(p.reached, 79);
    EXPECT_EQ(p.c.mode, 0);
    EXPECT_EQ(p.c.nx, 64);     // truncated
    EXPECT_EQ(p.c.nend, -2);   // toward zero
    EXPECT_EQ(p.c.ny, 32);
    EXPECT_DOUBLE_EQ(p.c.ly, 0.5);
    EXPECT_EQ(p.c.scheme, 1);
    EXPECT_DOUBLE_EQ(p.c.tol, 1e-4);
    EXPECT_DOUBLE_EQ(p.c.p0, 101325);
    EXPECT_DOUBLE_EQ(p.c.temp1, 250);
    EXPECT_DOUBLE_EQ(p.c.temp3, 300);
    EXPECT_EQ(p.c.objwrap, 1);
    EXPECT_DOUBLE_EQ(p.c.visc, 1.8e-5);
    EXPECT_DOUBLE_EQ(p.c.rhorelax, 0.5);
    EXPECT_EQ(p.c.scale, 8);
    EXPECT_EQ(p.c.dispvar, 4);
    EXPECT_EQ(p.c.vechead, 3);
    EXPECT_EQ(p.c.np, 2000);
    EXPECT_DOUBLE_EQ(p.c.gy, -9.8);
    EXPECT_DOUBLE_EQ(p.c.pwave, 1);
    EXPECT_EQ(p.c.wait, 0);
    EXPECT_DOUBLE_EQ(p.c.line98, 98);
    EXPECT_DOUBLE_EQ(p.c.line99, 99);
    EXPECT_EQ(p.values[1].label, "nx");
}

// Malformed lines: which values are lost, and whether the layout behind them shifts.
TEST(ParamFile, MalformedLines) {
    const std::string long_label(200, 'L');
    const std::string long_heading(400, 'h');
    struct Row {
        const char* name;
        std::string text;
        int mode, nx, ny;
        double lx;
    };
    const Row rows[] = {
        {"comment after the number", grid_text({{4, "nx 48 cells # across"}}), 0, 48, 32, 1.0},
        {"label with a blank", grid_text({{4, "cells in x 48"}}), 0, 0, 32, 1.0},
        {"not a number", grid_text({{4, "nx abc"}}), 0, 0, 32, 1.0},
        {"infinite number", grid_text({{4, "nx inf"}}), 0, 0, 32, 1.0},
        // the label comes from the next line: every later value moves up one line
        {"empty value line", grid_text({{4, ""}}), 0, 32, 1, 0.5},
        // 99 characters of the rest are consumed, the tail is taken as line 5
        {"overlong comment", grid_text({{4, "nx 48 " + std::string(120, 'c')}}), 0, 48, 0, 1.0},
        // 299 characters consumed; the tail is read as line 3 and its number fails
        {"overlong heading", grid_text({{2, long_heading}, {3, "mode 3"}}), 0, 64, 32, 1.0},
        {"overlong label", grid_text({{4, long_label + " 48"}}), 0, 48, 32, 1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Parsed p = parse(r.text);
        EXPECT_EQ(p.c.mode, r.mode);
        EXPECT_EQ(p.c.nx, r.nx);
        EXPECT_EQ(p.c.ny, r.ny);
        EXPECT_DOUBLE_EQ(p.c.lx, r.lx);
    }
    // An overlong label is cut to kParamLabelMax characters when stored but consumed whole, which
    // is why the 48 behind it is still read as nx.
    EXPECT_EQ(parse(grid_text({{4, long_label + " 48"}})).values[1].label,
              std::string(kParamLabelMax, 'L'));
}

// What shifts the layout or cannot be held is said with its line; the values stay as read.
TEST(ParamFile, LinesTheReaderCutAndNumbersOutOfRangeAreSaid) {
    struct Row {
        const char* name;
        std::string text;
        const char* said;  // nullptr: nothing of the kind
    };
    // Both limits are tested from each side. A rest of exactly 99 characters passes without a
    // message, and -2147483649 is one below the smallest 32-bit int. The messages show such
    // numbers with six significant digits, hence -2.14748e+09. p0 is a real number, so 3e9 is no
    // problem there.
    const Row rows[] = {
        {"comment past 99 characters", grid_text({{9, "nend 40 # " + std::string(100, 'c')}}),
         "grid.txt line 9 is longer than the reader takes"},
        {"heading past 299 characters", grid_text({{11, "#" + std::string(320, 'h')}}),
         "grid.txt line 11 is longer than the reader takes"},
        // a line end just past the limit is skipped by the next label: no shift
        {"exactly at the limit", grid_text({{9, "nend 40" + std::string(99, ' ')}}), nullptr},
        {"long comment within the limit", grid_text({{9, "nend 40 #" + std::string(80, 'c')}}),
         nullptr},
        {"nend below the int range", grid_text({{9, "nend -2147483649"}}),
         "grid.txt line 9 (nend) holds -2.14748e+09, outside the range of a whole number."},
        {"nx above the int range", grid_text({{4, "nx 3e9"}}),
         "grid.txt line 4 (nx) holds 3e+09, outside the range of a whole number."},
        {"a real number may be large", grid_text({{21, "p0 3e9"}}), nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Parsed p = parse(r.text);
        // Filled by hand from the parsed text, so the diagnosis runs without a file on disk.
        ParamFile file;
        file.values = p.values;
        file.reached = p.reached;
        // All screens are joined into one text, so a message is found whichever screen carries it.
        std::string all;
        for (const Screen& s : screens_in(diagnose_case_values(file)))
            for (const std::string& l : s.lines) all += l + "\n";
        if (r.said)
            EXPECT_NE(all.find(r.said), std::string::npos) << all;
        else
            EXPECT_EQ(all.find("longer than the reader"), std::string::npos) << all;
        // The range message has to appear exactly when the row expects it, so a line that is
        // merely too long must not produce one as well.
        EXPECT_EQ(all.find("outside the range") != std::string::npos,
                  r.said && std::string(r.said).find("outside") != std::string::npos);
    }
}

TEST(ParamFile, ShortFileLeavesTheRestZero) {
    std::string text = grid_text();
    text.resize(text.find("nfilter"));  // lines 1..12
    const Parsed p = parse(text);
    EXPECT_EQ(p.reached, 9);
    EXPECT_EQ(p.c.nx, 64);
    EXPECT_EQ(p.c.scheme, 1);
    EXPECT_EQ(p.c.nfilter, 0);
    EXPECT_EQ(p.c.scale, 0);
    EXPECT_EQ(p.c.np, 0);

    const Parsed empty = parse("");
    EXPECT_EQ(empty.reached, 0);
    EXPECT_EQ(empty.c.nx, 0);
}

TEST(ParamFile, NormalRunCopiesTheWholeFileToTheBackup) {
    CaseDir dir;
    // The two extra lines match no named value. They must cause no message, yet still reach the
    // backup, which is compared with the whole text.
    const std::string text = grid_text({{4, "nx 40"}}) + "line 100 is not read 7\nline 101\n";
    write_file("../grid.txt", text);
    Case c;
    ParamFile file;
    EXPECT_TRUE(read_case_parameters(c, false, file).empty());
    EXPECT_EQ(c.nx, 40);
    EXPECT_EQ(file.values[1].label, "nx");
    EXPECT_DOUBLE_EQ(c.line99, 99);
    EXPECT_EQ(read_file("bkup/grid.txt"), text);
    for (const auto& e : fs::directory_iterator("bkup"))
        EXPECT_EQ(e.path().filename(), "grid.txt");  // no temporary left behind
}

TEST(ParamFile, AnalysisModeReadsTheBackupAndLeavesItAlone) {
    CaseDir dir;
    write_file("../grid.txt", grid_text({{4, "nx 40"}}));
    // The two files differ only in nx, so 24 rather than 40 proves which one was read.
    const std::string backup = grid_text({{4, "nx 24"}});
    write_file("bkup/grid.txt", backup);
    Case c;
    ParamFile file;
    read_case_parameters(c, true, file);
    EXPECT_EQ(c.nx, 24);
    EXPECT_EQ(read_file("bkup/grid.txt"), backup);
}

TEST(ParamFile, MissingFileBlocksAndAssignsNothing) {
    CaseDir dir;
    struct Row {
        int analysis;
        const char* message;
    };
    for (const Row& r : {Row{0, "Cannot find grid file in the root directory (loadcont)"},
                         Row{1, "Cannot find grid file in the bkup directory (loadcont)"}}) {
        Case c;
        // A value no default would give: if anything were assigned despite the missing file, 77
        // would be lost.
        c.nx = 77;
        ParamFile file;
        const Issues issues = read_case_parameters(c, r.analysis != 0, file);
        const auto screens = screens_in(issues);
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_TRUE(screens[0].blocking);
        ASSERT_EQ(screens[0].lines.size(), 1u);
        EXPECT_EQ(screens[0].lines[0], r.message);
        EXPECT_TRUE(issues.blocked());
        EXPECT_EQ(c.nx, 77);
    }
    // a directory in place of the file cannot be read either
    fs::create_directory("../grid.txt");
    Case c;
    ParamFile file;
    EXPECT_TRUE(read_case_parameters(c, false, file).blocked());
}

// After line 99 only the named reference values are read, by their label; a value missing
// or unreadable is reported and left at 0 (derived from the case); other lines stay ignored.
TEST(ParamFile, NamedValuesAfterLine99) {
    struct Row {
        const char* tail;
        double length, speed, density;
        int warnings;
    };
    const Row rows[] = {
        {"", 0, 0, 0, 0},
        {"--- heading\nref_length 0.1\nref_density\t1.2 # air\n", 0.1, 0, 1.2, 0},
        {"ref_speed 2\nref_speed 3\n", 0, 3, 0, 0},         // the last one stands
        {"ref_length\nnot_a_name 5\n", 0, 0, 0, 1},          // no number: said, 0
        {"ref_length abc\n", 0, 0, 0, 1},
        {"ref_length -1\n", 0, 0, 0, 1},                      // negative: said, ignored
        {"ref_lengthy 4\nlabel ref_length 4\n", 0, 0, 0, 0},  // not the name itself
    };
    for (const Row& r : rows) {
        // A fresh directory for each row keeps one row's grid.txt and backup from reaching the
        // next.
        CaseDir dir;
        write_file("../grid.txt", grid_text() + r.tail);
        Case c;
        ParamFile file;
        const Issues issues = read_case_parameters(c, false, file);
        EXPECT_FALSE(issues.blocked()) << r.tail;
        // Since nothing blocks, each entry in the list is a warning, and the count also catches
        // messages about lines that should be ignored in silence.
        EXPECT_EQ(static_cast<int>(issues.list.size()), r.warnings) << r.tail;
        EXPECT_DOUBLE_EQ(c.ref_length, r.length) << r.tail;
        EXPECT_DOUBLE_EQ(c.ref_speed, r.speed) << r.tail;
        EXPECT_DOUBLE_EQ(c.ref_density, r.density) << r.tail;
        EXPECT_DOUBLE_EQ(c.line99, 99) << r.tail;  // the positional values are untouched
    }
    // The buoyancy's expansion and reference temperature may be below 0; absent, no buoyancy.
    struct Thermal {
        const char* tail;
        double beta, theta;
        int warnings;
    };
    // Unlike the ref_ values above, negative numbers are accepted here without a warning.
    const Thermal thermal[] = {
        {"", 0, 0, 0},
        {"thermal_beta 3.4e-3\ntheta_ref -0.5\n", 3.4e-3, -0.5, 0},
        {"thermal_beta -2e-4\n", -2e-4, 0, 0},
        {"theta_ref\n", 0, 0, 1},
    };
    for (const Thermal& r : thermal) {
        CaseDir dir;
        write_file("../grid.txt", grid_text() + r.tail);
        Case c;
        ParamFile file;
        const Issues issues = read_case_parameters(c, false, file);
        EXPECT_EQ(static_cast<int>(issues.list.size()), r.warnings) << r.tail;
        EXPECT_DOUBLE_EQ(c.thermal_beta, r.beta) << r.tail;
        EXPECT_DOUBLE_EQ(c.theta_ref, r.theta) << r.tail;
        // A nonzero beta of either sign switches buoyancy on; theta_ref has no say in it.
        EXPECT_EQ(boussinesq(c), r.beta != 0) << r.tail;
    }
    // The line number is the file's own.
    CaseDir dir;
    write_file("../grid.txt", grid_text() + "# x\nref_speed 4\n");
    Case c;
    ParamFile file;
    read_case_parameters(c, false, file);
    EXPECT_EQ(file.named[1].line, 101);
    EXPECT_TRUE(file.named[1].given);
}

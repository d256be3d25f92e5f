#include "casefiles/params.hpp"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/files.hpp"

namespace kb {

namespace {

// Last line taken by position; the search by name starts on the line after it, 100.
constexpr int kLastLine = 99;


// Consumes at most limit - 1 characters, stopping after a line end, like fgets into a
// buffer of `limit` bytes: an overlong line leaves its tail to be taken as the next line.
// False when it stopped short of the line's end in a way that shifts the next line (a line
// end left over is skipped by a value line's label, but taken as a whole heading line).
bool discard_line(std::FILE* in, int limit, bool next_is_heading) {
    // A limit of 100 allows 99 characters. Meeting the line end or the end of the file within them
    // is a success, because the next read then starts on a fresh line.
    for (int n = 0; n < limit - 1; ++n) {
        const int ch = std::getc(in);
        if (ch == EOF || ch == '\n') return true;
    }
    const int next = std::getc(in);
    if (next == EOF) return true;
    std::ungetc(next, in);
    return next == '\n' && !next_is_heading;
}

// The rest of the current line, for messages only: the reader's position is left as it was.
std::string peek_line(std::FILE* in) {
    const long at = std::ftell(in);
    if (at < 0) return {};
    char buf[128] = {};
    if (!std::fgets(buf, sizeof buf, in)) buf[0] = '\0';
    // Besides restoring the position, fseek clears the end-of-file flag that fgets may have set on
    // a last line without a line end; parse_case_values still has to read the number from here.
    std::fseek(in, at, SEEK_SET);
    std::string text = buf;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

// A whitespace-delimited word, as "%s" reads it, but cut instead of overflowing.
bool read_word(std::FILE* in, std::string& word) {
    word.clear();
    int ch;
    // Line ends count as blanks here, so a '\n' left over by discard_line is skipped, and so is an
    // empty line.
    do ch = std::getc(in);
    while (ch != EOF && std::isspace(ch));
    if (ch == EOF) return false;
    while (ch != EOF && !std::isspace(ch)) {
        // Characters past the maximum are still consumed, so a long label cannot leave a piece
        // behind to be read as the number.
        if (word.size() < kParamLabelMax) word.push_back(static_cast<char>(ch));
        ch = std::getc(in);
    }
    // The delimiter goes back because it may be the line end: discard_line has to find it there,
    // or it would swallow the whole following line.
    if (ch != EOF) std::ungetc(ch, in);
    return true;
}

int truncate_to_int(double v) {
    // The bounds lie one outside the int range because the cast drops the fraction: 2147483647.9
    // still converts to 2147483647, while 2147483648.0 is clamped. Both tests are negated so that
    // a NaN, which fails every comparison, returns INT_MIN and never reaches the cast.
    if (!(v > static_cast<double>(INT_MIN) - 1.0)) return INT_MIN;
    if (!(v < static_cast<double>(INT_MAX) + 1.0)) return INT_MAX;
    return static_cast<int>(v);
}

// The value lines in file order: line number, name, and the member it fills.
struct Member {
    // Exactly one of the two pointers is set, by D() or I(); the null test on them is what tells a
    // double from an int value everywhere below.
    double Case::*d;
    int Case::*i;
};
constexpr Member D(double Case::*m) { return {m, nullptr}; }
constexpr Member I(int Case::*m) { return {nullptr, m}; }
struct Row {
    int line;
    const char* name;
    Member m;
};

// Rows must stay in ascending line order, with the heading lines as the only gaps, because the
// parser counts k up once per non-heading line and never looks at Row::line. The array must also
// be full: a missing row would be zero-filled, and its null name would reach strcmp. The name may
// differ from the member, as "projection" and line98 show.
constexpr Row kRows[kParamValueCount] = {
    {3, "mode", I(&Case::mode)},
    {4, "nx", I(&Case::nx)},
    {5, "ny", I(&Case::ny)},
    {6, "lx", D(&Case::lx)},
    {7, "ly", D(&Case::ly)},
    {8, "nstart", I(&Case::nstart)},
    {9, "nend", I(&Case::nend)},
    {10, "dtdiv", D(&Case::dtdiv)},
    {12, "scheme", I(&Case::scheme)},
    {13, "nfilter", I(&Case::nfilter)},
    {14, "filter", D(&Case::filter)},
    {15, "prelax", D(&Case::prelax)},
    {16, "tol", D(&Case::tol)},
    {17, "itmax", I(&Case::itmax)},
    {18, "drhofac", D(&Case::drhofac)},
    {20, "periodic", I(&Case::periodic)},
    {21, "p0", D(&Case::p0)},
    {22, "u0", D(&Case::u0)},
    {23, "v0", D(&Case::v0)},
    {24, "rho0", D(&Case::rho0)},
    {25, "temp0", D(&Case::temp0)},
    {26, "scalar0", D(&Case::scalar0)},
    {28, "u1", D(&Case::u1)},
    {29, "v1", D(&Case::v1)},
    {30, "rho1", D(&Case::rho1)},
    {31, "temp1", D(&Case::temp1)},
    {32, "scalar1", D(&Case::scalar1)},
    {34, "u2", D(&Case::u2)},
    {35, "v2", D(&Case::v2)},
    {36, "rho2", D(&Case::rho2)},
    {37, "temp2", D(&Case::temp2)},
    {38, "scalar2", D(&Case::scalar2)},
    {40, "u3", D(&Case::u3)},
    {41, "v3", D(&Case::v3)},
    {42, "temp3", D(&Case::temp3)},
    {44, "tempw", D(&Case::tempw)},
    {46, "objwrap", I(&Case::objwrap)},
    {47, "uobj", D(&Case::uobj)},
    {48, "vobj", D(&Case::vobj)},
    {49, "tempobj", D(&Case::tempobj)},
    {51, "scalarin", D(&Case::scalarin)},
    {53, "visc", D(&Case::visc)},
    {54, "R", D(&Case::R)},
    {55, "diff", D(&Case::diff)},
    {56, "Tu", D(&Case::Tu)},
    {57, "Tb", D(&Case::Tb)},
    {59, "A", D(&Case::A)},
    {60, "Ta", D(&Case::Ta)},
    {61, "beta", D(&Case::beta)},
    {62, "cline", D(&Case::cline)},
    {64, "Zst", D(&Case::Zst)},
    {65, "rhorelax", D(&Case::rhorelax)},
    {67, "scale", I(&Case::scale)},
    {68, "nfig", I(&Case::nfig)},
    {69, "ndump", I(&Case::ndump)},
    {70, "showbc", I(&Case::showbc)},
    {71, "dispvar", I(&Case::dispvar)},
    {72, "vmax", D(&Case::vmax)},
    {73, "vmin", D(&Case::vmin)},
    {74, "cmap", I(&Case::cmap)},
    {75, "outline", I(&Case::outline)},
    {76, "outlinew", I(&Case::outlinew)},
    {77, "vector", I(&Case::vector)},
    {78, "vecint", I(&Case::vecint)},
    {79, "vechead", I(&Case::vechead)},
    {81, "particle", I(&Case::particle)},
    {82, "pcolor", I(&Case::pcolor)},
    {83, "psize", I(&Case::psize)},
    {84, "preset", I(&Case::preset)},
    {85, "np", I(&Case::np)},
    {87, "gx", D(&Case::gx)},
    {88, "gy", D(&Case::gy)},
    {89, "rhoref", D(&Case::rhoref)},
    {91, "ptype", I(&Case::ptype)},
    {92, "pamp", D(&Case::pamp)},
    {93, "pwave", D(&Case::pwave)},
    {95, "wait", I(&Case::wait)},
    {98, "projection", D(&Case::line98)},
    {99, "spare", D(&Case::line99)},
};

// Copies the parameter file as it is, lines past the last one read included. False when
// the copy cannot be written: a replay would read another run's parameters.
bool backup_file(std::FILE* in, const char* path) {
    // The parsers have left the stream near its end. rewind also clears the error flag, so a
    // caller has to test ferror before calling this.
    std::rewind(in);
    return write_file_atomically(path, [in](std::FILE* out) { return copy_stream(in, out); });
}

struct NamedRow {
    const char* name;
    double Case::*d;
    bool signed_value = false;  // a temperature or expansion may be below 0; scales may not
};
// The order here is the index into ParamFile::named, so the two are always walked with the same k.
constexpr NamedRow kNamed[kNamedValueCount] = {
    {"ref_length", &Case::ref_length},
    {"ref_speed", &Case::ref_speed},
    {"ref_density", &Case::ref_density},
    // buoyancy of the mode-0 temperature
    {"thermal_beta", &Case::thermal_beta, true},
    {"theta_ref", &Case::theta_ref, true},
};

}  // namespace

const char* named_value_name(int k) {
    return k >= 0 && k < kNamedValueCount ? kNamed[k].name : "";
}

void parse_named_values(std::FILE* in, int first_line, ParamFile& file) {
    file.named.fill(NamedValue{});
    // Enough for any hand-written tail; a huge file is not read to its end.
    constexpr int kMaxTailLines = 10000;
    char buf[300];
    for (int n = 0; n < kMaxTailLines && std::fgets(buf, sizeof buf, in); ++n) {
        // No line end in the buffer means that the line has more than 299 characters or is the
        // last one. The remainder is dropped below, so it is neither parsed as an entry nor
        // counted as a line.
        const bool whole = std::strchr(buf, '\n') != nullptr;
        char word[64] = {};
        double x = 0;
        // Gives 2 for a name with a number, 1 for a name alone and EOF for a blank line. The width
        // 63 leaves room in word for the terminating zero.
        const int got = std::sscanf(buf, " %63s %lf", word, &x);
        if (got >= 1)
            for (int k = 0; k < kNamedValueCount; ++k)
                if (std::strcmp(word, kNamed[k].name) == 0) {
                    // A name given twice keeps its last entry, even when that one has no number
                    // and resets the value to 0.
                    NamedValue& v = file.named[k];
                    v.line = first_line + n;
                    v.given = got == 2 && std::isfinite(x);
                    v.value = v.given ? x : 0;
                }
        if (!whole) discard_line(in, INT_MAX, false);
    }
}

// Every named member is overwritten, with 0 where the file does not give the name. A ref_length of
// -2 becomes 0, while a theta_ref of -2 is kept.
void assign_named_values(Case& c, const ParamFile& file) {
    // A negative scale is refused (said by diagnose): the case's own value is used.
    for (int k = 0; k < kNamedValueCount; ++k)
        c.*kNamed[k].d = file.named[k].value > 0 || kNamed[k].signed_value ? file.named[k].value : 0;
}

double named_case_value(const Case& c, int k) {
    return k >= 0 && k < kNamedValueCount ? c.*kNamed[k].d : 0;
}

bool is_heading_line(int line) {
    for (int h : kHeadingLines)
        if (h == line) return true;
    return false;
}

int value_line(int k) { return k >= 0 && k < kParamValueCount ? kRows[k].line : 0; }
const char* value_name(int k) { return k >= 0 && k < kParamValueCount ? kRows[k].name : ""; }
bool value_is_int(int k) { return k >= 0 && k < kParamValueCount && kRows[k].m.i != nullptr; }

// The match is exact and case-sensitive; -1 means no such value, so callers must test the result
// before using it as an index.
int value_index(const char* name) {
    for (int k = 0; k < kParamValueCount; ++k)
        if (std::strcmp(kRows[k].name, name) == 0) return k;
    return -1;
}

int parse_case_values(std::FILE* in, ParamValues& out) {
    out.fill(ParamValue{});
    int k = 0, reached = 0, long_heading = 0;
    for (int line = 1; line <= kLastLine; ++line) {
        if (std::feof(in) || std::ferror(in)) break;
        if (is_heading_line(line)) {
            // A heading has no ParamValue of its own, so an overlong one is remembered and handed
            // to the next value line. Of several headings in a row, the first overlong one is
            // kept.
            if (!discard_line(in, 300, is_heading_line(line + 1)) && !long_heading)
                long_heading = line;
            continue;
        }
        // k advances even if no label follows, which keeps it in step with the line number. There
        // must be as many non-heading lines up to kLastLine as values, or this would index past
        // the array.
        ParamValue& v = out[k++];
        v.long_line = long_heading;
        long_heading = 0;
        if (read_word(in, v.label)) {
            reached = k;
            // Has to come before fscanf, so that the saved text still contains the number;
            // diagnose_case_values parses it again from there.
            v.rest = peek_line(in);
            double x = 0;
            // Non-finite numbers are no use as parameters and would make the int
            // conversions undefined: treated like any other non-number.
            if (std::fscanf(in, " %lf", &x) == 1 && std::isfinite(x)) {
                v.value = x;
                v.number_read = true;
            }
        }
        if (!discard_line(in, 100, is_heading_line(line + 1)) && !v.long_line)
            v.long_line = line;
    }
    return reached;
}

double case_value(const Case& c, int k) {
    if (k < 0 || k >= kParamValueCount) return 0;
    return kRows[k].m.d ? c.*kRows[k].m.d : static_cast<double>(c.*kRows[k].m.i);
}

// Runs over all values, not just those reached, so a short file sets the remaining members to 0
// instead of leaving what the Case held before.
void assign_case_values(Case& c, const ParamValues& values) {
    for (int k = 0; k < kParamValueCount; ++k) {
        if (kRows[k].m.d)
            c.*kRows[k].m.d = values[k].value;
        else
            c.*kRows[k].m.i = truncate_to_int(values[k].value);
    }
}

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string number_text(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

}  // namespace

Issues diagnose_case_values(const ParamFile& file) {
    Issues issues;
    // A single shift spoils every line after it, so these two warnings are given once per file, at
    // the first place they show.
    bool shift_said = false, long_said = false;
    for (int k = 0; k < file.reached; ++k) {
        const ParamValue& v = file.values[k];
        const std::string where = "grid.txt line " + std::to_string(value_line(k)) + " (" +
                                  value_name(k) + ")";
        const std::string text = "The line reads " + quoted(v.label + " " + v.rest) + ".";
        if (v.long_line && !long_said) {
            long_said = true;
            issues.warn("grid.txt line " + std::to_string(v.long_line) +
                            " is longer than the reader takes (99 characters after a value, "
                            "299 on a heading line).",
                        "Its tail was read as the next line: every later value is shifted.",
                        "Shorten its comment.");
        }
        // For an int value of 3e9 the message reports 2147483647, the same clamped number that
        // assign_case_values stores.
        if (v.number_read && value_is_int(k) &&
            (v.value < static_cast<double>(INT_MIN) || v.value > static_cast<double>(INT_MAX)))
            issues.warn(where + " holds " + number_text(v.value) +
                            ", outside the range of a whole number.",
                        text, "It was read as " + std::to_string(truncate_to_int(v.value)) + ".");
        if (!shift_said) {
            // Two labels in a row naming two other lines in a row: one coincidence is not
            // a shifted layout, a run of them is.
            const int named = value_index(v.label.c_str());
            const bool next_follows =
                k + 1 < file.reached && named + 1 < kParamValueCount &&
                file.values[k + 1].label == value_name(named + 1);
            if (named >= 0 && named != k && next_follows) {
                shift_said = true;
                issues.warn("The layout of grid.txt seems shifted from line " +
                                std::to_string(value_line(k)) + " on.",
                            "Its label " + quoted(v.label) + " is the name of line " +
                                std::to_string(value_line(named)) + ".",
                            "Values are taken by line number: check for a missing or extra line.");
            }
        }
        if (!v.number_read) {
            issues.warn(where + " holds no number after its label.", text, "It was read as 0.");
            continue;
        }
        char* end = nullptr;
        // Parsed again only to find where the number ends; the value itself comes from fscanf. For
        // "0.5m" the end falls on the 'm', which counts as glued.
        std::strtod(v.rest.c_str(), &end);
        if (end == v.rest.c_str()) continue;  // the peek failed; nothing more to say
        if (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) {
            issues.warn(where + " has characters glued to its number.", text,
                        "It was read as " + number_text(v.value) + ".");
            continue;
        }
        char* after = nullptr;
        // Starts after the first number. A line "my size 2 7" fails earlier for want of a number,
        // but "size 2 7" has the label "size", is read as 2, and the 7 is found here.
        std::strtod(end, &after);
        if (after != end)
            issues.warn(where + " holds a second number (a label with a blank?).", text,
                        "It was read as " + number_text(v.value) + ".");
    }
    for (int k = 0; k < kNamedValueCount; ++k) {
        const NamedValue& v = file.named[k];
        // A nonzero line means that the name was found in the tail; names that are absent give no
        // warning.
        if (v.line && !v.given)
            issues.warn("grid.txt line " + std::to_string(v.line) + " (" + named_value_name(k) +
                            ") holds no number after its name.",
                        "It was read as 0: the value is derived from the case.");
        else if (v.given && v.value < 0 && !kNamed[k].signed_value)
            issues.warn("grid.txt line " + std::to_string(v.line) + " (" + named_value_name(k) +
                            ") is negative.",
                        "It is ignored: the value is derived from the case.");
    }
    // reached is a count, so used as an index it names the first value without a line. The test
    // keeps it inside the table when the file is complete.
    if (file.reached < kParamValueCount)
        issues.warn("grid.txt ends before line " + std::to_string(value_line(file.reached)) +
                        " (" + value_name(file.reached) + ").",
                    "The values from there on were read as 0.");
    return issues;
}

// Reads any path and makes no backup. On failure the result holds a blocking issue and c is left
// as it was.
Issues read_parameter_file(const char* path, Case& c, ParamFile& file) {
    Issues issues;
    file = ParamFile{};
    std::FILE* in = fopen_regular(path, "r");
    if (in) {
        file.reached = parse_case_values(in, file.values);
        parse_named_values(in, kLastLine + 1, file);
        // The flag must be taken before fclose, after which the stream may no longer be used.
        const bool bad = std::ferror(in);
        std::fclose(in);
        if (!bad) {
            assign_case_values(c, file.values);
            assign_named_values(c, file);
            return diagnose_case_values(file);
        }
    }
    issues.block(std::string("Cannot read ") + path + ".");
    return issues;
}

// Paths are relative to the working directory. Analysis mode reads the copy in bkup and writes
// nothing; otherwise the file one directory up is read and then copied to bkup.
Issues read_case_parameters(Case& c, bool analysis_mode, ParamFile& file) {
    Issues issues;
    const char* path = analysis_mode ? "bkup/grid.txt" : "../grid.txt";
    std::FILE* in = fopen_regular(path, "r");
    file = ParamFile{};
    if (in) {
        file.reached = parse_case_values(in, file.values);
        parse_named_values(in, kLastLine + 1, file);
        // A path that opens but cannot be read (a directory) is as good as missing.
        if (std::ferror(in)) {
            std::fclose(in);
            in = nullptr;
        }
    }
    if (!in) {
        issues.block(analysis_mode ? "Cannot find grid file in the bkup directory (loadcont)\n"
                                   : "Cannot find grid file in the root directory (loadcont)\n");
        return issues;
    }
    assign_case_values(c, file.values);
    assign_named_values(c, file);
    // The copy is made from the stream still open, so fclose has to wait. If it fails, the issue
    // blocks, but c is already assigned and the warnings are still added.
    if (!analysis_mode && !backup_file(in, "bkup/grid.txt"))
        issues.block("Cannot write grid.txt to the bkup directory (loadcont)");
    std::fclose(in);
    issues.add(diagnose_case_values(file));
    return issues;
}

}  // namespace kb

#include "casefiles/params.hpp"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>

#include "platform/files.hpp"

namespace kb {

namespace {

constexpr int kLastLine = 99;
constexpr int kHeadingLines[] = {1,  2,  11, 19, 27, 33, 39, 43, 45, 50,
                                 52, 58, 63, 66, 80, 86, 90, 94, 96, 97};

bool is_heading(int line) {
    for (int h : kHeadingLines)
        if (h == line) return true;
    return false;
}

// Consumes at most limit - 1 characters, stopping after a line end, like fgets into a
// buffer of `limit` bytes: an overlong line leaves its tail to be taken as the next line.
void discard_line(std::FILE* in, int limit) {
    for (int n = 0; n < limit - 1; ++n) {
        const int ch = std::getc(in);
        if (ch == EOF || ch == '\n') return;
    }
}

// A whitespace-delimited word, as "%s" reads it, but cut instead of overflowing.
bool read_word(std::FILE* in, std::string& word) {
    word.clear();
    int ch;
    do ch = std::getc(in);
    while (ch != EOF && std::isspace(ch));
    if (ch == EOF) return false;
    while (ch != EOF && !std::isspace(ch)) {
        if (word.size() < kParamLabelMax) word.push_back(static_cast<char>(ch));
        ch = std::getc(in);
    }
    if (ch != EOF) std::ungetc(ch, in);
    return true;
}

int truncate_to_int(double v) {
    if (!(v > static_cast<double>(INT_MIN) - 1.0)) return INT_MIN;
    if (!(v < static_cast<double>(INT_MAX) + 1.0)) return INT_MAX;
    return static_cast<int>(v);
}

// The value lines in file order: each names either a double or an int member.
struct Slot {
    double Case::*d;
    int Case::*i;
};
constexpr Slot D(double Case::*m) { return {m, nullptr}; }
constexpr Slot I(int Case::*m) { return {nullptr, m}; }

constexpr Slot kSlots[kParamValueCount] = {
    I(&Case::mode),     I(&Case::nx),       I(&Case::ny),       D(&Case::lx),
    D(&Case::ly),       I(&Case::nstart),   I(&Case::nend),     D(&Case::dtdiv),
    I(&Case::scheme),   I(&Case::nfilter),  D(&Case::filter),   D(&Case::prelax),
    D(&Case::tol),      I(&Case::itmax),    D(&Case::drhofac),  I(&Case::periodic),
    D(&Case::p0),       D(&Case::u0),       D(&Case::v0),       D(&Case::rho0),
    D(&Case::temp0),    D(&Case::scalar0),  D(&Case::u1),       D(&Case::v1),
    D(&Case::rho1),     D(&Case::temp1),    D(&Case::scalar1),  D(&Case::u2),
    D(&Case::v2),       D(&Case::rho2),     D(&Case::temp2),    D(&Case::scalar2),
    D(&Case::u3),       D(&Case::v3),       D(&Case::temp3),    D(&Case::tempw),
    I(&Case::objwrap),  D(&Case::uobj),     D(&Case::vobj),     D(&Case::tempobj),
    D(&Case::scalarin), D(&Case::visc),     D(&Case::R),        D(&Case::diff),
    D(&Case::Tu),       D(&Case::Tb),       D(&Case::A),        D(&Case::Ta),
    D(&Case::beta),     D(&Case::cline),    D(&Case::Zst),      D(&Case::rhorelax),
    I(&Case::scale),    I(&Case::nfig),     I(&Case::ndump),    I(&Case::showbc),
    I(&Case::dispvar),  D(&Case::vmax),     D(&Case::vmin),     I(&Case::cmap),
    I(&Case::outline),  I(&Case::outlinew), I(&Case::vector),   I(&Case::vecint),
    I(&Case::vechead),  I(&Case::particle), I(&Case::pcolor),   I(&Case::psize),
    I(&Case::preset),   I(&Case::np),       D(&Case::gx),       D(&Case::gy),
    D(&Case::rhoref),   I(&Case::ptype),    D(&Case::pamp),     D(&Case::pwave),
    I(&Case::wait),     D(&Case::line98),   D(&Case::line99),
};

// Copies the parameter file as it is, lines past the last one read included. False when
// the copy cannot be written: a replay would read another run's parameters.
bool backup_file(std::FILE* in, const char* path) {
    std::rewind(in);
    return write_file_atomically(path, [in](std::FILE* out) { return copy_stream(in, out); });
}

}  // namespace

int parse_case_values(std::FILE* in, ParamValues& out) {
    out.fill(ParamValue{});
    int k = 0, reached = 0;
    for (int line = 1; line <= kLastLine; ++line) {
        if (std::feof(in) || std::ferror(in)) break;
        if (is_heading(line)) {
            discard_line(in, 300);
            continue;
        }
        ParamValue& v = out[k++];
        if (read_word(in, v.label)) {
            reached = k;
            double x = 0;
            // Non-finite numbers are no use as parameters and would make the int
            // conversions undefined: treated like any other non-number.
            if (std::fscanf(in, " %lf", &x) == 1 && std::isfinite(x)) v.value = x;
        }
        discard_line(in, 100);
    }
    return reached;
}

void assign_case_values(Case& c, const ParamValues& values) {
    for (int k = 0; k < kParamValueCount; ++k) {
        if (kSlots[k].d)
            c.*kSlots[k].d = values[k].value;
        else
            c.*kSlots[k].i = truncate_to_int(values[k].value);
    }
}

Issues read_case_parameters(Case& c, bool analysis_mode, ParamFile& file) {
    Issues issues;
    const char* path = analysis_mode ? "bkup/grid.txt" : "../grid.txt";
    std::FILE* in = fopen_regular(path, "r");
    file = ParamFile{};
    if (in) {
        file.reached = parse_case_values(in, file.values);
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
    if (!analysis_mode && !backup_file(in, "bkup/grid.txt"))
        issues.block("Cannot write grid.txt to the bkup directory (loadcont)");
    std::fclose(in);
    return issues;
}

}  // namespace kb

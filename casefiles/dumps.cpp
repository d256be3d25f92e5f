#include "casefiles/dumps.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.hpp"

namespace kb {

// The files are the arrays' bytes as they are in memory.
static_assert(std::endian::native == std::endian::little, "dumps are little-endian doubles");

namespace {

constexpr int kFiles = 7;
constexpr const char* kPrefixes[kFiles] = {"ru", "rv", "r", "z", "t", "p", "x"};

std::string dump_name(int file, int step) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "dump/%s-%09d.dat", kPrefixes[file], step);
    return buf;
}

// Array of file k in table order; the pressure file holds p - p0, kept in pcorr.
Field& dump_field(Fields& f, int file) {
    Field* const fields[kFiles] = {&f.rhou, &f.rhov, &f.rho, &f.rhoz, &f.T, &f.pcorr, &f.rhox};
    return *fields[file];
}

std::string numbered(const char* before, int file, const char* after) {
    return before + std::to_string(file + 1) + after;
}

bool write_file(const std::string& path, const Field& a, std::size_t n) {
    return write_file_atomically(path, [&a, n](std::FILE* out) {
        return std::fwrite(a.data(), sizeof(double), n, out) == n;
    });
}

enum class Read { ok, missing, short_file };

// Reads n doubles; a short file leaves the array filled with 1 rather than half-read.
Read read_file(const std::string& path, Field& a, std::size_t n) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return Read::missing;
    const std::size_t got = std::fread(a.data(), sizeof(double), n, in);
    std::fclose(in);
    if (got == n) return Read::ok;
    std::fill(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), 1.0);
    return Read::short_file;
}

}  // namespace

bool dump_exists(long long step) {
    if (step < 0 || step > INT32_MAX) return false;
    std::FILE* in = std::fopen(dump_name(0, static_cast<int>(step)).c_str(), "rb");
    if (!in) return false;
    std::fclose(in);
    return true;
}

Issues save_dumps(const Case& c, Fields& f, int step) {
    Issues issues;
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) f.pcorr[k] = f.p[k] - c.p0;
    for (int file = 0; file < kFiles; ++file)
        if (!write_file(dump_name(file, step), dump_field(f, file), n))
            issues.block(numbered("Cannot find fname", file, " in the dump directory (savedata)."));
    return issues;
}

Issues load_dumps(const Case& c, Fields& f, int step, bool analysis_mode) {
    Issues issues;
    const std::size_t n = f.size();
    for (int file = 0; file < kFiles; ++file) std::fill_n(dump_field(f, file).begin(), n, 1.0);
    bool any_missing = false;
    for (int file = 0; file < kFiles; ++file) {
        const Read r = read_file(dump_name(file, step), dump_field(f, file), n);
        if (r == Read::ok) continue;
        if (analysis_mode) {
            any_missing = true;
            continue;
        }
        issues.block(r == Read::missing
                         ? numbered("Cannot find fname", file, " in the dump directory (loaddata).")
                         : numbered("fname", file, " in the dump directory is too short (loaddata)."));
        // Without the momenta and density there is nothing to derive the rest from.
        if (file < 3) return issues;
    }
    if (any_missing) issues.warn("Some of dump fields are missing. Cannot analyze these fields.");
    for (std::size_t k = 0; k < n; ++k) f.p[k] = f.pcorr[k] + c.p0;
    std::copy_n(f.rho.begin(), n, f.rhs_rho.begin());
    return issues;
}

}  // namespace kb

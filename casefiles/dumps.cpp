#include "casefiles/dumps.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/issue_screens.hpp"
#include "platform/kit.hpp"
#include "solver/scalar.hpp"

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

// Written under a temporary name and renamed, so a crash or a full disk never leaves a
// truncated dump under the real name.
bool write_file(const std::string& path, const Field& a, std::size_t n) {
    const std::string tmp = path + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(a.data(), sizeof(double), n, out) == n;
    ok = (std::fclose(out) == 0) && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    std::remove(tmp.c_str());
    return false;
}

enum class Read { ok, missing, short_file };

// Reads n doubles; a short file leaves the array untouched rather than half-filled.
Read read_file(const std::string& path, Field& a, std::size_t n) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return Read::missing;
    const std::size_t got = std::fread(a.data(), sizeof(double), n, in);
    std::fclose(in);
    if (got == n) return Read::ok;
    std::fill(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), 1.0);
    return Read::short_file;
}

bool dump_exists(long long step) {
    if (step < 0 || step > INT32_MAX) return false;
    std::FILE* in = std::fopen(dump_name(0, static_cast<int>(step)).c_str(), "rb");
    if (!in) return false;
    std::fclose(in);
    return true;
}

}  // namespace

void save_dumps(const Case& c, Fields& f, RunState& run, Issues& issues) {
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) f.pcorr[k] = f.p[k] - c.p0;
    for (int file = 0; file < kFiles; ++file) {
        if (write_file(dump_name(file, run.step), dump_field(f, file), n)) continue;
        issues.line1 = numbered("Cannot find fname", file, " in the dump directory (savedata).");
        show_blocking_issue(run, issues);
    }
}

void load_dumps(const Case& c, Fields& f, RunState& run, Issues& issues) {
    const std::size_t n = f.size();
    for (int file = 0; file < kFiles; ++file) std::fill_n(dump_field(f, file).begin(), n, 1.0);
    bool any_missing = false;
    for (int file = 0; file < kFiles; ++file) {
        const Read r = read_file(dump_name(file, run.step), dump_field(f, file), n);
        if (r == Read::ok) continue;
        if (run.analysis_mode) {
            any_missing = true;
            continue;
        }
        issues.line1 = r == Read::missing
                           ? numbered("Cannot find fname", file,
                                      " in the dump directory (loaddata).")
                           : numbered("fname", file,
                                      " in the dump directory is too short (loaddata).");
        show_blocking_issue(run, issues);
        if (file < 3) return;
    }
    if (any_missing) {
        issues.line1 = "Some of dump fields are missing. Cannot analyze these fields.";
        show_warning_issue(run, issues);
    }
    for (std::size_t k = 0; k < n; ++k) f.p[k] = f.pcorr[k] + c.p0;
    std::copy_n(f.rho.begin(), n, f.rhs_rho.begin());
}

void search_dump(int first, int given, const Case& c, Fields& f, RunState& run,
                 ViewState& view, Issues& issues) {
    const int stride = c.ndump <= 1000 ? 1 : 5;
    const long long limit = std::max(static_cast<long long>(run.step) + 2LL * c.ndump, 5000LL);

    set_font_size(30);
    set_font_thickness(9);
    set_font_style(3);
    if (given == 1) run.step = run.analysis_step - stride;

    // One dump per press; a held key walks on after the repeat delay.
    const bool forward = key_pressed(KEY_PGUP) || first == 1;
    if (forward || key_pressed(KEY_PGDN)) {
        char text[64];
        std::snprintf(text, sizeof text, forward ? "Searching TS>%d data" : "Searching TS=<%d data",
                      run.step);
        const int w = text_width(text, static_cast<int>(std::strlen(text)));
        draw_text(run.win_w / 2 - w / 2, (run.win_h - RunState::panel_h) / 2 - 15, text,
                  make_colour(75, 0, 130), make_colour(255, 255, 255));
        present_frame();

        long long found = -1;
        if (forward) {
            for (long long m = run.step + stride; m <= 2 * limit; m += stride)
                if (dump_exists(m)) {
                    found = m;
                    break;
                }
        } else {
            for (long long m = static_cast<long long>(run.step) - stride; m >= 0; m -= stride)
                if (dump_exists(m)) {
                    found = m;
                    break;
                }
        }
        if (found >= 0) {
            run.step = static_cast<int>(found);
            load_dumps(c, f, run, issues);
            if (c.mode == 1) scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, 1);
            wait_ms(100);
            pump_or_exit();
            view.reseed_request = 1;
        }
    }

    set_font_size(12);
    set_font_thickness(4);
    set_font_style(0);
}

}  // namespace kb

/*
 * Saves and restores one time step as seven raw arrays, an optional solver state and a text marker
 * that holds their hashes. Saving removes the old marker, writes temporaries, renames them into
 * place and writes the new marker last, so the marker's presence means the step was finished.
 * Loading reads the marker first and then holds the files against it; a bad solver state only
 * gives a warning, while bad arrays normally block. All paths are relative to the working
 * directory, and failures are reported through Issues.
 */
#include "casefiles/dumps.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/files.hpp"

namespace kb {

// The files are the arrays' bytes as they are in memory.
static_assert(std::endian::native == std::endian::little, "dumps are little-endian doubles");

namespace {

constexpr int kFiles = 7;
// This order is shared by the file names, the marker's hash lines and dump_field. The first three
// must remain the momenta and the density, because load_dumps gives up early when file < 3 fails.
constexpr const char* kPrefixes[kFiles] = {"ru", "rv", "r", "z", "t", "p", "x"};
// Present once a run has written markers here: from then on a step without its marker is
// one whose writing was cut short.
constexpr const char* kMarkedFlag = "dump/markers";
// Part of the stored format: read_marker matches this text, so changing it makes existing markers
// unreadable.
constexpr const char* kMarkerHead = "kestrelbay dump 1";

// Step 1200 of file 0 becomes dump/ru-000001200.dat. Nine digits is a minimum width, so steps from
// 1000000000 on take ten.
std::string dump_name(int file, int step) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "dump/%s-%09d.dat", kPrefixes[file], step);
    return buf;
}

std::string state_name(int step) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "dump/state-%09d.bin", step);
    return buf;
}

constexpr const char* kStateHead = "kestrelbay state 1\n";

std::string marker_name(int step) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "dump/step-%09d.ok", step);
    return buf;
}

// Array of file k in table order; the pressure file holds p - p0, kept in pcorr.
Field& dump_field(Fields& f, int file) {
    // Must list the fields in the order of kPrefixes, or arrays would be saved and loaded under
    // each other's names.
    Field* const fields[kFiles] = {&f.rhou, &f.rhov, &f.rho, &f.rhoz, &f.T, &f.pcorr, &f.rhox};
    return *fields[file];
}

// Messages count files from 1 while the code counts from 0, so file 0 is reported as fname1.
std::string numbered(const char* before, int file, const char* after) {
    return before + std::to_string(file + 1) + after;
}

std::string step_text(int step) { return "step " + std::to_string(step); }

// The step of "<prefix>DIGITS<suffix>", or -1.
long long step_of(const char* name, const char* prefix, const char* suffix) {
    const std::size_t np = std::strlen(prefix), ns = std::strlen(suffix), n = std::strlen(name);
    // Nine or ten digits fit the names written above. The length test also guarantees that the
    // suffix comparison starts inside the name.
    if (n < np + 9 + ns || n > np + 10 + ns) return -1;
    if (std::strncmp(name, prefix, np) != 0 || std::strcmp(name + n - ns, suffix) != 0) return -1;
    long long v = 0;
    for (std::size_t k = np; k < n - ns; ++k) {
        if (name[k] < '0' || name[k] > '9') return -1;
        v = v * 10 + (name[k] - '0');
    }
    // Ten digits fit easily in a long long, so the value is complete before it is compared;
    // 9999999999 is refused here rather than wrapped to an int.
    return v <= INT_MAX ? v : -1;
}

// A legacy marker carries no grid and no hashes; those members then keep their zeros and must not
// be compared.
struct Marker {
    bool legacy = false;
    int nx = 0, ny = 0;
    std::uint64_t hash[kFiles] = {};
    // Markers without the line (older runs) vouch for the seven files alone.
    bool has_state = false;
    std::uint64_t state_hash = 0;
};

// The standard FNV-1a 64-bit starting value. Stored hashes depend on it, so another value would
// make existing dumps fail their check.
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ull;

// FNV-1a over 64-bit words: cheap beside the write, and any mix-up of files shows.
std::uint64_t hash_words(std::uint64_t h, const double* values, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        std::uint64_t w;
        // Hashes the bit pattern, not the number: 0.0 and -0.0 differ, and a NaN compares equal to
        // its own saved copy. Taking h as an argument lets calls be chained over several arrays.
        std::memcpy(&w, values + k, sizeof w);
        h = (h ^ w) * 0x100000001b3ull;
    }
    return h;
}

std::uint64_t state_hash(SolverState state) {
    std::uint64_t h = kHashStart;
    // Chaining over the blocks gives the same result as one pass over their values laid end to
    // end, which is how load_solver_state recomputes it. Names and counts are not hashed;
    // parse_state checks those.
    for (const StateBlock& b : state) h = hash_words(h, b.data, b.n);
    return h;
}

// The header line, then per block a line "NAME COUNT" and COUNT doubles.
bool write_state(std::FILE* out, SolverState state) {
    if (std::fputs(kStateHead, out) < 0) return false;
    for (const StateBlock& b : state) {
        // An empty block still gets its line, because parse_state expects one line per block in
        // the same order.
        if (std::fprintf(out, "%s %zu\n", b.name, b.n) < 0) return false;
        if (b.n > 0 && std::fwrite(b.data, sizeof(double), b.n, out) != b.n) return false;
    }
    return !std::ferror(out);
}

bool write_marker(int step, const Marker& m) {
    return write_file_atomically(marker_name(step), [&](std::FILE* out) {
        // read_marker expects exactly this order: head, step, then either the word legacy or the
        // grid, the seven hashes and perhaps the state.
        std::fprintf(out, "%s\nstep %d\n", kMarkerHead, step);
        if (m.legacy) return std::fprintf(out, "legacy\n") > 0;
        std::fprintf(out, "grid %d %d\n", m.nx, m.ny);
        for (int k = 0; k < kFiles; ++k)
            std::fprintf(out, "%s %016llx\n", kPrefixes[k], static_cast<unsigned long long>(m.hash[k]));
        if (m.has_state)
            std::fprintf(out, "state %016llx\n", static_cast<unsigned long long>(m.state_hash));
        return !std::ferror(out);
    });
}

enum class MarkerRead { ok, missing, unreadable };

MarkerRead read_marker(int step, Marker* m) {
    std::FILE* in = fopen_regular(marker_name(step).c_str(), "r");
    // Only a file that does not exist counts as missing. Any other failure to open it, such as
    // denied permission, is unreadable, so it is not mistaken for an unfinished dump.
    if (!in) return errno == ENOENT ? MarkerRead::missing : MarkerRead::unreadable;
    // A written marker stays below 250 bytes, so this buffer holds it whole; the last byte is kept
    // for the terminator that sscanf needs.
    char text[512] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, in);
    std::fclose(in);
    text[got] = '\0';
    int read_step = -1, used = 0;
    const std::string head = std::string(kMarkerHead) + "\nstep %d\n%n";
    // %n records how far the scan got, and the rest is parsed from there. The step inside must
    // equal the one asked for, so a marker copied to another step's name is refused.
    if (std::sscanf(text, head.c_str(), &read_step, &used) != 1 || used == 0 || read_step != step)
        return MarkerRead::unreadable;
    const char* rest = text + used;
    if (std::strcmp(rest, "legacy\n") == 0) {
        m->legacy = true;
        return MarkerRead::ok;
    }
    if (std::sscanf(rest, "grid %d %d\n%n", &m->nx, &m->ny, &used) != 2) return MarkerRead::unreadable;
    rest += used;
    for (int k = 0; k < kFiles; ++k) {
        // Room for the three characters %3s may store, plus the terminator.
        char name[4] = {};
        unsigned long long h = 0;
        if (std::sscanf(rest, "%3s %16llx\n%n", name, &h, &used) != 2 ||
            std::strcmp(name, kPrefixes[k]) != 0)
            return MarkerRead::unreadable;
        m->hash[k] = h;
        rest += used;
    }
    unsigned long long h = 0;
    // Cleared because it still holds the length of the last hash line, which would make the test
    // below pass on its own.
    used = 0;
    if (std::sscanf(rest, "state %16llx\n%n", &h, &used) == 1 && used > 0) {
        m->has_state = true;
        m->state_hash = h;
    }
    return MarkerRead::ok;
}

bool folder_marked() { return access(kMarkedFlag, F_OK) == 0; }

// Steps written before markers keep a marker that vouches for nothing but their presence,
// so that a run adding markers does not hide the dumps an older run left.
bool adopt_legacy_steps() {
    // While the folder is unmarked, the list holds every step that has an ru file. Steps that
    // already have a marker are skipped, so an adoption that was cut short can simply run again.
    for (int step : list_dump_steps().readable)
        if (access(marker_name(step).c_str(), F_OK) != 0 && !write_marker(step, Marker{true}))
            return false;
    // Written last: once this flag exists, a step without a marker counts as incomplete, so the
    // older steps must have theirs by then.
    return write_file_atomically(kMarkedFlag, [](std::FILE* out) {
        return std::fputs("steps here are complete when their step-*.ok marker exists\n", out) >= 0;
    });
}

enum class Read { ok, missing, short_file, long_file };

// Reads exactly n doubles; a file of another length leaves the array filled with 1 rather
// than half-read. Only regular files: a FIFO named like a dump must not block.
Read read_file(const std::string& path, Field& a, std::size_t n) {
    // The size is compared before reading, so a file for another grid is recognised without
    // touching the array. The array must have room for n values.
    std::FILE* in = fopen_regular(path.c_str(), "rb");
    if (!in) return Read::missing;
    struct stat st {};
    // A failed fstat and a read that ends early are both reported as short_file, so the caller has
    // only one such case to handle.
    Read r = Read::ok;
    if (fstat(fileno(in), &st) != 0 || static_cast<std::uint64_t>(st.st_size) < n * sizeof(double))
        r = Read::short_file;
    else if (static_cast<std::uint64_t>(st.st_size) > n * sizeof(double))
        r = Read::long_file;
    else if (std::fread(a.data(), sizeof(double), n, in) != n)
        r = Read::short_file;
    std::fclose(in);
    if (r != Read::ok) std::fill(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), 1.0);
    return r;
}

}  // namespace

std::uint64_t dump_hash(const double* values, std::size_t n) { return hash_words(kHashStart, values, n); }

DumpSteps list_dump_steps() {
    DumpSteps out;
    // The ru file stands for the whole step here; the other six are not looked for.
    std::vector<int> first, markers;
    // A folder that cannot be opened gives empty lists, not an error.
    if (DIR* dir = opendir("dump")) {
        while (const dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, "markers") == 0) out.marked = true;
            if (const long long s = step_of(e->d_name, "ru-", ".dat"); s >= 0)
                first.push_back(static_cast<int>(s));
            else if (const long long m = step_of(e->d_name, "step-", ".ok"); m >= 0)
                markers.push_back(static_cast<int>(m));
        }
        closedir(dir);
    }
    // The set operations below need sorted input, and nearest_steps relies on the ascending order
    // of the result.
    std::sort(first.begin(), first.end());
    std::sort(markers.begin(), markers.end());
    if (!out.marked) {
        out.readable = std::move(first);
        return out;
    }
    // With ru files for 100, 200 and 300 and markers for 100 and 300, the readable steps are 100
    // and 300, and 200 is incomplete. A marker without an ru file appears in neither list.
    std::set_intersection(first.begin(), first.end(), markers.begin(), markers.end(),
                          std::back_inserter(out.readable));
    std::set_difference(first.begin(), first.end(), markers.begin(), markers.end(),
                        std::back_inserter(out.incomplete));
    return out;
}

Issues save_dumps(const Case& c, Fields& f, int step, SolverState state) {
    Issues issues;
    const std::size_t n = f.size();
    // Overwrites pcorr for the caller too: after a save it holds p - p0.
    for (std::size_t k = 0; k < n; ++k) f.pcorr[k] = f.p[k] - c.p0;
    // Must precede the removal below. Adoption may give this very step a legacy marker for its old
    // files, and that one has to go before new files replace them. A failure is kept until the
    // end, so the dump itself is still written.
    const bool adopted = folder_marked() || adopt_legacy_steps();
    // The old marker goes first: from the first rename on, this step is a mix until the
    // new marker is written.
    if (std::remove(marker_name(step).c_str()) != 0 && errno != ENOENT) {
        issues.block("Cannot replace the marker of " + step_text(step) +
                         " in the dump directory (savedata).",
                     std::string("dump/ cannot be written: ") + std::strerror(errno) + ".");
        return issues;
    }
    Marker marker;
    marker.nx = f.nx;
    marker.ny = f.ny;
    std::string tmp[kFiles];
    // Everything is first written under temporary names, so a full disk shows up before any
    // finished file is replaced. After a failure the loop goes on, but only the first one is
    // reported.
    for (int file = 0; file < kFiles; ++file) {
        const Field& a = dump_field(f, file);
        marker.hash[file] = dump_hash(a.data(), n);
        const bool ok = write_temporary_file(
            dump_name(file, step),
            [&a, n](std::FILE* out) { return std::fwrite(a.data(), sizeof(double), n, out) == n; },
            &tmp[file]);
        if (!ok && !issues.blocked())
            issues.block(numbered("Cannot find fname", file, " in the dump directory (savedata)."),
                         std::string("dump/ cannot be written: ") + std::strerror(errno) + ".");
    }
    std::string state_tmp;
    // Skipped once an array has failed, as the step will not be completed anyway. The hash is
    // taken from memory, so a later load tests what actually reached the disk.
    if (!state.empty() && !issues.blocked()) {
        marker.has_state = true;
        marker.state_hash = state_hash(state);
        if (!write_temporary_file(
                state_name(step), [state](std::FILE* out) { return write_state(out, state); },
                &state_tmp))
            issues.block("Cannot write the solver state of " + step_text(step) +
                             " in the dump directory (savedata).",
                         std::string("dump/ cannot be written: ") + std::strerror(errno) + ".");
    }
    // No rename has happened yet, so the files under the final names are untouched and only the
    // temporaries need clearing. An empty name means there is none to remove.
    if (issues.blocked()) {
        for (const std::string& t : tmp)
            if (!t.empty()) unlink(t.c_str());
        if (!state_tmp.empty()) unlink(state_tmp.c_str());
        return issues;
    }
    // Renames are not rolled back. If one fails the rest still go ahead, but the marker is
    // withheld, so a folder with markers shows the step as incomplete.
    bool renamed = true;
    for (int file = 0; file < kFiles; ++file) {
        if (std::rename(tmp[file].c_str(), dump_name(file, step).c_str()) == 0) continue;
        // Saved first because unlink may change errno before the message is built.
        const int why = errno;
        unlink(tmp[file].c_str());
        issues.block(numbered("Cannot find fname", file, " in the dump directory (savedata)."),
                     dump_name(file, step) + " cannot be put in place: " + std::strerror(why) + ".");
        renamed = false;
    }
    // Must be in place before the marker that vouches for it. When no state is given, an older
    // state file may remain, but the new marker has no state line and load_solver_state then
    // ignores it.
    if (!state_tmp.empty() && std::rename(state_tmp.c_str(), state_name(step).c_str()) != 0) {
        const int why = errno;
        unlink(state_tmp.c_str());
        issues.block("Cannot write the solver state of " + step_text(step) +
                         " in the dump directory (savedata).",
                     state_name(step) + " cannot be put in place: " + std::strerror(why) + ".");
        renamed = false;
    }
    // write_marker comes first in the condition, so the marker is written even if adoption failed
    // earlier; the call then still reports the failure.
    if (renamed && (!write_marker(step, marker) || !adopted))
        issues.block("Cannot write the marker of " + step_text(step) +
                         " in the dump directory (savedata).",
                     std::string("dump/ cannot be written: ") + std::strerror(errno) + ".");
    return issues;
}

namespace {

// "Dumps exist for steps 100 and 200." around a step that has none.
std::string nearest_steps(int step) {
    const DumpSteps steps = list_dump_steps();
    int below = -1, above = -1;
    // Relies on ascending steps: below ends at the last smaller one and above stops at the first
    // larger one. For 100, 200 and 400, asking for 250 names 200 and 400.
    for (int s : steps.readable) {
        if (s < step) below = s;
        if (s > step && above < 0) above = s;
    }
    if (below < 0 && above < 0) return "No other step has a dump.";
    if (below >= 0 && above >= 0)
        return "The nearest dumps are steps " + std::to_string(below) + " and " +
               std::to_string(above) + ".";
    return "The nearest dump is step " + std::to_string(below >= 0 ? below : above) + ".";
}

}  // namespace

Issues load_dumps(const Case& c, Fields& f, int step, bool analysis_mode) {
    Issues issues;
    const std::size_t n = f.size();
    // Fills the seven arrays before anything can return, so an early exit leaves no values in them
    // from before the call.
    for (int file = 0; file < kFiles; ++file) std::fill_n(dump_field(f, file).begin(), n, 1.0);
    Marker marker;
    // Stays false for an unmarked folder and for a legacy marker; the files are then checked by
    // length alone.
    bool check_hashes = false;
    // Tells a step that was cut short from one that was never dumped: one file of the seven is
    // enough.
    auto any_file = [step] {
        for (int file = 0; file < kFiles; ++file)
            if (access(dump_name(file, step).c_str(), F_OK) == 0) return true;
        return false;
    };
    if (folder_marked()) {
        switch (read_marker(step, &marker)) {
        case MarkerRead::missing:
            // No file at all: the step was never dumped, said file by file below.
            if (!any_file()) break;
            issues.block("The dump of " + step_text(step) + " is incomplete (loaddata).",
                         "The run that wrote it stopped before it had written all of it.");
            return issues;
        case MarkerRead::unreadable:
            issues.block("The marker of " + step_text(step) +
                         " in the dump directory is damaged (loaddata).");
            return issues;
        case MarkerRead::ok: check_hashes = !marker.legacy; break;
        }
        // The length check cannot catch this: 200 x 50 and 100 x 100 both have 10000 cells, so
        // their files are equally long.
        if (check_hashes && (marker.nx != f.nx || marker.ny != f.ny)) {
            issues.block("The dump of " + step_text(step) + " is of a " +
                             std::to_string(marker.nx) + " x " + std::to_string(marker.ny) +
                             " grid (loaddata).",
                         "This case has a " + std::to_string(f.nx) + " x " +
                             std::to_string(f.ny) + " grid.");
            return issues;
        }
    }
    bool any_missing = false;
    for (int file = 0; file < kFiles; ++file) {
        Field& a = dump_field(f, file);
        const Read r = read_file(dump_name(file, step), a, n);
        // A file of the right length can still belong to another save of this step. Its values are
        // replaced by 1, and for files after the density the loop goes on, so that further bad
        // files are reported in the same pass.
        if (r == Read::ok && check_hashes && dump_hash(a.data(), n) != marker.hash[file]) {
            std::fill_n(a.begin(), n, 1.0);
            issues.block(numbered("fname", file, " in the dump directory does not match the marker"),
                         "of " + step_text(step) + ": the files were not written together (loaddata).");
            if (file < 3) return issues;
            continue;
        }
        if (r == Read::ok) continue;
        if (r == Read::long_file) {
            issues.block(numbered("fname", file, " in the dump directory is too long (loaddata)."),
                         "It was written for a grid larger than " + std::to_string(f.nx) + " x " +
                             std::to_string(f.ny) + ".");
            if (file < 3) return issues;
            continue;
        }
        // A replay accepts a missing or short file: read_file has left that array at 1 or it was
        // filled above, and one warning covers them all. A file that is too long or fails its hash
        // has been dealt with before this point and blocks a replay too.
        if (analysis_mode) {
            any_missing = true;
            continue;
        }
        if (r == Read::missing)
            issues.block(numbered("Cannot find fname", file, " in the dump directory (loaddata)."),
                         dump_name(file, step) + " is not there.", nearest_steps(step));
        else
            issues.block(numbered("fname", file, " in the dump directory is too short (loaddata)."));
        // Without the momenta and density there is nothing to derive the rest from.
        if (file < 3) return issues;
    }
    if (any_missing) issues.warn("Some of dump fields are missing. Cannot analyze these fields.");
    // Undoes the subtraction in save_dumps with the p0 of the present case. If a replay lacked the
    // pressure file, p becomes p0 + 1 throughout.
    for (std::size_t k = 0; k < n; ++k) f.p[k] = f.pcorr[k] + c.p0;
    std::copy_n(f.rho.begin(), n, f.rhs_rho.begin());
    return issues;
}

namespace {

// Reads the state file into `buf` whole, refusing anything larger than `limit` bytes.
bool read_state_file(int step, std::size_t limit, std::vector<char>& buf) {
    std::FILE* in = fopen_regular(state_name(step).c_str(), "rb");
    if (!in) return false;
    struct stat st {};
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    // The sign test comes before the cast, which would turn a negative size into a huge one.
    const bool fits = fstat(fileno(in), &st) == 0 && st.st_size >= 0 &&
                      static_cast<std::uint64_t>(st.st_size) <= limit;
    bool ok = false;
    if (fits) {
        buf.resize(static_cast<std::size_t>(st.st_size));
        ok = std::fread(buf.data(), 1, buf.size(), in) == buf.size();
    }
    std::fclose(in);
    return ok;
}

// Blocks in the order and sizes given; anything else refuses the whole file.
bool parse_state(const std::vector<char>& buf, SolverState state, std::vector<double>& values) {
    const std::size_t head = std::strlen(kStateHead);
    if (buf.size() < head || std::memcmp(buf.data(), kStateHead, head) != 0) return false;
    std::size_t at = head;
    for (const StateBlock& b : state) {
        // Rebuilds the line write_state would have written and compares the bytes: a block named q
        // with 3 values needs "q 3", a newline and then 24 bytes. A different name, count or order
        // therefore refuses the file.
        const std::string line = std::string(b.name) + " " + std::to_string(b.n) + "\n";
        if (buf.size() - at < line.size() || std::memcmp(buf.data() + at, line.data(), line.size()) != 0)
            return false;
        at += line.size();
        const std::size_t bytes = b.n * sizeof(double);
        // Comparing with what is left, instead of adding to at, cannot overflow, since at never
        // passes the end of the buffer.
        if (buf.size() - at < bytes) return false;
        const std::size_t first = values.size();
        values.resize(first + b.n);
        if (bytes > 0) std::memcpy(values.data() + first, buf.data() + at, bytes);
        at += bytes;
    }
    // Bytes after the last block refuse the file as well.
    return at == buf.size();
}

}  // namespace

// Returns true only when the blocks have been filled. Having no state to restore gives false
// without a warning; a state that is recorded but cannot be used gives false with one.
bool load_solver_state(int step, SolverState state, Issues& issues) {
    if (state.empty() || !folder_marked()) return false;
    Marker marker;
    if (read_marker(step, &marker) != MarkerRead::ok || !marker.has_state) return false;
    std::size_t limit = std::strlen(kStateHead), total = 0;
    for (const StateBlock& b : state) {
        // The 24 bytes cover the space, up to 20 digits of a 64-bit count and the newline, so a
        // file that fits these blocks stays within the limit.
        limit += std::strlen(b.name) + 24 + b.n * sizeof(double);
        total += b.n;
    }
    std::vector<char> buf;
    // The values are gathered here first, so a file that fails a check leaves the solver's own
    // arrays as they were.
    std::vector<double> values;
    values.reserve(total);
    bool ok = read_state_file(step, limit, buf) && parse_state(buf, state, values);
    if (ok) {
        // One pass over the joined values equals the block-by-block chain of state_hash, because
        // both start from the same value and visit the doubles in the same order.
        std::uint64_t h = kHashStart;
        h = hash_words(h, values.data(), values.size());
        ok = h == marker.state_hash;
    }
    if (!ok) {
        issues.warn("The solver state of " + step_text(step) +
                        " does not match its marker or this case (loaddata).",
                    "The run goes on from the dump alone and will not repeat the first run "
                    "exactly.");
        return false;
    }
    // Copied only after layout and hash both agree; at walks through the joined values in the
    // block order parse_state used.
    std::size_t at = 0;
    for (const StateBlock& b : state) {
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(at), b.n, b.data);
        at += b.n;
    }
    return true;
}

}  // namespace kb

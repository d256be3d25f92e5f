/*
 * Makes a new case folder from one of the example folders. new_command finds the examples through
 * examples_dir and example_names, checks the arguments and the target, and only then creates and
 * writes anything. The example's grid.txt goes through annotate_grid, which adds a note to its
 * value lines and a key below them, and the other case files are copied unchanged. Refusals go
 * through refuse, which prints the reason and hands back the exit status.
 */
#include "app/new_case.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/driver.hpp"
#include "casefiles/param_docs.hpp"
#include "casefiles/params.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace kb {

// Has no closing line break; those who print it add their own.
const char kNewUsage[] =
    "usage: kestrelbay new [TEMPLATE] DIR    kestrelbay new --list";

namespace {

constexpr const char* kDefaultTemplate = "channel";
// The reader discards at most 99 characters after a value; the note stays well inside.
constexpr std::size_t kNoteBytes = 72;
// The files a case reads; an example's README comes along as its description.
constexpr const char* kCaseFiles[] = {"bc.bmp", "ic.bmp", "bg.bmp", "bc.png", "ic.png",
                                      "bg.png", "probes.txt", "README.md"};

int refuse(const std::string& message, int status) {
    std::fprintf(stderr, "kestrelbay: %s\n", message.c_str());
    return status;
}

// Empty when the link cannot be read, which makes examples_dir skip the candidate beside the
// program.
std::string program_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// Cut at a word end so that the note, with an ellipsis, fits in `limit` bytes.
std::string fit(std::string text, std::size_t limit) {
    // Backticks go before the length is measured, so a text that fits without them is not cut.
    text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
    if (text.size() <= limit) return text;
    // The ellipsis takes three bytes, so a cut at limit - 4 or earlier stays within the limit:
    // with 72, at most 68 + 3 = 71 bytes.
    std::size_t cut = text.rfind(' ', limit - 4);
    // A blank in the first half would throw away too much, so the text is then cut inside a word.
    // The loop steps back over UTF-8 continuation bytes (10xxxxxx) so that no character is split.
    if (cut == std::string::npos || cut < limit / 2) {
        cut = limit - 4;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    }
    text.resize(cut);
    while (!text.empty() && (text.back() == ' ' || text.back() == ',' || text.back() == ';' ||
                             text.back() == ':'))
        text.pop_back();
    return text + "\xE2\x80\xA6";
}

std::string value_note(int k) {
    const ParamDoc* d = param_doc(k);
    if (!d) return {};
    std::string note = d->meaning;
    // The unit is put in front before the text is fitted, so it counts towards the limit and a cut
    // takes the end of the meaning first.
    if (d->unit[0] != '\0') note = std::string("[") + d->unit + "] " + note;
    return fit(note, kNoteBytes);
}

// annotate_grid searches for this exact text to tell whether a file already has the key. After a
// change of wording, a file with the old key would be given the new one as well.
const char kKey[] =
    "\n"
    "# Only lines 1 to 99 above are read: from here on the file is free text.\n"
    "# Each value line is a label, then the number; the note after it is ignored.\n"
    "# Lines are read by position: keep every line where it stands, change numbers only.\n"
    "# The whole table of lines, units and rules is docs/case-reference.md\n"
    "# (installed under share/doc/kestrelbay); `kestrelbay --check` prints what is read.\n";

// The callback reports a short write as false, so that write_file_atomically learns of the
// failure.
bool write_text(const fs::path& path, const std::string& text) {
    return write_file_atomically(path.string(), [&](std::FILE* out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
    });
}

}  // namespace

std::string examples_dir() {
    std::vector<std::string> candidates;
    if (const std::string here = program_dir(); !here.empty())
        candidates.push_back(here + "/../share/kestrelbay/examples");
    // A program outside an install tree is one run from its build folder: its own
    // sources' examples before whatever an earlier `make install` left under the prefix.
#ifdef KB_SOURCE_EXAMPLES
    candidates.push_back(KB_SOURCE_EXAMPLES);
#endif
#ifdef KB_INSTALLED_EXAMPLES
    candidates.push_back(KB_INSTALLED_EXAMPLES);
#endif
    // The first candidate that is a folder wins, so the order of the list decides. An empty result
    // means that none exists.
    for (const std::string& dir : candidates) {
        std::error_code ec;
        if (fs::is_directory(dir, ec)) return fs::weakly_canonical(dir, ec).string();
    }
    return {};
}

std::vector<std::string> example_names(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // Looking for grid.txt in a folder without one can leave an error in ec. increment(ec) sets it
    // anew before the loop tests it, so such a folder does not end the scan.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (fs::is_regular_file(it->path() / "grid.txt", ec))
            names.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting keeps the --list output steady.
    std::sort(names.begin(), names.end());
    return names;
}

std::string annotate_grid(const std::string& grid) {
    std::istringstream in(grid);
    std::string out, line;
    int number = 0, k = 0;
    while (number < 99 && std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // k counts value lines only, so heading lines must not advance it; it is the index under
        // which param_doc finds the note.
        if (!is_heading_line(number) && k < kParamValueCount) {
            // Label and number as written; a line already carrying a note keeps it.
            std::istringstream words(line);
            std::string label, value, extra;
            // Exactly two words make a bare value line. A third word is taken as a note already
            // there, and the line is kept.
            if (words >> label >> value && !(words >> extra)) {
                label.resize(std::max<std::size_t>(label.size(), 10), ' ');
                // Padding lines the notes up and, thanks to max, never shortens a long value. Even
                // a one-character value is followed by only 15 + 3 + 72 = 90 bytes, within the 99
                // the reader discards.
                value.resize(std::max<std::size_t>(value.size(), 16), ' ');
                line = label + " " + value + " # " + value_note(k);
            }
            // Advances for a line left as it was too, or every later note would land one value
            // off.
            ++k;
        }
        out += line + "\n";
    }
    // What followed line 99 (named values, notes) stays, after the key; a file that has
    // the key already keeps the one it has.
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (rest.find(kKey) != std::string::npos) return out + rest;
    out += kKey;
    if (!rest.empty()) out += "\n" + rest;
    return out;
}

int new_command(int argc, char** argv) {
    const std::string dir = examples_dir();
    // Answered before the examples folder is required, so the usage can be shown without one.
    if (argc == 1 && (std::string(argv[0]) == "--help" || std::string(argv[0]) == "-h")) {
        std::printf("%s\n", kNewUsage);
        return 0;
    }
    if (dir.empty()) return refuse("cannot find the examples folder (share/kestrelbay/examples)",
                                   kExitInputProblem);
    const std::vector<std::string> names = example_names(dir);
    if (argc == 1 && std::string(argv[0]) == "--list") {
        for (const std::string& n : names) std::printf("%s\n", n.c_str());
        return 0;
    }
    // Since --list and --help were handled above only as sole arguments, either of them beside
    // another word is refused here.
    for (int i = 0; i < argc; ++i)
        if (argv[i][0] == '-' || argv[i][0] == '\0')
            return refuse("new: unexpected argument '" + std::string(argv[i]) + "'\n" +
                              kNewUsage, kExitUsage);
    if (argc < 1 || argc > 2) return refuse(kNewUsage, kExitUsage);
    // A single argument is the folder, not the template: `new work` copies channel into work, and
    // `new cavity work` would ask for an example called cavity.
    const std::string name = argc == 2 ? argv[0] : kDefaultTemplate;
    const fs::path target = argv[argc - 1];
    // Only a listed name is taken, so the template can never point outside the folder.
    if (std::find(names.begin(), names.end(), name) == names.end())
        return refuse("no example named '" + name + "' (kestrelbay new --list names them)",
                      kExitUsage);

    std::error_code ec;
    // symlink_status does not follow the link, so a dangling one counts as existing and is
    // refused, while an empty folder is accepted.
    if (fs::exists(fs::symlink_status(target, ec)) &&
        !(fs::is_directory(target, ec) && fs::is_empty(target, ec)))
        return refuse(target.string() + " already exists and is not an empty folder; nothing "
                      "was written", kExitInputProblem);
    fs::create_directories(target, ec);
    if (ec) return refuse("cannot create " + target.string() + ": " + ec.message(),
                          kExitInputProblem);

    const fs::path from = fs::path(dir) / name;
    std::ifstream grid_in(from / "grid.txt", std::ios::binary);
    const std::string grid((std::istreambuf_iterator<char>(grid_in)),
                           std::istreambuf_iterator<char>());
    // The iterators read the buffer directly and leave the stream's flags alone, so what this test
    // catches is a failed open.
    if (!grid_in.good() && !grid_in.eof())
        return refuse("cannot read " + (from / "grid.txt").string(), kExitInputProblem);
    if (!write_text(target / "grid.txt", annotate_grid(grid)))
        return refuse("cannot write " + (target / "grid.txt").string(), kExitInputProblem);
    for (const char* file : kCaseFiles) {
        // An example need not have every file; those it lacks are passed over.
        if (!fs::is_regular_file(from / file, ec)) continue;
        if (copy_file_atomically((from / file).string(), (target / file).string()) != Copy::ok)
            return refuse("cannot write " + (target / file).string(), kExitInputProblem);
    }
    std::printf("New case from the %s example in %s. Run it with\n"
                "  kestrelbay -C %s --headless --case run\n"
                "or open the window with kestrelbay -C %s and type a project name.\n",
                name.c_str(), target.string().c_str(), target.string().c_str(),
                target.string().c_str());
    return 0;
}

}  // namespace kb

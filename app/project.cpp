/*
 * Turns the text typed at the prompt into a project name with options, and looks after the folder
 * that the name leads to. The name is parsed first, then checked, and the folder is entered last;
 * from then on relative paths mean the project folder. The test for an earlier run and the
 * clean-up of empty folders build their paths from the program directory instead, while the move
 * into previous/ works from inside the project. Refusals come back as false, with a text for the
 * user where the caller passed a place for it.
 */
#include "app/project.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "casefiles/params.hpp"

namespace kb {

namespace {

// lstat judges the link itself, so one that points nowhere is found too.
bool is_link(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// stat follows links, so a link to a folder passes here; links have to be ruled out with is_link
// first.
bool is_directory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void parse_project_entry(const std::string& text, RunState& run) {
    // Room for the terminator and the look-ahead past the last character.
    char buf[kEntryMax + 4] = {};
    // Text past 30 characters is dropped, and the zeroed rest of buf ends the string.
    std::memcpy(buf, text.data(), text.size() < kEntryMax ? text.size() : kEntryMax);
    char word[kEntryMax + 1] = {};
    std::string name = buf;
    run.analysis_mode = run.perturb_on_restart = run.timing_log = 0;
    // Stops at the first blank and dash followed by a or t. For "bay -a 500" that is k = 3: word
    // becomes "bay", %*s passes over "-a" and analysis_step becomes 500. In "bay -a" no blank
    // follows the letter, so analysis_step_given is 0. At k = 30 the look-ahead reaches buf[33],
    // the last element.
    for (int k = 0; k <= kEntryMax; ++k) {
        if (buf[k] != ' ' || buf[k + 1] != '-') continue;
        if (buf[k + 2] == 'a') {
            if (buf[k + 3] == ' ') {
                std::sscanf(buf, "%30s %*s %d", word, &run.analysis_step);
                run.analysis_step_given = 1;
            } else {
                std::sscanf(buf, "%30s %*s", word);
                run.analysis_step_given = 0;
            }
            run.analysis_mode = 1;
            name = word;
            break;
        }
        if (buf[k + 2] == 't') {
            std::sscanf(buf, "%30s %*s", word);
            run.timing_log = 1;
            name = word;
            break;
        }
    }
    // Searching from the end finds the last " -p"; it is cut off together with whatever follows
    // it.
    for (int k = kEntryMax - 2; k >= 0; --k) {
        if (buf[k] == ' ' && buf[k + 1] == '-' && buf[k + 2] == 'p') {
            buf[k] = '\0';
            name = buf;
            run.perturb_on_restart = 1;
            break;
        }
    }
    run.entry_text = buf;
    run.project_name = name;
}

bool project_name_allowed(const std::string& name, std::string* reason) {
    // The first test that matches supplies the message. The control character test casts to
    // unsigned char because UTF-8 bytes of accented letters are negative in a signed char and
    // would count as below 0x20.
    const char* why = nullptr;
    if (name.find_first_not_of(' ') == std::string::npos)
        why = "Type a project name.";
    else if (name.find_first_of("/\\") != std::string::npos)
        why = "A project name cannot contain / or \\.";
    else if (name == "." || name == "..")
        why = "A project name cannot be . or ..";
    else if (name[0] == '-')
        why = "A project name cannot start with -.";
    else if (std::any_of(name.begin(), name.end(),
                         [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; }))
        why = "A project name cannot contain control characters (escape, tab, line break).";
    // An allowed name leaves the caller's reason untouched, so an old text has to be cleared
    // there.
    if (why && reason) *reason = why;
    return why == nullptr;
}

bool enter_case_directory(const std::string& name, std::string* reason, bool create) {
    auto fail = [&](const std::string& what) {
        if (reason) *reason = what;
        return false;
    };
    // Any existing entry of this name passes here; the open below then insists on a real folder.
    if (create && mkdir(name.c_str(), 0777) != 0 && errno != EEXIST)
        return fail("Cannot create the project directory (" + std::string(std::strerror(errno)) + ").");
    char here[4096];
    if (!getcwd(here, sizeof here)) return fail("Cannot read the current directory.");
    // Everything the case writes lands below this folder: a link here, or for one of the
    // output folders, would send the writes somewhere else.
    const int dir = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW has already refused a link; the test here just picks the clearer message.
    if (dir < 0) {
        if (is_link(name.c_str()))
            return fail("The project directory " + name + " is a link; use a real folder.");
        return fail("Cannot enter the project directory (" + std::string(std::strerror(errno)) + ").");
    }
    // Going in through the descriptor lands in the very folder that open accepted, even if the
    // name has been replaced since.
    const int entered = fchdir(dir);
    close(dir);
    if (entered != 0)
        return fail("Cannot enter the project directory (" + std::string(std::strerror(errno)) + ").");
    // From here on the process is inside the project, so a failure must also go back. Folders made
    // so far stay.
    auto back = [&](const std::string& what) {
        if (chdir(here) != 0) std::perror("kestrelbay: returning to the program directory");
        return fail(what);
    };
    for (const char* sub : {"figs", "dump", "bkup", "vtk", "render"}) {
        // vtk and render are tested for links but not made; a missing one is accepted.
        const bool made = create && std::strcmp(sub, "vtk") != 0 && std::strcmp(sub, "render") != 0;
        // The result is ignored because an existing folder is normal; is_directory settles below
        // whether there is one.
        if (made) mkdir(sub, 0777);
        if (is_link(sub))
            return back(std::string(sub) + " in the project directory is a link; use a real folder.");
        if (made && !is_directory(sub))
            return back(std::string("Cannot create ") + sub + " in the project directory.");
    }
    return true;
}

namespace {

// What a run writes into its project folder.
constexpr const char* kRunOutputs[] = {"figs",     "dump",        "bkup",        "vtk",
                                       "render",   "CompTime.txt", "run.json",   "history.csv",
                                       "probes.csv"};

// A folder that is missing or cannot be opened counts as empty.
bool non_empty_dir(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (!d) return false;
    bool any = false;
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            any = true;
            break;
        }
    closedir(d);
    return any;
}

}  // namespace

bool fresh_start_moves_earlier_run(const std::string& project, const char* grid,
                                   bool analysis_mode) {
    if (analysis_mode || project.empty()) return false;
    Case c;
    ParamFile file;
    // Without a usable parameter file, or with nstart other than 0, no fresh start is assumed.
    if (read_parameter_file(grid, c, file).blocked() || c.nstart != 0) return false;
    struct stat st {};
    for (const char* name : kRunOutputs) {
        const std::string path = project + "/" + name;
        if (std::strcmp(name, "bkup") == 0) continue;  // inputs only: nothing to lose
        if (lstat(path.c_str(), &st) != 0) continue;
        // An empty folder is no sign of a run, since entering a project makes some. Anything else
        // that exists counts, even an empty file.
        if (S_ISDIR(st.st_mode) ? non_empty_dir(path) : true) return true;
    }
    return false;
}

bool move_earlier_run(std::string* moved_to, std::string* reason) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    if (mkdir("previous", 0777) != 0 && errno != EEXIST) {
        if (reason) *reason = std::string("Cannot create previous (") + std::strerror(errno) + ").";
        return false;
    }
    // A link would move the earlier run out of the project.
    struct stat prev {};
    if (lstat("previous", &prev) != 0 || !S_ISDIR(prev.st_mode)) {
        if (reason) *reason = "previous in the project directory is not a folder (a link?); "
                              "use a real folder.";
        return false;
    }
    std::string target = std::string("previous/") + stamp;
    // mkdir both tests and claims the name, so two runs never share a folder. When the stamp is
    // taken, the suffixes -2 to -99 are tried in turn before giving up.
    for (int n = 2; mkdir(target.c_str(), 0777) != 0; ++n) {
        if (errno != EEXIST || n > 99) {
            if (reason) *reason = "Cannot create " + target + " (" + std::strerror(errno) + ").";
            return false;
        }
        target = std::string("previous/") + stamp + "-" + std::to_string(n);
    }
    struct stat st {};
    for (const char* name : kRunOutputs) {
        if (lstat(name, &st) != 0) continue;
        // A failure leaves the entries moved so far in target; they are not brought back.
        if (std::rename(name, (target + "/" + name).c_str()) != 0) {
            if (reason) *reason = std::string("Cannot move ") + name + " into " + target + " (" +
                                  std::strerror(errno) + ").";
            return false;
        }
    }
    // The renames took these folders away, and the coming run expects them again.
    for (const char* sub : {"figs", "dump", "bkup"}) mkdir(sub, 0777);
    if (moved_to) *moved_to = target;
    return true;
}

void remove_empty_case_folders(const std::string& project) {
    // With no figure and no dump, the backup holds only the inputs of runs that never
    // started: nothing to keep.
    if (!non_empty_dir(project + "/figs") && !non_empty_dir(project + "/dump"))
        for (const char* input : {"grid.txt", "bc.bmp", "ic.bmp", "bg.bmp"})
            unlink((project + "/bkup/" + input).c_str());
    // rmdir refuses a folder that still has content, so these calls need no test of their own. The
    // project folder goes last, once its subfolders are out of it.
    for (const char* sub : {"figs", "dump", "bkup"}) rmdir((project + "/" + sub).c_str());
    rmdir(project.c_str());
}

}  // namespace kb

/*
 * Turns the command line into one action and its exit status. main wraps program_main, which first
 * uses up any leading -C folders, then looks at the first remaining argument for help, new or
 * another subcommand, and only then reads options into a ProgramOptions. Rules that involve
 * several options are checked after the whole line has been read, and the result goes to run_check
 * or run_program. Bad command lines leave through usage_error, which prints the reason and returns
 * the status to pass on.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/check.hpp"
#include "app/driver.hpp"
#include "app/new_case.hpp"
#include "app/outputs.hpp"
#include "core/parallel.hpp"
#include "core/run_state.hpp"
#include "kb_build_info.hpp"

namespace {

// Printed by print_help on stdout and by usage_error on stderr. It ends in a line break because
// neither adds one after it.
const char kUsage[] =
    "Usage: kestrelbay [-C DIR] [--headless] [--case \"TEXT\"] [--input-script FILE] [--check]\n"
    "                  [--vtk] [--png] [--figure field] [--stats-window FROM:TO]\n"
    "                  [--threads N] [--help] [--version]\n"
    "       kestrelbay [-C DIR] render PROJECT [options]    kestrelbay export-vtk PROJECT\n"
    "       kestrelbay new [TEMPLATE] DIR    kestrelbay help [SUBCOMMAND]\n";

// The option list is split here so that print_help can put the text of output_option_help between
// this part and kHelpEnd.
const char kHelp[] =
    "\n"
    "Two-dimensional flow simulator. Cases are read from the current directory, or DIR\n"
    "with -C (grid.txt, bc.bmp, optional ic.bmp and bg.bmp; each picture may be a BMP or\n"
    "a PNG, also as bc.png, ic.png, bg.png); each runs in a project directory.\n"
    "\n"
    "Options:\n"
    "  -C DIR               work in DIR as if started there (before any other argument)\n"
    "  --headless           run without a window (batch runs, tests, servers)\n"
    "  --case \"TEXT\"        start a case at once; TEXT is written as at the project\n"
    "                       prompt: NAME [-a [STEP]] [-t] [-p]\n"
    "                         -a [STEP]  replay the dumps of a finished case\n"
    "                         -t         write the step times to CompTime.txt\n"
    "                         -p         perturb the velocity of a restarted case\n"
    "  --input-script FILE  feed timed input events from FILE (needs --headless)\n"
    "  --check              print the case's parameter table (line, label, value read,\n"
    "                       meaning, value used), its cell counts and every problem found;\n"
    "                       runs nothing, writes nothing (with --case NAME -a: the case's\n"
    "                       backup); exit 0 when nothing is wrong, 2 otherwise\n";

const char kHelpEnd[] =
    "  --threads N          solver threads (default: one per usable core, fewer while\n"
    "                       other programs keep the cores busy); results do not\n"
    "                       depend on the count\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version, commit and build type and exit\n"
    "\n"
    "Without --case the project prompt asks for the case. With --headless and --case\n"
    "the program runs that one case and ends.\n"
    "\n";

// The numbers repeat the kExit constants of app/driver.hpp by hand, so a change there has to be
// made here as well.
const char kExitHelp[] =
    "Exit status:\n"
    "  0    a headless case ran to its end\n"
    "  1    the window was closed (or a headless input script ran out)\n"
    "  2    a headless case stopped on a blocking input problem (--check: problems found)\n"
    "  3    a headless case diverged (a value became nan or infinite)\n"
    "  64   bad command line\n"
    "  129, 130, 143  a headless run stopped by SIGHUP, SIGINT or SIGTERM (128 + the signal)\n"
    "       after the step it was on, with that step's dumps and every log written; a\n"
    "       second signal ends it at once\n"
    "  255  the window could not be opened\n";

const char kNewHelp[] =
    "  kestrelbay new [TEMPLATE] DIR\n"
    "                       make DIR a new program directory from an example (channel\n"
    "                       when TEMPLATE is left out): its pictures and a grid.txt with a\n"
    "                       note on every line; kestrelbay new --list names the examples\n"
    "  kestrelbay help [SUBCOMMAND]\n"
    "                       this help, or the help of render, export-vtk or new\n"
    "\n";

void print_help() {
    std::printf("%s\n\n%s%s%s", kb::kProgramTitle, kUsage, kHelp, kb::output_option_help());
    std::printf("%s%s%s%s", kHelpEnd, kb::output_subcommand_help(), kNewHelp, kExitHelp);
}

void print_version() {
    std::printf("%s\ncommit %s, %s build\n", kb::kProgramTitle, KB_COMMIT, KB_BUILD_TYPE);
}

// Returns the status so that callers can write `return usage_error(...)`. The message needs
// neither the program name nor a closing line break; both are added here.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "kestrelbay: %s\n%s", message.c_str(), kUsage);
    return kb::kExitUsage;
}

// Matches "--name VALUE" and "--name=VALUE"; *missing is set when VALUE is absent.
bool take_value(int argc, char** argv, int* i, const char* name, std::string* value,
                bool* missing) {
    // A true result means only that the option was recognised, so the caller must still look at
    // *missing. "--threads=4" yields "4" and leaves *i alone, while "--threads 4" yields "4" and
    // moves *i onto the value, so that the caller's loop steps past it.
    const char* arg = argv[*i];
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return false;
    // "--case=" counts as a value that is present but empty, so *missing stays unset.
    if (arg[n] == '=') {
        *value = arg + n + 1;
        return true;
    }
    // The name was only the beginning of a longer word: "--cases" must not pass for "--case".
    if (arg[n] != '\0') return false;
    if (*i + 1 >= argc) {
        *missing = true;
        return true;
    }
    *value = argv[++*i];
    return true;
}

// `help SUBCOMMAND`: the subcommand's own usage line, then what it does.
int subcommand_help(const std::string& name) {
    if (name == "new") {
        std::printf("%s\n\n%s", kb::kNewUsage, kNewHelp);
        return 0;
    }
    if (name == "render" || name == "export-vtk") {
        if (name == "render") {
            // run_subcommand takes a char**, which string literals cannot fill, so the words are
            // put in writable arrays. The closing nullptr keeps the form of a real argv and is not
            // in the count of 3.
            char arg0[] = "kestrelbay", arg1[] = "render", arg2[] = "--help";
            char* args[] = {arg0, arg1, arg2, nullptr};
            kb::run_subcommand(3, args);
        } else {
            std::printf("usage: kestrelbay export-vtk PROJECT\n");
        }
        std::printf("\n%s", kb::output_subcommand_help());
        return 0;
    }
    if (name == "help") {
        std::printf("usage: kestrelbay help [SUBCOMMAND]\n\n%s", kNewHelp);
        return 0;
    }
    return usage_error("no help on '" + name + "' (subcommands: render, export-vtk, new, help)");
}

}  // namespace

static int program_main(int argc, char** argv) {
    // Comes before the -C arguments are taken off, so the line is handed over as it was typed.
    kb::remember_command_line(argc, argv);
    // -C DIR (repeatable, relative to the one before) leads the command line, as in make.
    std::vector<char*> rest(argv, argv + argc);
    // Comparing two characters accepts both "-C DIR" and "-CDIR". Used arguments are erased, so
    // the next candidate is again at rest[1]: with `-C a -Cb` the program ends up in a/b.
    while (rest.size() > 1 && std::strncmp(rest[1], "-C", 2) == 0) {
        std::string dir;
        if (rest[1][2] != '\0') {
            dir = rest[1] + 2;
            rest.erase(rest.begin() + 1);
        } else if (rest.size() > 2) {
            dir = rest[2];
            rest.erase(rest.begin() + 1, rest.begin() + 3);
        } else {
            return usage_error("option -C needs a folder");
        }
        if (dir.empty()) return usage_error("option -C needs a folder");
        // This moves the whole process, so relative paths used from here on, such as the
        // --input-script file, start from DIR.
        if (chdir(dir.c_str()) != 0)
            return usage_error("cannot work in '" + dir + "': " + std::strerror(errno));
    }
    // The count is taken before the closing null is added, and the pointer after it, because
    // push_back may move the vector's storage.
    argc = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    argv = rest.data();
    if (argc > 1 && std::strcmp(argv[1], "help") == 0) {
        if (argc == 2) {
            print_help();
            return 0;
        }
        if (argc > 3) return usage_error("help takes one subcommand");
        return subcommand_help(argv[2]);
    }
    // `SUBCOMMAND -h` and `export-vtk --help` as `help SUBCOMMAND`.
    if (argc == 3 && kb::is_subcommand(argc, argv) &&
        (std::strcmp(argv[2], "-h") == 0 || std::strcmp(argv[2], "--help") == 0))
        return subcommand_help(argv[1]);
    // new_command gets only what follows the word: `new channel work` arrives as argc = 2 with
    // "channel" and "work".
    if (argc > 1 && std::strcmp(argv[1], "new") == 0) return kb::new_command(argc - 2, argv + 2);
    if (kb::is_subcommand(argc, argv)) return kb::run_subcommand(argc, argv);
    kb::ProgramOptions options;
    bool have_script = false, check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool missing = false;
        // Acts as soon as it is reached, so a bad option further left is reported instead of the
        // help, while one further right is not looked at.
        if (arg == "--help" || arg == "-h") {
            print_help();
            return 0;
        }
        if (arg == "--version") {
            print_version();
            return 0;
        }
        std::string output_error;
        // The result is 0 when the argument is not an output option, which lets the chain below
        // try it, and negative when it is one but wrong. Since i is passed by address, a value in
        // the next argument can be consumed too.
        if (const int taken = kb::parse_output_option(argc, argv, &i, &output_error)) {
            if (taken < 0) return usage_error(output_error);
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--check") {
            check = true;
        } else if (take_value(argc, argv, &i, "--case", &options.case_text, &missing)) {
            if (missing) return usage_error("option --case needs a text");
            // Kept apart from the text, because an empty text also counts as a case given.
            options.have_case = true;
        } else if (take_value(argc, argv, &i, "--input-script", &options.input_script,
                              &missing)) {
            if (missing || options.input_script.empty())
                return usage_error("option --input-script needs a file");
            have_script = true;
        } else if (std::string n; take_value(argc, argv, &i, "--threads", &n, &missing)) {
            char* end = nullptr;
            // end must have moved and must stand at the end of the text: "8" passes, while "8x"
            // and an empty value are refused. A number too large for long is clamped by strtol and
            // then fails the upper limit.
            const long t = missing ? 0 : std::strtol(n.c_str(), &end, 10);
            if (missing || end == n.c_str() || *end != '\0' || t < 1 || t > 1024)
                return usage_error("option --threads needs a count from 1 to 1024");
            kb::set_threads(static_cast<int>(t));
        } else {
            return usage_error("unknown option '" + arg + "'");
        }
    }
    // Stands before the --check branch, so the limit holds there too. size() counts bytes, so an
    // accented letter in UTF-8 takes more than one of the 30.
    if (options.have_case && options.case_text.size() > 30)
        return usage_error("the --case text is longer than 30 characters");
    // Leaves before the two --headless rules, which therefore do not apply to --check.
    if (check) return kb::run_check(options);
    if (have_script && !options.headless)
        return usage_error("--input-script works only with --headless");
    // Without a window nobody can answer the project prompt, so the case has to come from one of
    // these two.
    if (options.headless && !options.have_case && !have_script)
        return usage_error("--headless needs --case, or --input-script to type at the prompt");
    return kb::run_program(options);
}

int main(int argc, char** argv) {
    // Sizes are checked before a case allocates, but the machine may still have less.
    try {
        return program_main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kestrelbay: not enough memory to set up the case (an allocation "
                             "failed); lower nx, ny, np or the number of probe points\n");
        // Running out of memory shares status 2 with blocking input problems, as smaller sizes in
        // the input are the remedy. Other exceptions are not caught here.
        return kb::kExitInputProblem;
    }
}

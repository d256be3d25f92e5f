#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/check.hpp"
#include "app/driver.hpp"
#include "app/outputs.hpp"
#include "core/parallel.hpp"
#include "core/run_state.hpp"

namespace {

const char kUsage[] =
    "Usage: kestrelbay [--headless] [--case \"TEXT\"] [--input-script FILE] [--check] [--vtk]\n"
    "                  [--png] [--figure field] [--stats-window FROM:TO] [--threads N]\n"
    "                  [--help] [--version]\n"
    "       kestrelbay render PROJECT [options]    kestrelbay export-vtk PROJECT\n";

const char kHelp[] =
    "\n"
    "Two-dimensional flow simulator. Cases are read from the current directory\n"
    "(grid.txt, bc.bmp, optional ic.bmp and bg.bmp); each runs in a project directory.\n"
    "\n"
    "Options:\n"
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
    "  --threads N          solver threads (default: one per core); results do not\n"
    "                       depend on the count\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Without --case the project prompt asks for the case. With --headless and --case\n"
    "the program runs that one case and ends.\n"
    "\n";

const char kExitHelp[] =
    "Exit status:\n"
    "  0    a headless case ran to its end\n"
    "  1    the window was closed (or a headless input script ran out)\n"
    "  2    a headless case stopped on a blocking input problem (--check: problems found)\n"
    "  3    a headless case diverged (a value became nan or infinite)\n"
    "  64   bad command line\n"
    "  255  the window could not be opened\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "kestrelbay: %s\n%s", message.c_str(), kUsage);
    return kb::kExitUsage;
}

// Matches "--name VALUE" and "--name=VALUE"; *missing is set when VALUE is absent.
bool take_value(int argc, char** argv, int* i, const char* name, std::string* value,
                bool* missing) {
    const char* arg = argv[*i];
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return false;
    if (arg[n] == '=') {
        *value = arg + n + 1;
        return true;
    }
    if (arg[n] != '\0') return false;
    if (*i + 1 >= argc) {
        *missing = true;
        return true;
    }
    *value = argv[++*i];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    kb::remember_command_line(argc, argv);
    if (kb::is_subcommand(argc, argv)) return kb::run_subcommand(argc, argv);
    kb::ProgramOptions options;
    bool have_script = false, check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool missing = false;
        if (arg == "--help") {
            std::printf("%s\n\n%s%s%s", kb::kProgramTitle, kUsage, kHelp, kb::output_option_help());
            std::printf("%s%s%s", kHelpEnd, kb::output_subcommand_help(), kExitHelp);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s\n", kb::kProgramTitle);
            return 0;
        }
        std::string output_error;
        if (const int taken = kb::parse_output_option(argc, argv, &i, &output_error)) {
            if (taken < 0) return usage_error(output_error);
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--check") {
            check = true;
        } else if (take_value(argc, argv, &i, "--case", &options.case_text, &missing)) {
            if (missing) return usage_error("option --case needs a text");
            options.have_case = true;
        } else if (take_value(argc, argv, &i, "--input-script", &options.input_script,
                              &missing)) {
            if (missing || options.input_script.empty())
                return usage_error("option --input-script needs a file");
            have_script = true;
        } else if (std::string n; take_value(argc, argv, &i, "--threads", &n, &missing)) {
            char* end = nullptr;
            const long t = missing ? 0 : std::strtol(n.c_str(), &end, 10);
            if (missing || end == n.c_str() || *end != '\0' || t < 1 || t > 1024)
                return usage_error("option --threads needs a count from 1 to 1024");
            kb::set_threads(static_cast<int>(t));
        } else {
            return usage_error("unknown option '" + arg + "'");
        }
    }
    if (options.have_case && options.case_text.size() > 30)
        return usage_error("the --case text is longer than 30 characters");
    if (check) return kb::run_check(options);
    if (have_script && !options.headless)
        return usage_error("--input-script works only with --headless");
    if (options.headless && !options.have_case && !have_script)
        return usage_error("--headless needs --case, or --input-script to type at the prompt");
    return kb::run_program(options);
}

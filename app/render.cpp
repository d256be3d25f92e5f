/*
 * Replays the dumps of a finished case without a window, either as picture files with an optional
 * video or as VTK files. Both commands open the case through open_finished_case, which also
 * changes into the project folder, so relative output paths after it land there. They then call
 * load_step for one step at a time, and each call overwrites the same fields. A step that the
 * reader refuses is skipped and remembered; the rest is still written, but the exit status then
 * reports a problem.
 */
#include "app/render.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "app/issue_screens.hpp"
#include "app/loading.hpp"
#include "app/outputs.hpp"
#include "app/project.hpp"
#include "core/run_state.hpp"
#include "casefiles/checks.hpp"
#include "casefiles/dumps.hpp"
#include "casefiles/images.hpp"
#include "casefiles/params.hpp"
#include "casefiles/run_description.hpp"
#include "casefiles/vtk.hpp"
#include "platform/kit.hpp"
#include "platform/png.hpp"
#include "solver/init.hpp"
#include "solver/scalar.hpp"
#include "view/case_defaults.hpp"
#include "view/display.hpp"
#include "view/quantities.hpp"
#include "view/view_state.hpp"

namespace kb {

namespace {

namespace fs = std::filesystem;

void say(const std::string& text) { std::fprintf(stderr, "kestrelbay: %s\n", text.c_str()); }

// Returns the status so that a caller can print and leave in one statement.
int refuse(const std::string& text) {
    say(text);
    return kExitUsage;
}

// A finished case opened for replay: the case directory entered, the parameters and images
// read from its bkup copies (as analysis mode does), the fields allocated.
struct FinishedCase {
    Case c;
    Fields f;
    RunState run;
    ViewState view;
    std::vector<int> steps;  // dumped steps, ascending
    // Kept apart because obj_code is changed as the object moves; each step starts again from this
    // copy.
    Field painted_obj;       // object cells where they were painted
    int skipped = 0;         // steps the dump reader refused
    std::set<int> refused;   // which (each is read twice: for the range, then drawn)
};

// Steps a replay can read, ascending; steps cut short while being written are named.
std::vector<int> dump_steps() {
    // Lists the dumps of the current directory's case, so the project has to be entered before.
    // Incomplete steps are named here but do not count as skipped, and so do not change the exit
    // status.
    DumpSteps dumps = list_dump_steps();
    for (int s : dumps.incomplete)
        std::fprintf(stderr, "kestrelbay: skipping step %d: its dump is incomplete\n", s);
    // A member is not moved out by a plain return, so std::move saves copying the list.
    return std::move(dumps.readable);
}

// Returns 0, or the exit status of a refusal (message printed).
int open_finished_case(std::string project, FinishedCase& fc) {
    // "proj/" (as shells complete it) would resolve a link before it could be refused.
    while (project.size() > 1 && project.back() == '/') project.pop_back();
    if (project.empty()) return refuse("no project given");
    struct stat st {};
    // stat lets a link to a folder through; enter_case_directory refuses it next, with a message
    // that says why.
    if (stat(project.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return refuse("no case folder '" + project + "' here (run in the program directory)");
    // render/ and vtk/ are written here: the same refusal of links as a run's.
    std::string why;
    if (!enter_case_directory(project, &why, false)) {
        say(why);
        return kExitInputProblem;
    }
    // Looked up before drawing is started, so a project without dumps is refused early.
    fc.steps = dump_steps();
    if (fc.steps.empty()) return refuse("no dumps in " + project + "/dump");

    kit_use_headless(true);
    // The size of the case's window is not known until its parameters are read, so the start-up
    // size serves until then.
    set_screen_mode(kStartupWidth, kStartupHeight, 16, 60);
    if (kit_init() == -1) return refuse(std::string("cannot start drawing: ") + kit_error());

    RunState& run = fc.run;
    run.headless = true;
    // Must be set before load_parameters, which receives run and is to read the copies of the
    // finished run.
    run.analysis_mode = 1;
    run.project_name = project;
    Case& c = fc.c;
    if (!load_parameters(c, run)) return kExitInputProblem;
    const Issues checked = check_case(c, true);
    reset_view_for_case(c, fc.view, true);
    if (!show_issues(run, checked)) return kExitInputProblem;

    run.bg_colour = make_colour(12, 12, 24);
    // From here the screen has the size of the case's own window, which is also the size of the
    // saved frames.
    const CaseWindow w = case_window(c.nx, c.ny, c.scale);
    run.field_x0 = w.field_x0;
    run.win_w = w.win_w;
    run.win_h = w.win_h;
    set_screen_mode(run.win_w, run.win_h, 16, 60);

    if (!allocate_fields(fc.f, c.nx, c.ny, c.np, 1) || !size_view_planes(fc.view, c.nx, c.ny))
        return refuse("not enough memory for the fields of this case");
    // These planes live until the function returns. What the replay needs from them goes into the
    // fields and the view first.
    ImagePlanes img;
    if (!show_issues(run, probe_condition_images(c, true, img))) return kExitInputProblem;
    if (!allocate_image_planes(img, c.nx, c.ny)) return refuse("not enough memory for the images");
    if (!load_condition_images(c, run, fc.view, img)) return kExitInputProblem;
    // The images are brought to the size of the grid before classify_cells reads them cell by
    // cell.
    resample_images(img, c.nx, c.ny);
    classify_cells(c, fc.f, img);
    // Copied before any step is loaded, while the object is still where it was painted.
    fc.painted_obj = fc.f.obj_code;
    set_font_size(12);
    set_font_thickness(4);
    set_font_style(0);
    return 0;
}

// The dump of one step into the fields, with the object moved to where it was then. False
// (the reader's message said) when the reader refuses the step: nothing of it may be drawn.
bool load_step(FinishedCase& fc, int step) {
    Case& c = fc.c;
    Fields& f = fc.f;
    fc.run.step = step;
    // Time follows from the step number: step 2000 with dt = 0.001 is time 2.
    fc.run.sim_time = step * c.dt;
    // Read as a restart reads: a file missing or cut short refuses the step instead of
    // leaving made-up values in the frame.
    const Issues found = load_dumps(c, f, step, false);
    if (found.blocked()) {
        // insert reports false for a step that is already in the set, so a second reading of it
        // stays silent.
        if (!fc.refused.insert(step).second) return false;  // said already
        for (const Issue& i : found.list) {
            std::string text = "skipping step " + std::to_string(step) + ": " + i.line1;
            // Joins the non-empty lines of an issue into one. Trailing line breaks go, because say
            // adds its own.
            for (const std::string* l : {&i.line2, &i.line3})
                if (!l->empty()) text += " " + *l;
            while (!text.empty() && text.back() == '\n') text.pop_back();
            say(text);
        }
        // Taken from the set, so a step read twice counts once.
        fc.skipped = static_cast<int>(fc.refused.size());
        return false;
    }
    // Issues that do not block are shown, and the step is still used.
    show_issues(fc.run, found);
    // Evaluated from the fields just read, so that the term belongs to this step and not to the
    // one loaded before.
    if (c.mode == 1) scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, ScalarKind::Reacting);
    // Going back to the painted cells and a zero shift makes the result independent of the step
    // loaded before. Steps can therefore be read in any order and more than once.
    if (c.uobj != 0.0 || c.vobj != 0.0) {
        f.obj_code = fc.painted_obj;
        f.objshift_x = f.objshift_y = 0;
        shift_objects_to_step(c, f, step);
    }
    return true;
}

// Takes the whole text or nothing: "12x" is refused and out keeps its value. The bounds fit a
// 32-bit int, and they also catch the limit values that strtol returns on overflow.
bool parse_int(const std::string& s, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || v < -2000000000L || v > 2000000000L) return false;
    *out = static_cast<int>(v);
    return true;
}

// isfinite refuses "nan", "inf" and overflowing input such as "1e999". Unlike parse_int, this
// writes out even when it returns false.
bool parse_double(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    *out = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(*out);
}

// "A:B" with either side optional for integers; both sides required for doubles.
template <class T, class P>
bool parse_pair(const std::string& s, T* a, T* b, P parse, bool optional_sides) {
    // Splits at the first colon. With optional sides an empty one leaves the caller's value alone:
    // "500:" sets a to 500 and keeps b. "1:2:3" fails because "2:3" is no number, and a text
    // without a colon is refused.
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos) return false;
    const std::string left = s.substr(0, colon), right = s.substr(colon + 1);
    if (!(optional_sides && left.empty()) && !parse(left, a)) return false;
    if (!(optional_sides && right.empty()) && !parse(right, b)) return false;
    return true;
}

// The executable named name on PATH, or empty.
std::string find_on_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets an empty last entry count: for "/usr/bin:" the second round starts at 9, the
    // length, and finds an empty name. As in a shell, that stands for the current directory. The
    // round after it starts at 10 and ends the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Runs a program with an argument vector (no shell); returns its exit status or -1.
int run_program_argv(const std::vector<std::string>& args) {
    // The pointers refer to the strings in args, which outlive the call to execv. args must hold
    // at least the program, given as a path, since execv does not search PATH.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Buffered output would otherwise be copied into the child and could appear twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit leaves without running the parent's exit handlers or
        // flushing its buffers, and 127 is the status shells use for a command that was not found.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char kRenderUsage[] =
    "usage: kestrelbay render PROJECT [--quantity N] [--cmap N] [--range MIN:MAX] "
    "[--steps A:B] [--png] [--video FILE.mp4]";

}  // namespace

// Reads the options, opens the case, settles one value range for all frames, writes the frames
// and, if asked, has ffmpeg join them.
int render_command(int argc, char** argv) {
    std::string project, video;
    // The value -1 keeps the quantity or colour map of the case, and the step limits start wide
    // open.
    int quantity = -1, cmap = -1, first = 0, last = 2000000000;
    double lo = 0, hi = 0;
    bool have_range = false, png = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i on, so that the loop does not read it
        // again as an argument.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--png") {
            png = true;
        } else if (arg == "--quantity") {
            // The qualified name is needed because the local variable hides the function
            // kb::quantity.
            if (!value(&v) || !parse_int(v, &quantity) || !kb::quantity(quantity))
                return refuse("--quantity takes a quantity number 1 to " +
                              std::to_string(kQuantityCount));
        } else if (arg == "--cmap") {
            if (!value(&v) || !parse_int(v, &cmap) || cmap < 0 || cmap > 7)
                return refuse("--cmap takes a colour map number 0 to 7");
        } else if (arg == "--range") {
            // Written as !(lo < hi), so equal ends are refused too.
            if (!value(&v) || !parse_pair(v, &lo, &hi, parse_double, false) || !(lo < hi))
                return refuse("--range takes MIN:MAX with MIN < MAX");
            have_range = true;
        } else if (arg == "--steps") {
            if (!value(&v) || !parse_pair(v, &first, &last, parse_int, true) || first > last)
                return refuse("--steps takes A:B (either may be left out) with A <= B");
        } else if (arg == "--video") {
            if (!value(&v) || v.empty()) return refuse("--video needs a file name");
            video = v;
        } else if (arg == "--help") {
            std::printf("%s\n", kRenderUsage);
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && project.empty()) {
            project = arg;
        } else {
            return refuse("render: unexpected argument '" + arg + "'\n" + kRenderUsage);
        }
    }
    if (project.empty()) return refuse(kRenderUsage);
    // The video name is taken relative to where the command was typed.
    if (!video.empty()) video = fs::absolute(video).string();

    FinishedCase fc;
    if (const int status = open_finished_case(project, fc)) return status;
    Case& c = fc.c;
    if (quantity > 0) c.dispvar = quantity;
    // Colour map 0 is a valid choice, so the test is >= 0, unlike the one for the quantity.
    if (cmap >= 0) c.cmap = cmap;
    // Particles belong to a live run; replayed frames show the field itself.
    c.particle = 0;
    fc.view.replayed_frames = true;
    std::vector<int> steps;
    for (int s : fc.steps)
        if (s >= first && s <= last) steps.push_back(s);
    if (steps.empty()) return refuse("no dumps within the steps asked for");

    // Without --range the steps are gone through twice, first for the extremes and then for the
    // pictures.
    if (!have_range) {
        // The automatic range: the extremes over every frame, found with the drawing code.
        fc.view.fixed_range_var = 1000;
        // Starting from the wrong ends lets the first finite value replace both. Steps spanning
        // 0.2 to 0.9 and 0.1 to 0.7 give 0.1 to 0.9.
        lo = INFINITY;
        hi = -INFINITY;
        for (int s : steps) {
            if (!load_step(fc, s)) continue;
            // Drawn for the sake of range_min and range_max, which are read right after; this
            // picture is not saved.
            draw_display(c, fc.f, fc.view, fc.run);
            if (std::isfinite(fc.view.range_min)) lo = std::min(lo, fc.view.range_min);
            if (std::isfinite(fc.view.range_max)) hi = std::max(hi, fc.view.range_max);
        }
        // Still crossed when no step gave a finite value; the range then becomes 0 to 0.
        if (!(lo <= hi)) lo = hi = 0;
    }
    // One range for the whole series keeps a colour at the same value from frame to frame.
    c.vmin = lo;
    c.vmax = hi;
    fc.view.fixed_range_var = c.dispvar;

    std::error_code ec;
    // An existing folder is no error here. The path is relative to the project folder.
    fs::create_directories("render", ec);
    if (ec) return refuse("cannot create " + project + "/render: " + ec.message());
    // Frames of an earlier render would join the video.
    for (fs::directory_iterator it("render", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // rfind with position 0 tests the beginning of the name. Frames of both picture formats
        // go, and other files in the folder stay.
        if (name.rfind("frame-", 0) == 0) fs::remove(it->path(), ec);
    }
    const char* ext = png ? ".png" : ".bmp";
    int written = 0;
    for (int s : steps) {
        if (!load_step(fc, s)) continue;
        draw_display(c, fc.f, fc.view, fc.run);
        char name[64];
        // The zero padding makes the order of names the order of steps: 000000500 sorts before
        // 000001000, whereas 1000 would sort before 500. The video relies on this.
        std::snprintf(name, sizeof name, "render/frame-%09d%s", s, ext);
        const int rc = png ? save_screen_rect_png(0, 0, fc.run.win_w, fc.run.win_h, name)
                           : save_screen_rect_bmp(0, 0, fc.run.win_w, fc.run.win_h, name);
        // One frame that cannot be written ends the command; frames already written stay.
        if (rc != 0) {
            say(std::string("cannot write ") + project + "/" + name + ": " + std::strerror(errno));
            kit_end();
            return kExitInputProblem;
        }
        ++written;
    }
    if (written > 0)
        std::fprintf(stderr, "kestrelbay: %d frames of \"%s\" in %s/render, range %.6e to %.6e\n",
                     written, fc.view.quantity_label.c_str(), project.c_str(), lo, hi);
    else
        std::fprintf(stderr, "kestrelbay: no frame written to %s/render: no step could be drawn\n",
                     project.c_str());
    kit_end();
    if (fc.skipped)
        say(std::to_string(fc.skipped) + " refused steps were skipped (see above)");
    // Without any frame there is nothing to make a video from, so this comes before ffmpeg is
    // looked for.
    if (written == 0) return kExitInputProblem;

    // Skipped steps give the problem status even though frames were written, so a script can tell
    // that the series has gaps.
    if (video.empty()) return fc.skipped ? kExitInputProblem : kExitCaseDone;
    const std::string ffmpeg = find_on_path("ffmpeg");
    if (ffmpeg.empty()) {
        say("ffmpeg is not installed (not found on PATH), so no video was made; the frames are "
            "in " + project + "/render");
        return kExitInputProblem;
    }
    // No shell expands the pattern; ffmpeg does so itself. Ten frames a second turn 50 steps into
    // 5 seconds. yuv420p halves the colour planes, which calls for even sizes, so pad rounds up: a
    // width of 641 becomes 642.
    const int rc = run_program_argv({ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
                                     "-framerate", "10", "-pattern_type", "glob", "-i",
                                     std::string("render/frame-*") + ext, "-vf",
                                     "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p",
                                     video});
    if (rc != 0) {
        say("ffmpeg failed (status " + std::to_string(rc) + ") making " + video);
        return kExitInputProblem;
    }
    std::fprintf(stderr, "kestrelbay: video %s\n", video.c_str());
    return fc.skipped ? kExitInputProblem : kExitCaseDone;
}

int export_vtk_command(int argc, char** argv) {
    // The count is tested first, so argv[0] is not touched when there is no argument.
    if (argc != 1 || argv[0][0] == '-')
        return refuse("usage: kestrelbay export-vtk PROJECT");
    const std::string project = argv[0];
    FinishedCase fc;
    if (const int status = open_finished_case(project, fc)) return status;
    const Case& c = fc.c;
    std::error_code ec;
    fs::create_directories("vtk", ec);
    if (ec) return refuse("cannot create " + project + "/vtk: " + ec.message());
    VtkScratch scratch;
    std::vector<PvdEntry> entries;
    RunInfo info;
    for (int s : fc.steps) {
        if (!load_step(fc, s)) continue;
        const Fields& f = fc.f;
        // pcorr holds the pressure file as read, p - p0.
        const DumpArrays d{f.rhou.data(), f.rhov.data(), f.rho.data(), f.rhoz.data(),
                           f.T.data(),    f.pcorr.data(), f.rhox.data()};
        char name[48];
        std::snprintf(name, sizeof name, "fields-%09d.vti", s);
        std::string err;
        // A failed write ends the command before the index is written.
        if (!write_vti(std::string("vtk/") + name, c, d, f.bc_code.data(), f.obj_code.data(),
                       scratch, &err)) {
            say(err);
            kit_end();
            return kExitInputProblem;
        }
        // The name goes in without its folder, because fields.pvd lies beside the files it lists.
        entries.push_back({name, s * c.dt});
        info.dumps.push_back({s, s * c.dt});
    }
    kit_end();
    std::string err;
    // Written after the loop, so the index names just the steps whose files were completed.
    if (!write_file_atomically("vtk/fields.pvd", pvd_text(entries), &err)) {
        say(err);
        return kExitInputProblem;
    }
    // Cases run before run.json existed get one, so the Python reader works on them too.
    if (!fs::exists("run.json")) {
        info.version = KB_VERSION;
        info.command_line = output_options().command_line;
        info.case_name = project;
        if (!write_file_atomically("run.json", run_description_json(c, info), &err)) say(err);
    }
    std::fprintf(stderr, "kestrelbay: %zu steps of \"%s\" in %s/vtk\n", entries.size(),
                 project.c_str(), project.c_str());
    // This also covers the case in which every step was refused and the index is empty.
    if (fc.skipped) {
        say(std::to_string(fc.skipped) + " refused steps were skipped (see above)");
        return kExitInputProblem;
    }
    return kExitCaseDone;
}

}  // namespace kb

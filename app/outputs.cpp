/*
 * Writes what a running case leaves beside its dumps and figures (run.json, the history and probe
 * logs, ParaView files, surface pressure tables) and reads the command-line options that steer
 * them. The options must be parsed before begin_case_outputs, which sizes buffers and creates
 * folders from them. After it come step_outputs for the steps, finish_case_outputs and
 * end_case_outputs, all sharing the one CaseOutputs that current() owns; between cases it is null
 * and the later hooks do nothing. File names are relative, so the working directory has to stay
 * the case directory from begin to end.
 */
#include "app/outputs.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/render.hpp"
#include "casefiles/coefficients.hpp"
#include "casefiles/params.hpp"
#include "casefiles/probes.hpp"
#include "casefiles/run_description.hpp"
#include "casefiles/vtk.hpp"
#include "platform/files.hpp"
#include "solver/buoyancy.hpp"
#include "platform/kit.hpp"
#include "platform/png.hpp"
#include "view/panel.hpp"
#include "core/parallel.hpp"
#include "kb_build_info.hpp"

namespace kb {

namespace {

namespace fs = std::filesystem;

// Everything a running case writes beside the dumps and figures. Buffers are sized when the
// case starts, so the per-step work only formats into them.
struct CaseOutputs {
    Case c;  // kept for the last run.json of a program that ends through exit()
    RunInfo info;
    // Whole series are kept because the .pvd index is written anew, in full, after each added
    // file.
    std::vector<PvdEntry> vtk_entries, particle_entries;
    VtkScratch vtk;
    // Sized only when --vtk is on, so write_vtk_step may be called only then.
    std::vector<double> p_rel;
    // One entry per probe point, in the order of the header columns of probes.csv.
    std::vector<Stencil> stencils;
    std::vector<unsigned char> obstacle;
    bool has_obstacle = false;
    Reference ref;
    // Empty when the case has no body, which also turns the cp files off.
    std::vector<SurfaceFace> faces;
    // Force coefficients every `stride` steps from the start step, for the end-of-run
    // statistics; reserved at the start.
    std::vector<double> cd, cl, cm;
    int stride = 1;
    double q = 1;  // dynamic pressure of the reference state
    CsvLog history, probes;
    // The first two flags keep a repeated failure from printing its message at each output step,
    // though writing is tried again; cp_failed stops the cp files for the rest of the case.
    // finished tells end_case_outputs that run.json already holds the final status.
    bool vtk_failed = false, json_failed = false, cp_failed = false, finished = false;
    std::chrono::steady_clock::time_point loop_start;
};

// The case's set-up began here (reading grid.txt, the images, the start fields).
std::chrono::steady_clock::time_point& setup_start() {
    // Without a call to mark_case_setup_start the clock starts at the first use of this function.
    static std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
    return t;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Null when no case is open. The holder is a function-local static so that begin_case_outputs can
// control when it is constructed relative to the exit handler.
std::unique_ptr<CaseOutputs>& current() {
    static std::unique_ptr<CaseOutputs> s;
    return s;
}
// Dereferences without a check: a caller has to know that a case is open, which is why the hooks
// test current() first.
CaseOutputs& state() { return *current(); }

// Steps of the files "<prefix>NNNNNNNNN<suffix>" in dir, ascending.
std::vector<int> numbered_files(const fs::path& dir, const std::string& prefix,
                                const std::string& suffix) {
    std::vector<int> steps;
    std::error_code ec;
    // The error_code forms do not throw, so a folder that is missing or can't be read gives an
    // empty list, and an error midway ends the scan with the names found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The exact length is tested first, so the substr and compare calls below stay inside the
        // name. For "fields-" and ".vti" it is 7 + 9 + 4 = 20 characters.
        if (name.size() != prefix.size() + 9 + suffix.size()) continue;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        const std::string digits = name.substr(prefix.size(), 9);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        // Nine digits give at most 999999999, which fits an int; leading zeros are read as
        // decimal, so "000001200" is 1200.
        steps.push_back(std::atoi(digits.c_str()));
    }
    // Directory order is unspecified, while the dump list and the .pvd series are built in the
    // order returned here.
    std::sort(steps.begin(), steps.end());
    return steps;
}

std::string vti_name(int step) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "fields-%09d.vti", step);
    return buf;
}

void say(const std::string& text) { std::fprintf(stderr, "kestrelbay: %s\n", text.c_str()); }

void write_run_json(const Case& c) {
    CaseOutputs& s = state();
    std::string err;
    // Each call replaces the whole file, so run.json describes the state at the latest call. A
    // failure is reported once per case and does not stop the run.
    if (write_file_atomically("run.json", run_description_json(c, s.info), &err)) return;
    if (!s.json_failed) say(err);
    s.json_failed = true;
}

void write_vtk_step(const Case& c, const Fields& f, int step) {
    CaseOutputs& s = state();
    const std::size_t n = f.size();
    // The file gets pressure relative to c.p0, worked out into the preallocated buffer because the
    // fields are read-only here.
    for (std::size_t k = 0; k < n; ++k) s.p_rel[k] = f.p[k] - c.p0;
    const DumpArrays d{f.rhou.data(), f.rhov.data(), f.rho.data(), f.rhoz.data(),
                       f.T.data(),    s.p_rel.data(), f.rhox.data()};
    std::string err;
    const std::string name = vti_name(step);
    // On failure the step is left out of the series, so fields.pvd doesn't list a file that was
    // not written. The flag is shared with the particle files: one message covers both.
    if (!write_vti("vtk/" + name, c, d, f.bc_code.data(), f.obj_code.data(), s.vtk, &err)) {
        if (!s.vtk_failed) say(err);
        s.vtk_failed = true;
        return;
    }
    // The index refers to the file by its bare name because fields.pvd lies in the same vtk
    // folder.
    s.vtk_entries.push_back({name, step * c.dt});
    if (!write_file_atomically("vtk/fields.pvd", pvd_text(s.vtk_entries), &err)) say(err);
}

void write_cp_step(const Case& c, const Fields& f, int step) {
    CaseOutputs& s = state();
    if (s.faces.empty() || s.cp_failed) return;
    char name[48];
    std::snprintf(name, sizeof name, "cp/cp-%09d.csv", step);
    const bool ok = write_file_atomically(name, [&](std::FILE* out) {
        std::fputs("angle [deg],x [m],y [m],normal_x [1],normal_y [1],p_minus_p0 [Pa],Cp [1]\n", out);
        for (const SurfaceFace& face : s.faces) {
            // The pressure is that of the fluid cell belonging to the face, relative to c.p0;
            // dividing by the dynamic pressure s.q gives Cp. With p - p0 = 3 Pa and q = 6 Pa the
            // row ends in 0.5.
            const double p = f.p[face.fluid] - c.p0;
            std::fprintf(out, "%.6f,%.10e,%.10e,%g,%g,%.10e,%.10e\n", face.angle_deg, face.x,
                         face.y, face.nx, face.ny, p, p / s.q);
        }
        // Buffered write errors such as a full disk show up in the stream state, not in the
        // unchecked fprintf calls, so the result is taken from there.
        return !std::ferror(out);
    });
    if (!ok) {
        say(std::string("cannot write ") + name + ": " + std::strerror(errno));
        s.cp_failed = true;
    }
}

void write_particles_step(const Case& c, const Fields& f, int step) {
    CaseOutputs& s = state();
    // A step without particles writes no file and gets no entry, so the particle series can have
    // gaps that the field series does not.
    if (c.particle == 0 || f.part_x.empty()) return;
    char name[48];
    std::snprintf(name, sizeof name, "particles-%09d.vtp", step);
    std::string err;
    if (!write_particles_vtp(std::string("vtk/") + name, f.part_x.data(), f.part_y.data(),
                             f.part_x.size(), &err)) {
        if (!s.vtk_failed) say(err);
        s.vtk_failed = true;
        return;
    }
    s.particle_entries.push_back({name, step * c.dt});
    if (!write_file_atomically("vtk/particles.pvd", pvd_text(s.particle_entries), &err)) say(err);
}

// Adds one row to history.csv, one to probes.csv when that log is open, and at every stride-th
// step one sample to the coefficient series. It relies on obstacle, ref, q and stride having been
// set by begin_case_outputs.
void record_step(const Case& c, const Fields& f, const RunState& run) {
    CaseOutputs& s = state();
    const double t = run.step * c.dt;
    const Integrals in = domain_integrals(c, f, s.obstacle, s.ref.x, s.ref.y);
    // Cells start as empty strings and are filled only where the quantity exists, so a missing
    // value is an empty cell in the log and can't be mistaken for a zero.
    char residual[32] = "", sweeps[16] = "", fx[32] = "", fy[32] = "", wx[32] = "", wy[32] = "",
         mz[32] = "", coef[96] = "";
    s.info.unconverged += run.pressure.misses;
    // The start state has had no pressure solve yet.
    if (c.lowspeed() && run.step != c.nstart) {
        std::snprintf(residual, sizeof residual, "%.6e", run.pressure.residual);
        std::snprintf(sweeps, sizeof sweeps, "%d", run.pressure.sweeps);
    }
    if (in.has_solid) {
        std::snprintf(fx, sizeof fx, "%.10e", in.force_x);
        std::snprintf(fy, sizeof fy, "%.10e", in.force_y);
        std::snprintf(mz, sizeof mz, "%.10e", in.moment);
        // Drag is the force along the reference direction (ex, ey), lift the force along that
        // direction turned 90 degrees counter-clockwise. For (1, 0) they are force_x and force_y
        // over scale; for (0, 1) they are force_y and -force_x. The moment is divided by one more
        // length to become dimensionless.
        const double scale = s.q * s.ref.length;
        const double drag = (in.force_x * s.ref.ex + in.force_y * s.ref.ey) / scale;
        const double lift = (in.force_y * s.ref.ex - in.force_x * s.ref.ey) / scale;
        const double moment = in.moment / (scale * s.ref.length);
        std::snprintf(coef, sizeof coef, "%.10e,%.10e,%.10e", drag, lift, moment);
        const long long since = static_cast<long long>(run.step) - c.nstart;
        // With nstart 0 and stride 3, steps 0, 3, 6 are sampled. The capacity test keeps push_back
        // from ever reallocating, and it drops samples altogether when nothing was reserved
        // because the case has no body. The three series grow together and keep equal length.
        if (since >= 0 && since % s.stride == 0 && s.cd.size() < s.cd.capacity()) {
            s.cd.push_back(drag);
            s.cl.push_back(lift);
            s.cm.push_back(moment);
        }
    } else {
        // Two commas stand for three empty coefficient cells, so the columns after them keep their
        // places.
        std::snprintf(coef, sizeof coef, ",,");
    }
    if (in.has_wall) {
        std::snprintf(wx, sizeof wx, "%.10e", in.wall_force_x);
        std::snprintf(wy, sizeof wy, "%.10e", in.wall_force_y);
    }
    // Heat columns only where the scalar is a temperature with fixed-temperature walls.
    char heat[128] = ",,,";
    const WallHeat wh = wall_heat(c, f);
    if (wh.any && wh.two_walls)
        std::snprintf(heat, sizeof heat, "%.10e,%.10e,%.10e,%.10e", wh.q_hot, wh.q_cold,
                      wh.nu_hot, wh.nu_cold);
    else if (wh.any)
        std::snprintf(heat, sizeof heat, "%.10e,,,", wh.q_hot);
    // A row has twenty cells: thirteen single ones, then three from coef and four from heat, whose
    // strings bring their own inner commas. A change here has to be matched in history_header().
    s.history.line("%d,%.10e,%.15e,%.15e,%.10e,%.10e,%s,%s,%s,%s,%s,%s,%s,%s,%s\n", run.step, t,
                   in.mass, in.kinetic, in.flux_left, in.flux_right, residual, sweeps, fx, fy, wx,
                   wy, mz, coef, heat);
    if (!s.probes.is_open()) return;
    s.probes.line("%d,%.10e", run.step, t);
    // A row is put together from several calls, the newline last. The six values per point must
    // keep the order of the names probe_column_names gives.
    for (const Stencil& st : s.stencils) {
        const ProbeSample p = sample_probe(c, f, st);
        s.probes.line(",%.12e,%.12e,%.12e,%.12e,%.12e,%.12e", p.u, p.v, p.p_rel, p.rho, p.T,
                      p.scalar);
    }
    s.probes.line("\n");
}

// The rows a first run wrote past the restart step would stand twice.
void cut_logs_to_start(int nstart) {
    for (const char* log : {"history.csv", "probes.csv"}) {
        std::string err;
        if (!cut_log_after_step(log, nstart, &err)) say(err);
    }
}

// Mean and rms of the coefficients over the window, and the shedding frequency of the lift.
void coefficient_statistics(const Case& c, RunInfo& info) {
    CaseOutputs& s = state();
    const std::size_t n = s.cl.size();
    // Starting from an empty summary means that nothing from an earlier call survives when there
    // are no samples or no peak.
    info.coefficients = CoefficientSummary{};
    CoefficientSummary& out = info.coefficients;
    out.available = n > 0;
    if (!n) return;
    const double h = c.dt * s.stride;
    const double t_first = c.nstart * c.dt, t_last = t_first + (n - 1) * h;
    const OutputOptions& o = output_options();
    // Without a given window the second half is used: samples from 0 to 10 s give 5 to 10 s, which
    // leaves the start-up out of the means.
    double from = o.window_from_given ? o.window_from : 0.5 * (t_first + t_last);
    double to = o.window_to_given ? o.window_to : t_last;
    // Index of the first sample at or after t, held within the series. The 1e-9 absorbs rounding:
    // a quotient of 50.0000000001 gives 50, not 51.
    auto index = [&](double t) {
        const double k = std::ceil((t - t_first) / h - 1e-9);
        return static_cast<std::size_t>(std::clamp(k, 0.0, static_cast<double>(n - 1)));
    };
    // Rounding up can put b beyond the window's end, so the loop steps it back. With t_first 0, h
    // 0.1 and to 0.55, index gives 6 (0.6 s) and the loop makes it 5. A window wholly past the
    // samples ends up as the last one alone, so m is at least 1.
    std::size_t a = index(from), b = index(to);
    while (b > a && t_first + b * h > to + 1e-9 * h) --b;
    if (b < a) b = a;
    const std::size_t m = b - a + 1;
    out.from_time = t_first + a * h;
    out.to_time = t_first + b * h;
    out.samples = m;
    out.cd = series_stats(s.cd.data() + a, m);
    out.cl = series_stats(s.cl.data() + a, m);
    out.cm = series_stats(s.cm.data() + a, m);
    const Peak peak = spectral_peak(s.cl.data() + a, m, h);
    out.st_found = peak.found;
    if (peak.found) {
        out.frequency = peak.frequency;
        out.frequency_uncertainty = peak.uncertainty;
        // Strouhal number f L / U: 2 Hz with a length of 0.1 m and a speed of 1 m/s gives 0.2. The
        // uncertainty scales by the same factor.
        out.st = peak.frequency * s.ref.length / s.ref.speed;
        out.st_uncertainty = peak.uncertainty * s.ref.length / s.ref.speed;
    }
}

// "FROM:TO", "FROM:" or ":TO": finite seconds, FROM below TO when both are given.
bool parse_time_window(const std::string& text, OutputOptions* o) {
    const std::size_t colon = text.find(':');
    // Exactly one colon is required: "5" and "1:2:3" are both refused.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return false;
    auto take = [](const std::string& part, double* v, bool* given) {
        *given = false;
        // An empty side is accepted but marked as not given, which makes coefficient_statistics
        // use its default for that end.
        if (part.empty()) return true;
        char* end = nullptr;
        errno = 0;
        *v = std::strtod(part.c_str(), &end);
        // Refuses trailing characters ("2s"), values out of range through errno, and "inf" or
        // "nan", which strtod itself accepts. errno is cleared beforehand because strtod sets it
        // only on an error.
        if (end != part.c_str() + part.size() || errno || !std::isfinite(*v)) return false;
        *given = true;
        return true;
    };
    double from = 0, to = 0;
    bool has_from = false, has_to = false;
    if (!take(text.substr(0, colon), &from, &has_from) ||
        !take(text.substr(colon + 1), &to, &has_to))
        return false;
    if (!has_from && !has_to) return false;
    if (has_from && has_to && !(from < to)) return false;
    // The options are touched only after all checks have passed, so a refused window leaves the
    // earlier one in place.
    o->window_from = from;
    o->window_to = to;
    o->window_from_given = has_from;
    o->window_to_given = has_to;
    return true;
}

}  // namespace

OutputOptions& output_options() {
    static OutputOptions o;
    return o;
}

void remember_command_line(int argc, char** argv) {
    // Arguments are joined by single spaces without quoting, so one that contains a space can't be
    // told from two.
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i) line += ' ';
        line += argv[i];
    }
    output_options().command_line = line;
}

int parse_output_option(int argc, char** argv, int* i, std::string* message) {
    const std::string arg = argv[*i];
    OutputOptions& o = output_options();
    if (arg == "--vtk") {
        o.vtk = true;
        return 1;
    }
    if (arg == "--png") {
        o.png = true;
        return 1;
    }
    if (arg == "--stats-window" || arg.rfind("--stats-window=", 0) == 0) {
        std::string text;
        if (arg == "--stats-window") {
            if (*i + 1 >= argc) {
                *message = "option --stats-window needs FROM:TO in seconds (either may be empty)";
                return -1;
            }
            // Moves the caller's index onto the value, so that its loop doesn't read the value as
            // the next option.
            text = argv[++*i];
        } else {
            // 15 is the length of "--stats-window=", as 9 is that of "--figure=" below.
            text = arg.substr(15);
        }
        if (!parse_time_window(text, &o)) {
            *message = "option --stats-window takes FROM:TO in seconds (FROM < TO, either may be "
                       "empty), not '" + text + "'";
            return -1;
        }
        return 1;
    }
    std::string value;
    if (arg == "--figure") {
        if (*i + 1 >= argc) {
            *message = "option --figure needs a kind (field or window)";
            return -1;
        }
        value = argv[++*i];
    } else if (arg.rfind("--figure=", 0) == 0) {
        value = arg.substr(9);
    } else {
        // Leaves *i and *message alone, so the caller can try the argument as something else.
        return 0;
    }
    if (value == "field") {
        o.figure_field = true;
    } else if (value == "window") {
        o.figure_field = false;
    } else {
        *message = "option --figure takes field or window, not '" + value + "'";
        return -1;
    }
    return 1;
}

const char* output_option_help() {
    return "  --vtk                also write ParaView files at each dump step: vtk/fields-STEP.vti\n"
           "                       and the time series vtk/fields.pvd\n"
           "  --png                write figures and snapshots as PNG instead of BMP\n"
           "  --figure field       figures hold only the field picture (scale pixels per cell,\n"
           "                       no margins, no panel); --figure window is the default\n"
           "  --stats-window FROM:TO\n"
           "                       simulated seconds over which run.json gives the mean and rms\n"
           "                       of Cd, Cl, Cm and the Strouhal number (default: the last\n"
           "                       half of the run; either end may be left empty)\n";
}

const char* output_subcommand_help() {
    return "Subcommands (run in the program directory, on a finished case):\n"
           "  kestrelbay render PROJECT [--quantity N] [--cmap N] [--range MIN:MAX]\n"
           "                    [--steps A:B] [--png] [--video FILE.mp4]\n"
           "                       draw every dump into PROJECT/render/ with one colour range\n"
           "                       (given, or min/max over all frames); --video runs ffmpeg\n"
           "  kestrelbay export-vtk PROJECT\n"
           "                       convert the dumps of PROJECT into PROJECT/vtk/\n"
           "\n"
           "Every run also writes PROJECT/run.json (the run's description) and\n"
           "PROJECT/history.csv (domain integrals, forces and coefficients per step); a\n"
           "probes.txt beside grid.txt adds PROJECT/probes.csv (values at the listed points per\n"
           "step); a painted obstacle adds PROJECT/cp/cp-STEP.csv (surface pressure) per dump.\n"
           "\n";
}

bool is_subcommand(int argc, char** argv) {
    return argc > 1 &&
           (std::strcmp(argv[1], "render") == 0 || std::strcmp(argv[1], "export-vtk") == 0);
}

// Call only after is_subcommand: a name other than render goes to the export. The commands get
// just the arguments after their own name.
int run_subcommand(int argc, char** argv) {
    if (std::strcmp(argv[1], "render") == 0) return render_command(argc - 2, argv + 2);
    return export_vtk_command(argc - 2, argv + 2);
}

void mark_case_setup_start() { setup_start() = std::chrono::steady_clock::now(); }

void begin_case_outputs(const Case& c, const Fields& f, const RunState& run,
                        const CellCounts& cells) {
    // Closes a case still open, recording it as closed if it wasn't finished, before its state is
    // replaced.
    end_case_outputs();
    // A closed window ends the program through exit(); the logs still get their last lines.
    static const bool flush_at_exit = (current(), std::atexit(end_case_outputs) == 0);
    (void)flush_at_exit;
    current() = std::make_unique<CaseOutputs>();
    CaseOutputs& s = state();
    s.c = c;
    const OutputOptions& o = output_options();
    s.info.version = KB_VERSION;
    s.info.commit = KB_COMMIT;
    s.info.command_line = o.command_line;
    s.info.case_name = run.project_name;
    s.info.threads = thread_count();
    {
        char host[256] = {};
        // One byte less than the buffer is offered, so the zeroed last byte ends the string even
        // if a long name is cut.
        if (gethostname(host, sizeof host - 1) == 0) s.info.host = host;
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        char date[32] = "";
        if (gmtime_r(&now, &utc)) std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
        s.info.date = date;
    }
    s.info.setup_seconds = seconds_since(setup_start());
    s.info.cells = {{"fluid", cells.fluid},     {"wall", cells.wall},
                    {"inflow1", cells.inflow1}, {"inflow2", cells.inflow2},
                    {"inflow3", cells.inflow3}, {"object", cells.object},
                    {"source", cells.source}};
    // The values as the file holds them, beside the ones the run uses.
    {
        Case as_read;
        ParamFile file;
        // A file that can't be used leaves read_values empty instead of holding up the run.
        if (!read_parameter_file("bkup/grid.txt", as_read, file).blocked()) {
            s.info.read_values.resize(kParamValueCount);
            for (int k = 0; k < kParamValueCount; ++k)
                s.info.read_values[k] = case_value(as_read, k);
            for (int k = 0; k < kNamedValueCount; ++k) s.info.named[k] = file.named[k];
        }
    }
    const std::size_t n = f.size();
    // Room for every dump and VTK entry the case can write, so no output step reallocates.
    const long long steps = std::max(0, c.nend - c.nstart) + 1LL;
    // From step 0 to 1000 with a dump every 100 there are 1001 steps, giving 10 + 2 = 12 places:
    // 11 for the dumps at 0, 100, ... 1000 and one to spare for a dump outside the schedule. The
    // cap of 2^20 bounds the memory reserved, not the number of dumps.
    const long long dumps = (c.ndump > 0 ? steps / c.ndump : 0) + 2;
    s.info.dumps.reserve(static_cast<std::size_t>(std::min(dumps, 1LL << 20)));

    // A restart keeps the dumps (and VTK files) written up to its start step.
    if (c.nstart != 0) {
        for (int step : numbered_files("dump", "ru-", ".dat"))
            if (step <= c.nstart) s.info.dumps.push_back({step, step * c.dt});
    }
    if (o.vtk) {
        std::error_code ec;
        fs::create_directories("vtk", ec);
        if (ec) say("cannot create the vtk folder: " + ec.message());
        s.vtk_entries.reserve(s.info.dumps.capacity());
        if (c.particle != 0) s.particle_entries.reserve(s.info.dumps.capacity());
        if (c.nstart != 0) {
            for (int step : numbered_files("vtk", "fields-", ".vti"))
                if (step <= c.nstart) s.vtk_entries.push_back({vti_name(step), step * c.dt});
            char name[48];
            for (int step : numbered_files("vtk", "particles-", ".vtp"))
                if (step <= c.nstart && c.particle != 0) {
                    std::snprintf(name, sizeof name, "particles-%09d.vtp", step);
                    s.particle_entries.push_back({name, step * c.dt});
                }
        }
        s.p_rel.assign(n, 0.0);
    }

    // The order matters: the reference values need the obstacle mask, q needs the reference
    // values, and the surface faces need both mask and reference.
    s.has_obstacle = find_obstacles(f, s.obstacle);
    s.ref = reference_values(c, f, s.obstacle);
    s.info.reference = s.ref;
    s.info.has_body = s.has_obstacle || cells.object > 0;
    s.q = 0.5 * s.ref.density * s.ref.speed * s.ref.speed;
    if (s.info.has_body) {
        // A few million samples per series at most: longer runs keep every stride-th step.
        constexpr long long kMaxSamples = 1 << 21;
        // Rounds up: 5000001 steps over 2097152 places give stride 3, and keep becomes 1666668,
        // enough for the samples at steps 0, 3, ... 4999998.
        s.stride = static_cast<int>((steps + kMaxSamples - 1) / kMaxSamples);
        const std::size_t keep = static_cast<std::size_t>(steps / s.stride + 1);
        s.cd.reserve(keep);
        s.cl.reserve(keep);
        s.cm.reserve(keep);
        s.faces = surface_faces(c, f, s.obstacle, s.ref);
        if (!s.faces.empty()) {
            std::error_code ec;
            fs::create_directories("cp", ec);
            if (ec) {
                say("cannot create the cp folder: " + ec.message());
                s.cp_failed = true;
            }
        }
    }
    // One line of history is under 400 bytes; a probe adds about 120 per point. The buffers
    // hold the lines between two output steps (at most a few thousand) before writing early.
    const bool restart = c.nstart != 0;
    // An interval that is switched off counts as 2^30, so the other one decides. Figures every 200
    // steps and dumps every 500 give 200 lines, or 80000 bytes of history; with both off the cap
    // of 4096 lines applies.
    const long long interval = std::max(1, std::min(c.nfig > 0 ? c.nfig : 1 << 30,
                                                    c.ndump > 0 ? c.ndump : 1 << 30));
    const std::size_t lines = static_cast<std::size_t>(std::min(interval, 4096LL));
    std::string err;
    if (restart) {
        // Rows of this version appended under another version's header would be misread.
        // (Only a regular file is looked at: a FIFO would block the run here.)
        std::string first;
        if (std::FILE* old = fopen_regular("history.csv")) {
            char line[1024] = {};
            if (std::fgets(line, sizeof line, old)) first = line;
            std::fclose(old);
            while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.pop_back();
        }
        if (!first.empty() && first + "\n" != history_header())
            say("history.csv was begun with other columns; the rows from step " +
                std::to_string(c.nstart + 1) + " on have these: " +
                std::string(history_header(), std::strlen(history_header()) - 1));
    }
    // Has to come before the logs are opened, so that the new rows follow the row of the start
    // step.
    if (restart) cut_logs_to_start(c.nstart);
    if (!s.history.open("history.csv", history_header(), restart, lines * 400, &err)) say(err);

    bool found = false;
    const ProbeList list = read_probes_file("../probes.txt", c.lx, c.ly, &found);
    if (found) {
        // The positions belong with the other inputs of the run.
        if (!write_file_atomically("bkup/probes.txt", list.text, &err)) say(err);
        for (const std::string& problem : list.problems) say(problem);
        std::string header = "step,time [s]";
        // Header names and stencils are added in the same pass, which keeps column order and
        // sampling order alike.
        for (const ProbePoint& point : list.points) {
            const std::vector<std::string> names = probe_column_names(point);
            for (const std::string& name : names) header += "," + name;
            s.info.probes.push_back({point.x, point.y, names});
            s.stencils.push_back(probe_stencil(point, c));
        }
        header += "\n";
        if (!s.stencils.empty() &&
            !s.probes.open("probes.csv", header, restart,
                           probe_log_capacity(lines, s.stencils.size()), &err))
            say(err);
    }

    // A restart skips this, since the row and files of its start step belong to the run it
    // continues.
    if (c.nstart == 0) {
        record_step(c, f, run);
        s.info.dumps.push_back({0, 0.0});
        if (o.vtk) {
            write_vtk_step(c, f, 0);
            write_particles_step(c, f, 0);
        }
        write_cp_step(c, f, 0);
    }
    // A program killed outright runs no exit handler, so "running" is what run.json then goes on
    // saying.
    s.info.status = "running";
    s.loop_start = std::chrono::steady_clock::now();
    write_run_json(c);
    s.history.flush();
    s.probes.flush();
}

// Adds a row at each call, but rewrites run.json and flushes the logs only with a figure or dump,
// so the disk is seldom touched and the logs on it keep pace with the pictures and dumps.
void step_outputs(const Case& c, const Fields& f, const RunState& run, bool figure, bool dump) {
    if (!current()) return;
    CaseOutputs& s = state();
    record_step(c, f, run);
    if (dump) {
        s.info.dumps.push_back({run.step, run.step * c.dt});
        if (output_options().vtk) {
            write_vtk_step(c, f, run.step);
            write_particles_step(c, f, run.step);
        }
        write_cp_step(c, f, run.step);
    }
    if (figure || dump) {
        s.info.last_step = run.step;
        s.info.loop_seconds = seconds_since(s.loop_start);
        s.info.total_seconds = s.info.setup_seconds + s.info.loop_seconds;
        write_run_json(c);
        s.history.flush();
        s.probes.flush();
    }
}

void extra_dump_outputs(const Case& c, const Fields& f, const RunState& run) {
    if (!current()) return;
    CaseOutputs& s = state();
    s.info.dumps.push_back({run.step, run.step * c.dt});
    if (output_options().vtk) {
        write_vtk_step(c, f, run.step);
        write_particles_step(c, f, run.step);
    }
    write_cp_step(c, f, run.step);
    write_run_json(c);
    s.history.flush();
    s.probes.flush();
}

void finish_case_outputs(const RunState& run, const char* status, int exit_code) {
    if (!current()) return;
    CaseOutputs& s = state();
    s.info.status = status;
    s.info.exit_code = exit_code;
    s.info.last_step = run.step;
    s.info.loop_seconds = seconds_since(s.loop_start);
    s.info.total_seconds = s.info.setup_seconds + s.info.loop_seconds;
    // Works on the copy of the case kept at the start, as no Case is passed in here.
    coefficient_statistics(s.c, s.info);
    s.history.flush();
    s.probes.flush();
    write_run_json(s.c);
    // Keeps end_case_outputs from overwriting this status with "closed". The state itself lives on
    // until that call.
    s.finished = true;
}

// Can be called repeatedly and with no case open: after the reset there is nothing left to record.
// It serves as exit handler and also as the first step of begin_case_outputs.
void end_case_outputs() {
    // A case left without its end (the window closed, the program ended): said so.
    if (current() && !current()->finished) {
        CaseOutputs& s = state();
        s.info.status = "closed";
        s.info.exit_code = 1;
        s.info.loop_seconds = seconds_since(s.loop_start);
        s.info.total_seconds = s.info.setup_seconds + s.info.loop_seconds;
        coefficient_statistics(s.c, s.info);
        write_run_json(s.c);
    }
    current().reset();
}

bool save_chosen_figure(const Case& c, const RunState& run) {
    const OutputOptions& o = output_options();
    if (!o.png && !o.figure_field) return save_figure(run);
    DateTime now{};
    // The clock is read only for a requested snapshot; otherwise the path is built with a zeroed
    // date.
    if (run.snapshot_request) get_local_date_time(&now);
    const std::string path = unique_figure_path(run, now, o.png ? ".png" : ".bmp");
    int x1 = 0, y1 = 0, x2 = run.win_w, y2 = run.win_h;
    if (o.figure_field) {
        // The field picture covers scale pixels per cell from its top left corner: 300 cells at
        // scale 2 make it 600 pixels wide.
        x1 = run.field_left();
        y1 = run.field_top();
        x2 = x1 + c.scale * c.nx;
        y2 = y1 + c.scale * c.ny;
    }
    // The save functions return 0 on success, which is turned into true here.
    if (o.png) return save_screen_rect_png(x1, y1, x2, y2, path.c_str()) == 0;
    return save_screen_rect_bmp(x1, y1, x2, y2, path.c_str()) == 0;
}

}  // namespace kb

#include "app/outputs.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/render.hpp"
#include "casefiles/probes.hpp"
#include "casefiles/run_description.hpp"
#include "casefiles/vtk.hpp"
#include "platform/kit.hpp"
#include "platform/png.hpp"
#include "view/panel.hpp"

namespace kb {

namespace {

namespace fs = std::filesystem;

// Everything a running case writes beside the dumps and figures. Buffers are sized when the
// case starts, so the per-step work only formats into them.
struct CaseOutputs {
    RunInfo info;
    std::vector<PvdEntry> vtk_entries;
    VtkScratch vtk;
    std::vector<double> p_rel;
    std::vector<Stencil> stencils;
    std::vector<unsigned char> obstacle;
    bool has_obstacle = false;
    CsvLog history, probes;
    bool vtk_failed = false, json_failed = false;
};

std::unique_ptr<CaseOutputs>& current() {
    static std::unique_ptr<CaseOutputs> s;
    return s;
}
CaseOutputs& state() { return *current(); }

// Steps of the files "<prefix>NNNNNNNNN<suffix>" in dir, ascending.
std::vector<int> numbered_files(const fs::path& dir, const std::string& prefix,
                                const std::string& suffix) {
    std::vector<int> steps;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 9 + suffix.size()) continue;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        const std::string digits = name.substr(prefix.size(), 9);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        steps.push_back(std::atoi(digits.c_str()));
    }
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
    if (write_file_atomically("run.json", run_description_json(c, s.info), &err)) return;
    if (!s.json_failed) say(err);
    s.json_failed = true;
}

void write_vtk_step(const Case& c, const Fields& f, int step) {
    CaseOutputs& s = state();
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) s.p_rel[k] = f.p[k] - c.p0;
    const DumpArrays d{f.rhou.data(), f.rhov.data(), f.rho.data(), f.rhoz.data(),
                       f.T.data(),    s.p_rel.data(), f.rhox.data()};
    std::string err;
    const std::string name = vti_name(step);
    if (!write_vti("vtk/" + name, c, d, f.bc_code.data(), f.obj_code.data(), s.vtk, &err)) {
        if (!s.vtk_failed) say(err);
        s.vtk_failed = true;
        return;
    }
    s.vtk_entries.push_back({name, step * c.dt});
    if (!write_file_atomically("vtk/fields.pvd", pvd_text(s.vtk_entries), &err)) say(err);
}

void record_step(const Case& c, const Fields& f, const RunState& run) {
    CaseOutputs& s = state();
    const double t = run.step * c.dt;
    const Integrals in = domain_integrals(c, f, s.obstacle);
    char residual[32] = "", sweeps[16] = "", fx[32] = "", fy[32] = "";
    // The start state has had no pressure solve yet.
    if (c.lowspeed() && run.step != c.nstart) {
        std::snprintf(residual, sizeof residual, "%.6e", run.pressure.residual);
        std::snprintf(sweeps, sizeof sweeps, "%d", run.pressure.sweeps);
    }
    if (in.has_solid) {
        std::snprintf(fx, sizeof fx, "%.10e", in.force_x);
        std::snprintf(fy, sizeof fy, "%.10e", in.force_y);
    }
    s.history.line("%d,%.10e,%.15e,%.15e,%.10e,%.10e,%s,%s,%s,%s\n", run.step, t, in.mass,
                   in.kinetic, in.flux_left, in.flux_right, residual, sweeps, fx, fy);
    if (!s.probes.is_open()) return;
    s.probes.line("%d,%.10e", run.step, t);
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

}  // namespace

OutputOptions& output_options() {
    static OutputOptions o;
    return o;
}

void remember_command_line(int argc, char** argv) {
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
           "                       no margins, no panel); --figure window is the default\n";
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
           "PROJECT/history.csv (domain integrals per step); a probes.txt beside grid.txt adds\n"
           "PROJECT/probes.csv (values at the listed points per step).\n"
           "\n";
}

bool is_subcommand(int argc, char** argv) {
    return argc > 1 &&
           (std::strcmp(argv[1], "render") == 0 || std::strcmp(argv[1], "export-vtk") == 0);
}

int run_subcommand(int argc, char** argv) {
    if (std::strcmp(argv[1], "render") == 0) return render_command(argc - 2, argv + 2);
    return export_vtk_command(argc - 2, argv + 2);
}

void begin_case_outputs(const Case& c, const Fields& f, const RunState& run) {
    end_case_outputs();
    // A closed window ends the program through exit(); the logs still get their last lines.
    static const bool flush_at_exit = (current(), std::atexit(end_case_outputs) == 0);
    (void)flush_at_exit;
    current() = std::make_unique<CaseOutputs>();
    CaseOutputs& s = state();
    const OutputOptions& o = output_options();
    s.info.version = KB_VERSION;
    s.info.command_line = o.command_line;
    s.info.case_name = run.project_name;
    const std::size_t n = f.size();
    // Room for every dump and VTK entry the case can write, so no output step reallocates.
    const long long steps = std::max(0, c.nend - c.nstart) + 1LL;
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
        if (c.nstart != 0)
            for (int step : numbered_files("vtk", "fields-", ".vti"))
                if (step <= c.nstart) s.vtk_entries.push_back({vti_name(step), step * c.dt});
        s.p_rel.assign(n, 0.0);
    }

    s.has_obstacle = find_obstacles(f, s.obstacle);
    // One line of history is under 200 bytes; a probe adds about 120 per point. The buffers
    // hold the lines between two output steps (at most a few thousand) before writing early.
    const bool restart = c.nstart != 0;
    const long long interval = std::max(1, std::min(c.nfig > 0 ? c.nfig : 1 << 30,
                                                    c.ndump > 0 ? c.ndump : 1 << 30));
    const std::size_t lines = static_cast<std::size_t>(std::min(interval, 4096LL));
    std::string err;
    if (restart) cut_logs_to_start(c.nstart);
    if (!s.history.open("history.csv",
                        "step,time,mass,kinetic_energy,flux_left,flux_right,p_residual,sweeps,"
                        "force_x,force_y\n",
                        restart, lines * 200, &err))
        say(err);

    bool found = false;
    const ProbeList list = read_probes_file("../probes.txt", c.lx, c.ly, &found);
    if (found) {
        for (const std::string& problem : list.problems) say(problem);
        std::string header = "step,time";
        for (std::size_t p = 0; p < list.points.size(); ++p) {
            const std::string k = std::to_string(p + 1);
            header += ",u" + k + ",v" + k + ",p-p0_" + k + ",rho" + k + ",T" + k + ",scalar" + k;
            s.stencils.push_back(probe_stencil(list.points[p], c));
        }
        header += "\n";
        if (!s.stencils.empty() &&
            !s.probes.open("probes.csv", header, restart,
                           probe_log_capacity(lines, s.stencils.size()), &err))
            say(err);
    }

    if (c.nstart == 0) {
        record_step(c, f, run);
        s.info.dumps.push_back({0, 0.0});
        if (o.vtk) write_vtk_step(c, f, 0);
    }
    write_run_json(c);
    s.history.flush();
    s.probes.flush();
}

void step_outputs(const Case& c, const Fields& f, const RunState& run, bool figure, bool dump) {
    if (!current()) return;
    CaseOutputs& s = state();
    record_step(c, f, run);
    if (dump) {
        s.info.dumps.push_back({run.step, run.step * c.dt});
        if (output_options().vtk) write_vtk_step(c, f, run.step);
    }
    if (figure || dump) {
        write_run_json(c);
        s.history.flush();
        s.probes.flush();
    }
}

void extra_dump_outputs(const Case& c, const Fields& f, const RunState& run) {
    if (!current()) return;
    CaseOutputs& s = state();
    s.info.dumps.push_back({run.step, run.step * c.dt});
    if (output_options().vtk) write_vtk_step(c, f, run.step);
    write_run_json(c);
    s.history.flush();
    s.probes.flush();
}

void end_case_outputs() { current().reset(); }

bool save_chosen_figure(const Case& c, const RunState& run) {
    const OutputOptions& o = output_options();
    if (!o.png && !o.figure_field) return save_figure(run);
    DateTime now{};
    if (run.snapshot_request) get_local_date_time(&now);
    const std::string path = unique_figure_path(run, now, o.png ? ".png" : ".bmp");
    int x1 = 0, y1 = 0, x2 = run.win_w, y2 = run.win_h;
    if (o.figure_field) {
        x1 = run.field_left();
        y1 = run.field_top();
        x2 = x1 + c.scale * c.nx;
        y2 = y1 + c.scale * c.ny;
    }
    if (o.png) return save_screen_rect_png(x1, y1, x2, y2, path.c_str()) == 0;
    return save_screen_rect_bmp(x1, y1, x2, y2, path.c_str()) == 0;
}

}  // namespace kb

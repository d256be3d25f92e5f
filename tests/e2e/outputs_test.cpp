// The files a run writes for other tools: run.json, ParaView files, PNG and field-only
// figures, probe and history logs, re-rendered frames and videos.
#include <nlohmann/json.hpp>

#include <cmath>

#include "e2e_util.hpp"
#include "platform/png.hpp"

namespace kb::e2e {
namespace {

// A decoded 24-bit figure as RGB rows, top row first.
struct Picture {
    // An unreadable file gives the empty picture, and two empty pictures are equal. The tests
    // therefore assert a width before they compare.
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    bool operator==(const Picture&) const = default;
};

Picture read_bmp24(const fs::path& p) {
    const std::string b = read_file(p);
    const BmpInfo info = bmp_info(p);
    Picture pic;
    if (info.bits != 24 || b.size() < 54) return pic;
    pic.w = info.width;
    pic.h = info.height;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16,
    // while 516 needs 1548 and has no padding.
    const std::size_t stride = (static_cast<std::size_t>(pic.w) * 3 + 3) / 4 * 4;
    // Reads the low two bytes of the pixel offset, which covers offsets below 65536.
    const std::size_t off = static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8;
    pic.rgb.resize(static_cast<std::size_t>(pic.w) * pic.h * 3);
    // Turns the image over and swaps the channels: row 0 of the result comes from file row h - 1,
    // and its red byte from the third byte of the pixel. That is the layout read_png() returns, so
    // the two can be compared directly.
    for (int r = 0; r < pic.h; ++r)
        for (int x = 0; x < pic.w; ++x)
            for (int ch = 0; ch < 3; ++ch)  // bottom-up rows of BGR
                pic.rgb[(static_cast<std::size_t>(r) * pic.w + x) * 3 + ch] = static_cast<
                    std::uint8_t>(b[off + (pic.h - 1 - r) * stride + x * 3 + (2 - ch)]);
    return pic;
}

Picture read_png(const fs::path& p) {
    Picture pic;
    if (!read_png_rgb(p.string(), &pic.w, &pic.h, &pic.rgb)) return {};
    return pic;
}

// The rectangle must lie inside the picture, as the indices are not checked. Callers assert the
// width of the source first.
Picture crop(const Picture& p, int x0, int y0, int w, int h) {
    Picture out;
    out.w = w;
    out.h = h;
    for (int r = y0; r < y0 + h; ++r)
        for (int x = x0; x < x0 + w; ++x)
            for (int ch = 0; ch < 3; ++ch)
                out.rgb.push_back(p.rgb[(static_cast<std::size_t>(r) * p.w + x) * 3 + ch]);
    return out;
}

// Puts no hyphen before the number, so the prefix has to bring it: name9("figure-", 2, ".png")
// gives "figure-000000002.png".
std::string name9(const char* prefix, int step, const char* suffix) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%09d%s", prefix, step, suffix);
    return buf;
}

// CSV rows as numbers; empty cells read as NaN.
std::vector<std::vector<double>> csv_rows(const fs::path& p, std::string* header = nullptr) {
    std::istringstream in(read_file(p));
    std::string line;
    std::getline(in, line);
    if (header) *header = line;
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) row.push_back(cell.empty() ? NAN : std::stod(cell));
        // getline() yields no cell after a final comma: "1,2," would give two numbers. Adding the
        // missing NaN keeps the column count, which the history test checks when the last force
        // column is empty.
        if (!line.empty() && line.back() == ',') row.push_back(NAN);
        rows.push_back(row);
    }
    return rows;
}

// A Python that can import the given modules, or empty.
std::string python_with(const std::string& modules) {
    // Tries the fixed path before whatever python3 comes first in PATH. The import itself is the
    // test, so a Python without the modules counts as none, and the callers skip their last check.
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        const std::string cmd = std::string(py) + " -c 'import " + modules + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) return py;
    }
    return {};
}

bool have_program(const char* name) {
    // "command -v" is part of the shell and returns 0 when the name can be run, so the program
    // itself is not started.
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

class Outputs : public E2E {
protected:
    // The 16 x 8 channel of the other end-to-end tests: 4 steps, figures and dumps every 2.
    void prepare(const std::map<int, std::string>& changes = {}) {
        // Keys are 1-based line numbers of grid.txt. Each call starts again from small_case(), so
        // changes from an earlier call do not carry over.
        auto values = small_case();
        for (const auto& [line, value] : changes) values[line] = value;
        write_grid(dir_, values);
        write_channel_bc(dir_);
    }

    std::string dump_bytes(const char* project, int step) {
        // Joins the seven fields in a fixed order, so one comparison of two strings covers a whole
        // step.
        std::string all;
        for (const char* prefix : {"ru-", "rv-", "r-", "z-", "t-", "p-", "x-"})
            all += read_file(dir_ / project / "dump" / name9(prefix, step, ".dat"));
        return all;
    }

    int python_check(const std::string& python, const std::string& script,
                     const std::string& args) {
        // Runs inside the case folder, so the script can be given the bare project name, while the
        // script itself is found through the source folder. A Python ended by a signal gives -1,
        // which no exit status can equal.
        const std::string cmd = "cd " + quoted(dir_.string()) + " && " + python + " " +
                                quoted(std::string(KB_SOURCE_DIR) + "/" + script) + " " + args;
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
};

// The heated cavity's history carries the heat of its two held walls: heat enters through
// the hot side and leaves through the cold one; the Nusselt numbers start far above 1 (a
// thin layer at each wall) and are finite every step.
TEST_F(Outputs, HistoryHasTheWallHeatOfATemperatureCase) {
    const fs::path src = fs::path(KB_SOURCE_DIR) / "examples" / "heated-cavity";
    fs::copy(src, dir_, fs::copy_options::recursive);
    write_file(dir_ / "grid.txt", with_lines(read_file(dir_ / "grid.txt"), {{9, "30"}}));
    ASSERT_EQ(run_case("heated-cavity").status, 0);
    const auto rows = csv_rows(dir_ / "heated-cavity" / "history.csv");
    ASSERT_EQ(rows.size(), 31u);
    for (std::size_t k = 1; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].size(), 20u);
        for (int col = 16; col < 20; ++col) ASSERT_TRUE(std::isfinite(rows[k][col])) << k;
        EXPECT_GT(rows[k][16], 0) << k;   // into the fluid on the hot wall
        EXPECT_GT(rows[k][18], 1.0) << k;
    }
    // Walls at +1/2 and -1/2 around fluid at 0: the two sides pass the same heat.
    EXPECT_NEAR(rows.back()[18], rows.back()[19], 1e-9 * rows.back()[18]);
}

TEST_F(Outputs, RunJsonDescribesTheCaseAndEveryDump) {
    prepare();
    const Result r = run_case("desc");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(read_file(dir_ / "desc" / "run.json"));
    EXPECT_EQ(j["case"], "desc");
    EXPECT_EQ(j["mode"], 0);
    EXPECT_EQ(j["nx"], 16);
    EXPECT_EQ(j["ny"], 8);
    // 16 points across a length of 1 leave 15 intervals.
    EXPECT_DOUBLE_EQ(j["dx"].get<double>(), 1.0 / 15);
    EXPECT_NEAR(j["dt"].get<double>() / summary_dt(r.err), 1.0, 1e-6);
    EXPECT_NE(j["command_line"].get<std::string>().find("--case desc"), std::string::npos);
    // Steps 0, 2 and 4. The start state is dumped as well, which makes three entries for four
    // steps.
    ASSERT_EQ(j["dumps"].size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(j["dumps"][k]["step"], 2 * k);
        EXPECT_DOUBLE_EQ(j["dumps"][k]["time"].get<double>(), 2 * k * j["dt"].get<double>());
    }
    // The description is written under this temporary name, so none may remain once the run is
    // over.
    EXPECT_FALSE(fs::exists(dir_ / "desc" / "run.json.part"));
    EXPECT_FALSE(fs::exists(dir_ / "desc" / "vtk"));  // only with --vtk
}

TEST_F(Outputs, VtkFilesMatchTheDumpsThroughVtksOwnReader) {
    prepare({{51, "0.5"}});  // a scalar, so its array is written too
    const Result r = run({"--headless", "--case", "vt", "--vtk"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int step : {0, 2, 4}) EXPECT_TRUE(fs::exists(dir_ / "vt" / "vtk" / name9("fields-", step, ".vti")));

    // The converter writes the same files from the dumps of a finished case.
    ASSERT_EQ(run_case("plain").status, 0);
    // The plain run wrote no vtk folder, so the files compared below can only come from its dumps.
    // Equal bytes show that the converter and the running solver produce the same output.
    const Result ex = run({"export-vtk", "plain"});
    ASSERT_EQ(ex.status, 0) << ex.err;
    for (int step : {0, 2, 4}) {
        const std::string name = name9("fields-", step, ".vti");
        EXPECT_EQ(read_file(dir_ / "plain" / "vtk" / name), read_file(dir_ / "vt" / "vtk" / name))
            << name;
    }
    EXPECT_EQ(read_file(dir_ / "plain" / "vtk" / "fields.pvd"),
              read_file(dir_ / "vt" / "vtk" / "fields.pvd"));

    const std::string python = python_with("vtk, numpy");
    // The byte comparisons above have already run by now, so a machine without these modules loses
    // only the check through the outside reader.
    if (python.empty()) GTEST_SKIP() << "no Python with vtk and numpy";
    EXPECT_EQ(python_check(python, "tests/e2e/check_vtk.py", "vt"), 0);
}

TEST_F(Outputs, ParticlesAreSavedAsAPolyDataSeries) {
    prepare({{81, "1"}, {85, "40"}});  // particles from the left edge, 40 of them
    const Result r = run({"--headless", "--case", "pt", "--vtk"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int step : {0, 2, 4})
        EXPECT_TRUE(fs::exists(dir_ / "pt" / "vtk" / name9("particles-", step, ".vtp"))) << step;
    const std::string pvd = read_file(dir_ / "pt" / "vtk" / "particles.pvd");
    EXPECT_NE(pvd.find("file=\"particles-000000004.vtp\""), std::string::npos) << pvd;
    const std::string python = python_with("vtk, numpy");
    if (python.empty()) GTEST_SKIP() << "no Python with vtk and numpy";
    EXPECT_EQ(python_check(python, "tests/e2e/check_vtk.py", "pt"), 0);
}

TEST_F(Outputs, ExportVtkRefusesWhatItCannotConvert) {
    EXPECT_EQ(run({"export-vtk", "nothing"}).status, 64);
    EXPECT_EQ(run({"export-vtk"}).status, 64);
    prepare();
    // The project and its dump folder exist here, so the refusal is about the missing dumps and
    // not about an unknown case as above.
    fs::create_directories(dir_ / "empty" / "dump");
    const Result r = run({"export-vtk", "empty"});
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.err.find("no dumps"), std::string::npos) << r.err;
}

TEST_F(Outputs, PngFiguresHoldTheSamePixelsAsTheBmpFigures) {
    prepare({{77, "2"}, {70, "1"}});  // arrows and the cell overlay, for more than flat colour
    ASSERT_EQ(run_case("bmp").status, 0);
    ASSERT_EQ(run({"--headless", "--case", "png", "--png"}).status, 0);
    ASSERT_EQ(run({"--headless", "--case", "fld", "--png", "--figure", "field"}).status, 0);
    for (int step : {0, 2, 4}) {
        SCOPED_TRACE(step);
        const Picture bmp = read_bmp24(dir_ / "bmp" / "figs" / name9("figure-", step, ".bmp"));
        const Picture png = read_png(dir_ / "png" / "figs" / name9("figure-", step, ".png"));
        // Also rules out two unreadable files, which would compare as equal empty pictures.
        ASSERT_EQ(bmp.w, 516);
        EXPECT_TRUE(png == bmp);
        EXPECT_FALSE(fs::exists(dir_ / "png" / "figs" / name9("figure-", step, ".bmp")));
        // Field only: scale pixels per cell, cut from where the window figure has it.
        const Picture field = read_png(dir_ / "fld" / "figs" / name9("figure-", step, ".png"));
        // 8 pixels per cell: 16 x 8 cells become 128 x 64 pixels.
        ASSERT_EQ(field.w, 16 * 8);
        ASSERT_EQ(field.h, 8 * 8);
        // The window is 512 pixels wide inside a border of 2, giving 516. The 128-pixel field is
        // centred in it, so it starts at 2 + 384 / 2 = 194.
        EXPECT_TRUE(field == crop(bmp, 2 + (512 - 128) / 2, 2, 128, 64));
    }
}

TEST_F(Outputs, WritingTheExtraFilesChangesNoDumpOrBmpFigure) {
    prepare({{51, "0.5"}});
    ASSERT_EQ(run_case("base").status, 0);
    // Written after the base run, so only the second run has probes. Any effect of the probes or
    // of --vtk on the solution would show as a difference in the bytes.
    write_file(dir_ / "probes.txt", "0.5 0.25\n0.1 0.4\n");
    ASSERT_EQ(run({"--headless", "--case", "all", "--vtk"}).status, 0);
    for (int step : {0, 2, 4}) {
        EXPECT_EQ(dump_bytes("all", step), dump_bytes("base", step)) << step;
        const std::string fig = name9("figure-", step, ".bmp");
        EXPECT_EQ(read_file(dir_ / "all" / "figs" / fig), read_file(dir_ / "base" / "figs" / fig));
    }
}

TEST_F(Outputs, HistoryHasEveryStepAndARestartAppends) {
    prepare();
    ASSERT_EQ(run_case("hist").status, 0);
    std::string header;
    auto rows = csv_rows(dir_ / "hist" / "history.csv", &header);
    EXPECT_EQ(header,
              "step,time [s],mass [kg/m],kinetic_energy [J/m],flux_left [m^2/s],"
              "flux_right [m^2/s],p_residual,sweeps,force_x [N/m],force_y [N/m],"
              "wall_force_x [N/m],wall_force_y [N/m],moment [N m/m],Cd [1],Cl [1],Cm [1],"
              "heat_hot [kg K/(m^2 s)],heat_cold [kg K/(m^2 s)],Nu_hot [1],Nu_cold [1]");
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].size(), 20u);
        EXPECT_EQ(rows[k][0], static_cast<double>(k));
        // no obstacle in the channel, no temperature
        for (int col : {8, 9, 12, 13, 14, 15, 16, 17, 18, 19})
            EXPECT_TRUE(std::isnan(rows[k][col])) << col;
        if (k == 0) continue;
        // Sweeps of the step's longest solve: whole blocks of ten, at most itmax (50).
        EXPECT_GE(rows[k][7], 10) << k;
        EXPECT_LE(rows[k][7], 50) << k;
        EXPECT_EQ(std::fmod(rows[k][7], 10.0), 0.0) << k;
    }
    // no pressure solve before the first step
    EXPECT_TRUE(std::isnan(rows[0][6]));
    EXPECT_TRUE(std::isnan(rows[0][7]));
    EXPECT_FALSE(std::isnan(rows[1][6]));
    // Constant density: the mass in the channel cannot change.
    for (const auto& row : rows) EXPECT_EQ(row[2], rows[0][2]);
    EXPECT_NEAR(rows[0][2], 1.2 * 16 * 6 / 15.0 * 0.5 / 7, 1e-12);

    auto values = small_case();
    values[8] = "4";
    values[9] = "6";
    write_grid(dir_, values);
    ASSERT_EQ(run_case("hist").status, 0);
    rows = csv_rows(dir_ / "hist" / "history.csv");
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[5][0], 5);
    EXPECT_EQ(rows[6][0], 6);
    const auto j = nlohmann::json::parse(read_file(dir_ / "hist" / "run.json"));
    ASSERT_EQ(j["dumps"].size(), 4u);
    EXPECT_EQ(j["dumps"][3]["step"], 6);
}

TEST_F(Outputs, RestartOnAHistoryOfOtherColumnsSaysSoAndKeepsItsRows) {
    prepare();
    ASSERT_EQ(run_case("old").status, 0);
    const fs::path path = dir_ / "old" / "history.csv";
    std::string text = read_file(path);
    const std::string before = "step,time,mass,kinetic_energy,flux_left,flux_right,p_residual,"
                               "sweeps,force_x,force_y";
    text.replace(0, text.find('\n'), before);
    write_file(path, text);
    auto values = small_case();
    values[8] = "4";
    values[9] = "6";
    write_grid(dir_, values);
    const Result r = run_case("old");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("history.csv was begun with other columns; the rows from step 5 on"),
              std::string::npos)
        << r.err;
    const std::string after = read_file(path);
    EXPECT_EQ(after.substr(0, text.size()), text);  // nothing written is lost
    EXPECT_GT(after.size(), text.size());
}

TEST_F(Outputs, HistoryReportsTheDragOnAPaintedObstacle) {
    // The channel example (a cylinder in a channel), run for a few steps.
    const fs::path example = fs::path(KB_SOURCE_DIR) / "examples" / "channel";
    std::string grid = read_file(example / "grid.txt");
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"nend ", "40"},
                                     {"nfig ", "20"}, {"ndump ", "20"}}) {
        const std::size_t at = grid.find("\n" + key);
        ASSERT_NE(at, std::string::npos) << key;
        const std::size_t eol = grid.find('\n', at + 1);
        grid.replace(at + 1, eol - at - 1, key + value);
    }
    write_file(dir_ / "grid.txt", grid);
    fs::copy_file(example / "bc.bmp", dir_ / "bc.bmp");
    ASSERT_EQ(run_case("drag").status, 0);
    const auto rows = csv_rows(dir_ / "drag" / "history.csv");
    ASSERT_EQ(rows.size(), 41u);
    // Flow from the left pushes the cylinder downstream; the channel is symmetric, so the
    // side force stays small while the wake is still attached.
    const auto& last = rows.back();
    EXPECT_GT(last[8], 0);
    EXPECT_LT(std::fabs(last[9]), 0.1 * last[8]);
    // Drag coefficient F / (rho U^2 D / 2) with U = 1 m/s, D = 0.16 m: order one.
    const double cd = last[8] / (0.5 * 1.0 * 1.0 * 0.16);
    EXPECT_GT(cd, 0.5);
    EXPECT_LT(cd, 5.0);
    // The written coefficients use the scales run.json states, taken from the case: the
    // disc's extent across the inflow, u1 and rho1.
    const auto j = nlohmann::json::parse(read_file(dir_ / "drag" / "run.json"));
    const auto& ref = j["reference"];
    EXPECT_EQ(ref["length_from"], "obstacle across the stream");
    EXPECT_EQ(ref["speed"], 1.0);
    EXPECT_NEAR(ref["length"].get<double>(), 0.16, 0.03);
    const double q = 0.5 * ref["density"].get<double>() * 1.0 * ref["length"].get<double>();
    for (const auto& row : rows) {
        EXPECT_NEAR(row[13], row[8] / q, 1e-9 * std::fabs(row[8] / q)) << row[0];
        EXPECT_NEAR(row[14], row[9] / q, 1e-9 * std::fabs(row[9] / q) + 1e-300) << row[0];
    }
    // The channel's own walls feel the flow's drag too, in their own columns.
    EXPECT_GT(last[10], 0);
    EXPECT_EQ(j["run"]["status"], "finished");
    EXPECT_EQ(j["run"]["exit_code"], 0);
    EXPECT_EQ(j["coefficients"]["Cd"]["mean"].is_number(), true);
    const auto& w = j["coefficients"]["window"];
    EXPECT_NEAR(w["from_time"].get<double>(), 20 * j["dt"].get<double>(), 1e-12);
    EXPECT_EQ(w["samples"], 21);
    // 40 steps hold no shedding cycle: no Strouhal number rather than a made-up one.
    EXPECT_TRUE(j["coefficients"]["St"].is_null());
    // The surface pressure at each dump, Cp = (p - p0) / q_ref, ordered by angle.
    const auto cp = csv_rows(dir_ / "drag" / "cp" / "cp-000000040.csv");
    ASSERT_GT(cp.size(), 8u);
    for (std::size_t k = 1; k < cp.size(); ++k) EXPECT_GE(cp[k][0], cp[k - 1][0]);
    EXPECT_GT(cp.front()[6], 0.5);  // the stagnation side
}

TEST_F(Outputs, StatisticsWindowFromTheCommandLine) {
    for (const char* bad : {"", ":", "abc", "3:1", "1:1", "1:2:3", "nan:", "1e999:"}) {
        const Result r = run({"--headless", "--stats-window", bad, "--case", "x"});
        EXPECT_EQ(r.status, 64) << bad;
        EXPECT_NE(r.err.find("--stats-window"), std::string::npos) << r.err;
    }
    const fs::path example = fs::path(KB_SOURCE_DIR) / "examples" / "channel";
    std::string grid = read_file(example / "grid.txt");
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"nend ", "30"},
                                     {"nfig ", "30"}, {"ndump ", "30"}}) {
        const std::size_t at = grid.find("\n" + key);
        ASSERT_NE(at, std::string::npos) << key;
        grid.replace(at + 1, grid.find('\n', at + 1) - at - 1, key + value);
    }
    write_file(dir_ / "grid.txt", grid);
    fs::copy_file(example / "bc.bmp", dir_ / "bc.bmp");
    {
        ASSERT_EQ(run({"--headless", "--stats-window", "0.03:0.1", "--case", "win"}).status, 0);
        const auto j = nlohmann::json::parse(read_file(dir_ / "win" / "run.json"));
        const double dt = j["dt"].get<double>();
        const auto& win = j["coefficients"]["window"];
        // The first recorded step at or after 0.03 s, up to the last step before 0.1 s.
        const int first = static_cast<int>(std::ceil(0.03 / dt - 1e-9));
        const int last = std::min(30, static_cast<int>(std::floor(0.1 / dt + 1e-9)));
        EXPECT_NEAR(win["from_time"].get<double>(), first * dt, 1e-12);
        EXPECT_NEAR(win["to_time"].get<double>(), last * dt, 1e-12);
        EXPECT_EQ(win["samples"], last - first + 1);
        // The mean is that of the history's Cd column over the same rows.
        const auto rows = csv_rows(dir_ / "win" / "history.csv");
        double sum = 0;
        for (int k = first; k <= last; ++k) sum += rows[k][13];
        EXPECT_NEAR(j["coefficients"]["Cd"]["mean"].get<double>(), sum / (last - first + 1),
                    1e-9);
    }
}

// A Taylor-Green vortex on a doubly periodic square: velocity decays as exp(-nu k^2 t) with
// k^2 = kx^2 + ky^2 for the mode that fits the periodic length nx*dx.
TEST_F(Outputs, ProbeFollowsTheTaylorGreenDecay) {
    std::map<int, std::string> values = {
        {3, "0"}, {4, "32"}, {5, "32"}, {6, "1.0"}, {7, "1.0"}, {8, "0"}, {9, "200"},
        {10, "2"}, {12, "1"}, {13, "0"}, {14, "0"}, {15, "1.7"}, {16, "1e-10"}, {17, "200"},
        {20, "3"}, {21, "100000"}, {24, "1.0"}, {25, "300"}, {53, "0.01"}, {54, "287"},
        {67, "4"}, {68, "100"}, {69, "100"}, {71, "2"}, {84, "100"}, {85, "1000"},
        {91, "1"}, {92, "0.01"}, {93, "1"},
    };
    write_grid(dir_, values);
    write_bmp(dir_ / "bc.bmp", 32, 32, [](int, int) -> std::uint32_t { return 0xFFFFFF; });
    write_file(dir_ / "probes.txt", "# where u peaks\n0.25 0.5\n");
    const Result r = run_case("tg");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string header;
    const auto rows = csv_rows(dir_ / "tg" / "probes.csv", &header);
    EXPECT_EQ(header,
              "step,time [s],u_x0.25_y0.5 [m/s],v_x0.25_y0.5 [m/s],p_minus_p0_x0.25_y0.5 [Pa],"
              "rho_x0.25_y0.5 [kg/m^3],T_x0.25_y0.5 [K],scalar_x0.25_y0.5 [1]");
    // The probe positions stay with the run's other inputs.
    EXPECT_EQ(read_file(dir_ / "tg" / "bkup" / "probes.txt"), "# where u peaks\n0.25 0.5\n");
    ASSERT_EQ(rows.size(), 201u);
    const double nu = 0.01, dx = 1.0 / 31, k = 2 * M_PI / (32 * dx);
    const auto& a = rows[50];
    const auto& b = rows[200];
    const double rate = std::log(a[2] / b[2]) / (b[1] - a[1]);
    EXPECT_NEAR(rate / (nu * 2 * k * k), 1.0, 0.03) << "rate " << rate;
    EXPECT_LT(a[2], 0);  // cos(pi) at y = 0.5
    EXPECT_NEAR(a[5], 1.0, 1e-12);

    // Mass stays put; kinetic energy decays at twice the velocity's rate.
    const auto hist = csv_rows(dir_ / "tg" / "history.csv");
    ASSERT_EQ(hist.size(), 201u);
    for (const auto& row : hist) EXPECT_EQ(row[2], hist[0][2]);
    EXPECT_NEAR(std::log(hist[50][3] / hist[200][3]) / (b[1] - a[1]) / (2 * rate), 1.0, 0.03);

    const std::string python = python_with("numpy");
    if (python.empty()) GTEST_SKIP() << "no Python with numpy";
    EXPECT_EQ(python_check(python, "tests/e2e/check_dump_reader.py",
                           "tg " + quoted(std::string(KB_SOURCE_DIR) + "/scripts")),
              0);
}

TEST_F(Outputs, BadProbeLinesAreReportedAndSkipped) {
    prepare();
    write_file(dir_ / "probes.txt", "0.5 0.25\n3 3\nhello\n");
    const Result r = run_case("pr");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("probes.txt line 2: point (3, 3) lies outside"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("probes.txt line 3"), std::string::npos);
    std::string header;
    EXPECT_EQ(csv_rows(dir_ / "pr" / "probes.csv", &header).size(), 5u);
    EXPECT_EQ(header.substr(0, 38), "step,time [s],u_x0.5_y0.25 [m/s],v_x0.");
}

TEST_F(Outputs, RenderWithAFixedRangeKeepsTheColourBarLabels) {
    prepare();
    ASSERT_EQ(run_case("ren").status, 0);
    // Without --range the labels must hold still as well, so the range has to be one for all
    // frames and not found again for each dump.
    for (const std::vector<std::string>& range :
         {std::vector<std::string>{"--range", "-0.5:1.5"}, std::vector<std::string>{}}) {
        std::vector<std::string> args = {"render", "ren", "--quantity", "2", "--cmap", "5"};
        args.insert(args.end(), range.begin(), range.end());
        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<Picture> frames;
        for (int step : {0, 2, 4})
            frames.push_back(read_bmp24(dir_ / "ren" / "render" / name9("frame-", step, ".bmp")));
        ASSERT_EQ(frames[0].w, 516);
        // The label row under the colour bar, and the bar itself.
        const Picture labels = crop(frames[0], 0, 64 + 3, 270, 32 - 3);
        for (const Picture& f : frames) EXPECT_TRUE(crop(f, 0, 64 + 3, 270, 32 - 3) == labels);
        // The step counter does change between frames.
        EXPECT_FALSE(crop(frames[0], 280, 64 + 3, 120, 14) == crop(frames[2], 280, 64 + 3, 120, 14));
        if (!range.empty()) {
            EXPECT_NE(r.err.find("range -5.000000e-01 to 1.500000e+00"), std::string::npos) << r.err;
        }
    }
    // Arguments that make no sense for this case end with 64: a range that runs backwards, a
    // quantity number that is not accepted, and a span of steps without a dump.
    EXPECT_EQ(run({"render", "ren", "--range", "2:1"}).status, 64);
    EXPECT_EQ(run({"render", "ren", "--quantity", "16"}).status, 64);
    EXPECT_EQ(run({"render", "ren", "--steps", "100:200"}).status, 64);

    // Only some steps, as PNG.
    ASSERT_EQ(run({"render", "ren", "--steps", "2:", "--png"}).status, 0);
    EXPECT_FALSE(fs::exists(dir_ / "ren" / "render" / name9("frame-", 0, ".png")));
    // The renders above left a BMP frame of step 0 in this folder. Its absence shows that a new
    // render clears old frames, even those of the other format.
    EXPECT_FALSE(fs::exists(dir_ / "ren" / "render" / name9("frame-", 0, ".bmp")));
    EXPECT_TRUE(fs::exists(dir_ / "ren" / "render" / name9("frame-", 4, ".png")));
}

TEST_F(Outputs, RenderVideoHasOneFramePerDump) {
    if (!have_program("ffmpeg") || !have_program("ffprobe")) GTEST_SKIP() << "no ffmpeg";
    prepare();
    ASSERT_EQ(run_case("vid").status, 0);
    // The space in the file name checks that it reaches ffmpeg as one argument.
    const Result r = run({"render", "vid", "--png", "--video", "out put.mp4"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(dir_ / "out put.mp4"));
    const fs::path count = dir_ / ".frames";
    // -count_frames decodes the stream and counts what comes out, so the number does not depend on
    // what the file header claims. Dumps at steps 0, 2 and 4 make three frames.
    const std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                            "stream=nb_read_frames -of csv=p=0 " +
                            quoted((dir_ / "out put.mp4").string()) + " > " + quoted(count.string());
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(std::stoi(read_file(count)), 3);
}

}  // namespace
}  // namespace kb::e2e

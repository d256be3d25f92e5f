/*
 * Builds the JSON text that describes a run, and writes text to a file through the platform's
 * atomic writer. run_description_json fills one object in stages, from case settings and dump
 * layout through parameters, derived values and probes to coefficients and run status. It only
 * reads the case and the run info, so it can be called again as a run moves on. The top-level keys
 * are the same for each run; what is not available becomes null.
 */
#include "casefiles/run_description.hpp"

#include "platform/files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace kb {

namespace {

const char* mode_name(int mode) {
    switch (mode) {
        case 0: return "constant-density low-speed";
        case 1: return "premixed reacting low-speed";
        case 2: return "non-premixed low-speed";
        case 3: return "compressible inviscid";
        default: return "unknown";
    }
}

// The table is indexed by the scheme number, so its order matters, and a new name needs the upper
// bound in the test raised as well.
const char* scheme_name(int scheme) {
    static const char* const names[] = {"Lo", "Hi", "lw", "LW", "WENO_LFR", "WENO_SW"};
    return scheme >= 0 && scheme <= 5 ? names[scheme] : "unknown";
}

// JSON has no NaN or infinity; such values are written as null rather than breaking the file.
nlohmann::ordered_json number(double v) {
    // NaN differs from itself, and infinity minus infinity is NaN, which differs from 0. For a
    // finite value both tests are false.
    if (v != v || v - v != 0) return nullptr;
    return v;
}

}  // namespace

// The mode changes only what the z and x fields mean and the unit of x; prefixes, names and order
// stay the same, so the file names do not depend on the mode.
std::vector<DumpFieldInfo> dump_field_infos(int mode) {
    const char* scalar = mode == 1   ? "density times progress variable"
                         : mode == 2 ? "density times mixture fraction"
                                     : "density times passive scalar";
    const char* x_meaning = mode == 3   ? "total energy per volume"
                            : mode == 1 ? "density times air fraction xi"
                                        : "unused (density-weighted second scalar)";
    const char* x_unit = mode == 3 ? "J/m^3" : "kg/m^3";
    return {
        {"ru", "rhou", "x-momentum per volume", "kg/(m^2 s)"},
        {"rv", "rhov", "y-momentum per volume", "kg/(m^2 s)"},
        {"r", "rho", "density", "kg/m^3"},
        {"z", "rhoz", scalar, "kg/m^3"},
        {"t", "T", "temperature", "K"},
        {"p", "p-p0", "pressure minus p0", "Pa"},
        {"x", "rhox", x_meaning, x_unit},
    };
}

std::string run_description_json(const Case& c, const RunInfo& info) {
    using json = nlohmann::ordered_json;
    // The ordered type keeps keys in the order they are inserted, so the order of the statements
    // below is the order in the file.
    json j;
    j["program"] = "kestrelbay";
    j["version"] = info.version;
    j["command_line"] = info.command_line;
    j["case"] = info.case_name;
    j["mode"] = c.mode;
    j["mode_name"] = mode_name(c.mode);
    j["scheme"] = c.scheme;
    j["scheme_name"] = scheme_name(c.scheme);
    j["nstages"] = c.nstages;
    j["treatment"] = {{"projection", number(c.line98)}};
    j["nx"] = c.nx;
    j["ny"] = c.ny;
    j["lx"] = number(c.lx);
    j["ly"] = number(c.ly);
    j["dx"] = number(c.dx);
    j["dy"] = number(c.dy);
    j["dt"] = number(c.dt);
    j["p0"] = number(c.p0);
    j["gamma"] = number(c.gamma);
    j["R"] = number(c.R);
    j["periodic"] = c.periodic;
    j["nstart"] = c.nstart;
    j["nend"] = c.nend;
    j["ndump"] = c.ndump;
    j["nfig"] = c.nfig;
    j["grid"] = {{"cell_centres", "x = i*dx, y = j*dy, i = 0..nx-1, j = 0..ny-1"},
                 {"layout", "nx*ny little-endian float64 per file, i fastest, row j = 0 "
                            "(bottom) first, no header"}};
    // The file entry is a printf pattern kept as text, not a finished name: "dump/ru-%09d.dat"
    // filled with 1200 gives dump/ru-000001200.dat.
    json fields = json::array();
    for (const DumpFieldInfo& d : dump_field_infos(c.mode))
        fields.push_back({{"file", std::string("dump/") + d.prefix + "-%09d.dat"},
                          {"name", d.name},
                          {"meaning", d.meaning},
                          {"unit", d.unit}});
    j["fields"] = fields;
    json dumps = json::array();
    for (const DumpEntry& d : info.dumps) dumps.push_back({{"step", d.step}, {"time", number(d.time)}});
    j["dumps"] = dumps;

    j["commit"] = info.commit;
    j["date"] = info.date;
    j["host"] = info.host;
    j["threads"] = info.threads;
    // Every value of grid.txt by name: its line, the number the file holds, the one used.
    json params = json::object();
    for (int k = 0; k < kParamValueCount; ++k) {
        // Indexed only when there is exactly one number per value line. Otherwise "read" is null
        // throughout, while "used" still comes from the case.
        const bool have = info.read_values.size() == static_cast<std::size_t>(kParamValueCount);
        // The two numbers can differ, as "used" is taken after defaults and truncation: an integer
        // value read as 200.7 is used as 200.
        params[value_name(k)] = {{"line", value_line(k)},
                                 {"read", have ? number(info.read_values[k]) : json(nullptr)},
                                 {"used", number(case_value(c, k))}};
    }
    for (int k = 0; k < kNamedValueCount; ++k) {
        const NamedValue& v = info.named[k];
        params[named_value_name(k)] = {{"line", v.line ? json(v.line) : json(nullptr)},
                                       {"read", v.given ? number(v.value) : json(nullptr)},
                                       {"used", number(named_case_value(c, k))}};
    }
    j["parameters"] = params;
    const Reference& r = info.reference;
    json derived = {{"dx", number(c.dx)},
                    {"dy", number(c.dy)},
                    {"dt", number(c.dt)},
                    {"nstages", c.nstages},
                    {"opset", c.opset},
                    {"gamma", number(c.gamma)},
                    {"rho_ref", number(c.rho_ref)},
                    {"scalar_on", c.scalar_on},
                    {"xi_on", c.xi_on}};
    // Density 1.2, speed 10, length 0.1 and viscosity 1.8e-5 give about 66667. Without a positive
    // viscosity the number has no meaning, and the division is not made.
    derived["reynolds_number"] =
        c.visc > 0 ? number(r.density * r.speed * r.length / c.visc) : json(nullptr);
    j["derived"] = derived;
    j["reference"] = {{"length", number(r.length)},     {"length_from", r.length_from},
                      {"speed", number(r.speed)},       {"speed_from", r.speed_from},
                      {"density", number(r.density)},   {"density_from", r.density_from},
                      {"moment_centre", {number(r.x), number(r.y)}},
                      {"stream_direction", {number(r.ex), number(r.ey)}}};
    json cells = json::object();
    for (const auto& [name, count] : info.cells) cells[name] = count;
    j["cells"] = cells;
    json probes = json::array();
    for (const ProbeInfo& p : info.probes)
        probes.push_back({{"x", number(p.x)}, {"y", number(p.y)}, {"columns", p.columns}});
    j["probes"] = probes;
    const CoefficientSummary& cs = info.coefficients;
    if (cs.available) {
        auto stats = [](const SeriesStats& st) {
            return json{{"mean", number(st.mean)}, {"rms", number(st.rms)}};
        };
        // Mean and rms need only the window, while the Strouhal number, the frequency and their
        // uncertainties depend on st_found. Their keys stay, with null, when no frequency was
        // found.
        j["coefficients"] = {
            {"window", {{"from_time", number(cs.from_time)},
                        {"to_time", number(cs.to_time)},
                        {"samples", cs.samples}}},
            {"Cd", stats(cs.cd)},
            {"Cl", stats(cs.cl)},
            {"Cm", stats(cs.cm)},
            {"St", cs.st_found ? number(cs.st) : json(nullptr)},
            {"St_uncertainty", cs.st_found ? number(cs.st_uncertainty) : json(nullptr)},
            {"lift_frequency", cs.st_found ? number(cs.frequency) : json(nullptr)},
            {"lift_frequency_uncertainty",
             cs.st_found ? number(cs.frequency_uncertainty) : json(nullptr)}};
    } else {
        j["coefficients"] = nullptr;
    }
    // A negative exit code means that there is none to report and is written as null; 0 is a real
    // code and is kept.
    j["run"] = {{"status", info.status},
                {"exit_code", info.exit_code >= 0 ? json(info.exit_code) : json(nullptr)},
                {"last_step", info.last_step},
                {"unconverged_solves", info.unconverged},
                {"wall_time_s", {{"setup", number(info.setup_seconds)},
                                 {"time_loop", number(info.loop_seconds)},
                                 {"total", number(info.total_seconds)}}}};
    // The library throws here if a string is not valid UTF-8, so texts such as the command line,
    // case name and host must be UTF-8 when they arrive in info.
    return j.dump(2) + "\n";
}

// Passes the text to the overload that takes a writing callback. The callback reports success only
// if fwrite took all bytes, so a short write counts as a failure, while an empty text succeeds
// with 0 of 0 bytes. err may be null and is left untouched on success.
bool write_file_atomically(const std::string& path, const std::string& text, std::string* err) {
    const bool ok = write_file_atomically(path, [&text](std::FILE* out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
    });
    if (!ok && err) *err = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

}  // namespace kb

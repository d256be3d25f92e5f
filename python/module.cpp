// The compiled half of the `kestrelbay` package: a case loaded and stepped as a headless
// run does, its arrays handed to numpy without copies.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "casefiles/checks.hpp"
#include "casefiles/dumps.hpp"
#include "casefiles/param_docs.hpp"
#include "casefiles/params.hpp"
#include "compressible/diagnostics.hpp"
#include "compressible/case_run.hpp"
#include "core/parallel.hpp"
#include "solver/health.hpp"

namespace py = pybind11;

namespace {

// The start perturbation's draws; the program seeds its own from the clock the same way.
std::mt19937& rng() {
    static std::mt19937 g{std::random_device{}()};
    return g;
}
int random_draw(int max) {
    if (max <= 0) return 0;
    return std::uniform_int_distribution<int>(0, max)(rng());
}

// The loaders read and write relative to the working folder; one case at a time may move it.
std::mutex& cwd_lock() {
    static std::mutex m;
    return m;
}

class InFolder {
public:
    explicit InFolder(const std::string& dir) : lock_(cwd_lock()) {
        ok_ = getcwd(back_, sizeof back_) != nullptr && chdir(dir.c_str()) == 0;
    }
    ~InFolder() {
        // Nothing to do if the old folder has gone; the next load names its own paths.
        if (ok_) static_cast<void>(chdir(back_) == 0);
    }
    bool ok() const { return ok_; }

private:
    std::lock_guard<std::mutex> lock_;
    char back_[PATH_MAX] = {};
    bool ok_ = false;
};

// Lives as long as the interpreter: never released at exit, after Python is gone.
PyObject* g_case_error = nullptr;

[[noreturn]] void raise_issues(const kb::Issues& found, const std::string& what) {
    py::list lines;
    std::string text = what;
    for (const kb::Issue& i : found.list) {
        py::list one;
        for (const std::string* l : {&i.line1, &i.line2, &i.line3})
            if (!l->empty()) one.append(*l);
        lines.append(py::make_tuple(i.blocking ? "refused" : "warning", one));
        if (i.blocking)
            for (const std::string* l : {&i.line1, &i.line2, &i.line3})
                if (!l->empty()) text += "\n  " + *l;
    }
    py::object err = py::reinterpret_borrow<py::object>(g_case_error)(text);
    err.attr("issues") = lines;
    PyErr_SetObject(g_case_error, err.ptr());
    throw py::error_already_set();
}

std::mutex& step_lock() {
    static std::mutex m;
    return m;
}

// Refuses a second use of a case from another Python thread while it steps.
class Busy {
public:
    explicit Busy(bool& flag) : flag_(flag) {
        if (flag_) throw std::runtime_error("this case is running in another thread");
        flag_ = true;
    }
    ~Busy() { flag_ = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& flag_;
};

py::list warnings_of(const kb::Issues& found) {
    py::list out;
    for (const kb::Issue& i : found.list) {
        if (i.blocking) continue;
        py::list one;
        for (const std::string* l : {&i.line1, &i.line2, &i.line3})
            if (!l->empty()) one.append(*l);
        out.append(one);
    }
    return out;
}

class PyCase {
public:
    PyCase(const std::string& path, const std::string& project) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path dir = fs::absolute(path, ec);
        if (ec || !fs::is_directory(dir, ec))
            raise_issues({}, "Cannot find the case folder " + path + ".");
        folder_ = dir.lexically_normal().string();
        while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
        project_ = project.empty() ? fs::path(folder_).filename().string() : project;
        // A project is a folder of the case, as at the program's prompt: never a path.
        if (project_.empty() || project_ == "." || project_ == ".." ||
            project_.find('/') != std::string::npos || project_.find('\0') != std::string::npos)
            raise_issues({}, "The project name " + project_ + " is not a plain folder name.");
        kb::Issues found = kb::load_case_quietly(folder_, project_, q_, random_draw);
        if (found.blocked()) raise_issues(found, "The case in " + path + " cannot run:");
        warnings_ = warnings_of(found);
        step_ = q_.c.nstart;
        kb::bind_carried_state(carried_, q_.f, q_.sealed);
    }

    // Steps until `steps` more are done or the time reaches `until`; with neither, to nend.
    int run(py::object steps, py::object until) {
        long long last = q_.c.nend;
        if (!steps.is_none()) last = static_cast<long long>(step_) + steps.cast<long long>();
        const bool timed = !until.is_none();
        const double t_end = timed ? until.cast<double>() : 0.0;
        if (last > INT_MAX) last = INT_MAX;
        int done = 0;
        kb::NonFinite bad;
        Busy busy(busy_);
        {
            py::gil_scoped_release unlocked;
            // The row loops' thread pool serves one step at a time, whichever case it is.
            std::lock_guard<std::mutex> one_step(step_lock());
            while (step_ < last && !(timed && step_ * q_.c.dt >= t_end)) {
                ++step_;
                kb::advance_step(q_.c, q_.f, q_.sealed, step_);
                ++done;
                bad = kb::find_non_finite(q_.c, q_.f);
                if (bad.field) break;
            }
        }
        if (bad.field) {
            kb::Issues found;
            found.block("The case diverged at step " + std::to_string(step_) + ".",
                        std::string("First non-finite value: ") + bad.field + " at cell (" +
                            std::to_string(bad.i) + ", " + std::to_string(bad.j) + ").");
            raise_issues(found, "The case diverged:");
        }
        return done;
    }

    // The step's dump in <case>/<project>/dump, as the program writes it: the seven files,
    // the solver state a restart reads, and the marker.
    std::string write_dump() {
        Busy busy(busy_);
        namespace fs = std::filesystem;
        const fs::path dir = fs::path(folder_) / project_;
        std::error_code ec;
        fs::create_directories(dir / "dump", ec);
        InFolder in(dir.string());
        kb::Issues found;
        if (!in.ok() || ec)
            found.block("Cannot create " + (dir / "dump").string() + ".");
        else
            found = kb::save_dumps(q_.c, q_.f, step_, kb::carried_state(carried_, q_.sealed));
        if (found.blocked()) raise_issues(found, "The dumps cannot be written:");
        return (dir / "dump").string();
    }

    py::dict fields(py::object self) {
        py::dict out;
        const auto ny = static_cast<py::ssize_t>(q_.f.ny), nx = static_cast<py::ssize_t>(q_.f.nx);
        const std::pair<const char*, kb::Field kb::Fields::*> named[] = {
            {"rho", &kb::Fields::rho},         {"rhou", &kb::Fields::rhou},
            {"rhov", &kb::Fields::rhov},       {"p", &kb::Fields::p},
            {"T", &kb::Fields::T},             {"scalar", &kb::Fields::rhoz},
            {"rhox", &kb::Fields::rhox},       {"omega", &kb::Fields::omega},
            {"bc_code", &kb::Fields::bc_code}, {"ic_code", &kb::Fields::ic_code},
            {"obj_code", &kb::Fields::obj_code},
        };
        for (const auto& [name, member] : named) {
            kb::Field& a = q_.f.*member;
            if (a.size() != static_cast<std::size_t>(nx * ny)) continue;
            out[name] = py::array_t<double>({ny, nx}, {nx * py::ssize_t(sizeof(double)),
                                                        py::ssize_t(sizeof(double))},
                                            a.data(), self);
        }
        return out;
    }

    // A derived quantity computed now, as the display computes it (in its scratch arrays,
    // which no step reads), copied out.
    py::array derived(const std::string& name) {
        Busy busy(busy_);
        const std::size_t n = q_.f.size();
        const double* from = nullptr;
        std::vector<double> ratio;
        if (name == "speed") {
            from = kb::flow_speed(q_.f);
        } else if (name == "vorticity") {
            from = kb::vorticity(q_.c, q_.f);
        } else if (name == "mach" && q_.c.compressible()) {
            from = kb::mach_number(q_.c, q_.f);
        } else if (name == "u" || name == "v") {
            const kb::Field& m = name == "u" ? q_.f.rhou : q_.f.rhov;
            ratio.resize(n);
            for (std::size_t k = 0; k < n; ++k) ratio[k] = m[k] / q_.f.rho[k];
            from = ratio.data();
        } else {
            throw py::key_error(name);
        }
        py::array_t<double> a({static_cast<py::ssize_t>(q_.f.ny), static_cast<py::ssize_t>(q_.f.nx)});
        std::copy(from, from + n, a.mutable_data());
        return a;
    }

    py::array coordinate(py::object self, bool x) {
        std::vector<double>& v = x ? xs_ : ys_;
        const int n = x ? q_.c.nx : q_.c.ny;
        const double d = x ? q_.c.dx : q_.c.dy;
        if (v.empty())
            for (int k = 0; k < n; ++k) v.push_back(k * d);  // cell k centred at k d
        return py::array_t<double>({static_cast<py::ssize_t>(n)}, {py::ssize_t(sizeof(double))},
                                   v.data(), self);
    }

    const kb::Case& c() const { return q_.c; }
    int step() const { return step_; }
    const std::string& folder() const { return folder_; }
    const std::string& project() const { return project_; }
    py::list warnings() const { return warnings_; }

private:
    kb::QuietCase q_;
    kb::CarriedState carried_;  // saved beside each dump, so a restart from it is exact
    bool busy_ = false;  // read and set under the interpreter lock
    std::string folder_, project_;
    int step_ = 0;
    std::vector<double> xs_, ys_;
    py::list warnings_;
};

// The --check table of a case folder: every value line, the value read and the one used.
py::dict check_folder(const std::string& folder) {
    kb::Case c;
    kb::ParamFile file;
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    kb::Issues found = kb::read_parameter_file((dir + "grid.txt").c_str(), c, file);
    if (found.blocked()) raise_issues(found, "Cannot read " + dir + "grid.txt:");
    found.add(kb::check_case(c, false));
    py::list rows;
    for (int k = 0; k < kb::kParamValueCount; ++k) {
        const kb::ParamValue& v = file.values[k];
        const bool reached = k < file.reached;
        py::dict row;
        row["name"] = kb::value_name(k);
        row["line"] = kb::value_line(k);
        row["read"] = reached && v.number_read ? py::object(py::float_(v.value)) : py::none();
        row["used"] = kb::case_value(c, k);
        row["meaning"] = kb::param_doc(k) ? kb::param_doc(k)->meaning : "";
        rows.append(row);
    }
    py::list issues;
    for (const kb::Issue& i : found.list) {
        py::list one;
        for (const std::string* l : {&i.line1, &i.line2, &i.line3})
            if (!l->empty()) one.append(*l);
        issues.append(py::make_tuple(i.blocking ? "refused" : "warning", one));
    }
    py::dict out;
    out["values"] = rows;
    out["issues"] = issues;
    out["dx"] = c.dx;
    out["dy"] = c.dy;
    out["dt"] = c.dt;
    return out;
}

// One dumped step of a finished case, read with the program's checks (marker, grid, hashes).
// None when none of the step's files is there; a damaged or partial dump raises CaseError.
py::object read_dump(const std::string& project, int step, int nx, int ny, double p0) {
    kb::Case c;
    c.nx = nx;
    c.ny = ny;
    c.p0 = p0;
    kb::Fields f;
    if (nx <= 0 || ny <= 0 || !kb::allocate_fields(f, nx, ny, 0, 0))
        raise_issues({}, "Cannot hold a " + std::to_string(nx) + " x " + std::to_string(ny) +
                             " grid.");
    kb::Issues found;
    bool none = false;
    {
        InFolder in(project);
        if (!in.ok()) {
            found.block("Cannot enter " + project + " to read its dumps.");
        } else {
            // Not dumped at all: neither a file nor the marker of the step is there.
            none = true;
            for (const char* prefix : {"ru", "rv", "r", "z", "t", "p", "x"}) {
                char name[64];
                std::snprintf(name, sizeof name, "dump/%s-%09d.dat", prefix, step);
                if (access(name, F_OK) == 0) none = false;
            }
            char marker[64];
            std::snprintf(marker, sizeof marker, "dump/step-%09d.ok", step);
            if (access(marker, F_OK) == 0) none = false;
            if (!none) found = kb::load_dumps(c, f, step, false);
        }
    }
    if (none) return py::none();
    if (found.blocked()) raise_issues(found, "The dump of step " + std::to_string(step) + " cannot be read:");
    py::dict out;
    const std::pair<const char*, kb::Field kb::Fields::*> named[] = {
        {"rhou", &kb::Fields::rhou}, {"rhov", &kb::Fields::rhov}, {"rho", &kb::Fields::rho},
        {"rhoz", &kb::Fields::rhoz}, {"T", &kb::Fields::T},       {"p-p0", &kb::Fields::pcorr},
        {"rhox", &kb::Fields::rhox}, {"p", &kb::Fields::p},
    };
    for (const auto& [name, member] : named) {
        py::array_t<double> a({static_cast<py::ssize_t>(ny), static_cast<py::ssize_t>(nx)});
        std::copy((f.*member).begin(), (f.*member).end(), a.mutable_data());
        out[name] = a;
    }
    return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "Kestrelbay's solver: cases loaded, stepped and dumped in-process.";
    g_case_error = PyErr_NewException("kestrelbay.CaseError", PyExc_ValueError, nullptr);
    m.attr("CaseError") = py::handle(g_case_error);
    m.def("check", &check_folder, py::arg("path"));
    m.def("read_dump", &read_dump, py::arg("project"), py::arg("step"), py::arg("nx"),
          py::arg("ny"), py::arg("p0"));
    m.def("set_threads", &kb::set_threads, py::arg("n"),
          "Threads for the row loops (0: as the program picks); returns the count in use.");
    m.def("thread_count", &kb::thread_count);
    py::class_<PyCase>(m, "Case")
        .def(py::init<const std::string&, const std::string&>(), py::arg("path"),
             py::arg("project") = "")
        .def("run", &PyCase::run, py::arg("steps") = py::none(), py::arg("until") = py::none())
        .def("write_dump", &PyCase::write_dump)
        .def("_arrays", [](py::object self) { return self.cast<PyCase&>().fields(self); })
        .def("_derived", &PyCase::derived, py::arg("name"))
        .def_property_readonly("x", [](py::object self) {
            return self.cast<PyCase&>().coordinate(self, true);
        })
        .def_property_readonly("y", [](py::object self) {
            return self.cast<PyCase&>().coordinate(self, false);
        })
        .def_property_readonly("step", &PyCase::step)
        .def_property_readonly("time", [](const PyCase& s) { return s.step() * s.c().dt; })
        .def_property_readonly("dt", [](const PyCase& s) { return s.c().dt; })
        .def_property_readonly("nx", [](const PyCase& s) { return s.c().nx; })
        .def_property_readonly("ny", [](const PyCase& s) { return s.c().ny; })
        .def_property_readonly("mode", [](const PyCase& s) { return s.c().mode; })
        .def_property_readonly("nend", [](const PyCase& s) { return s.c().nend; })
        .def_property_readonly("folder", &PyCase::folder)
        .def_property_readonly("project", &PyCase::project)
        .def_property_readonly("warnings", &PyCase::warnings);
}

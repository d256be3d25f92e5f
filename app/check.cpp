/*
 * Reads a case's parameter file, runs the checks on it and prints what they made of each value,
 * without advancing a time step. One Case is filled by the reader, then altered by the checks, and
 * the printing helpers compare it with the ParamFile that keeps the raw entries. Problems from
 * reading, checking and classifying cells gather in one Issues list, printed last, which also
 * decides the exit status.
 */
#include "app/check.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/project.hpp"
#include "casefiles/checks.hpp"
#include "casefiles/images.hpp"
#include "casefiles/param_docs.hpp"
#include "casefiles/params.hpp"
#include "core/fields.hpp"
#include "core/pressure_treatment.hpp"
#include "platform/kit.hpp"

namespace kb {

namespace {

// Six significant digits: 0.00123456789 prints as 0.00123457, and 1234567 as 1.23457e+06.
std::string number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

void print_issues(const Issues& issues) {
    for (const Issue& i : issues.list) {
        std::printf("%s:", i.blocking ? "refused" : "warning");
        for (const std::string* line : {&i.line1, &i.line2, &i.line3}) {
            // A copy is trimmed, as the issue is const; a trailing line break would split the one
            // output line each issue gets.
            std::string text = *line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (!text.empty()) std::printf(" %s", text.c_str());
        }
        std::printf("\n");
    }
}

// The values the pressure solve works with, which under the sealed treatment are not all
// the values read.
void print_pressure(const Case& c) {
    const PressureSettings s = pressure_settings(c);
    if (s.treatment == PressureTreatment::Sealed) {
        // An unchanged tol is explained by its meaning; a changed one shows both the value read
        // and the floor that replaced it.
        const std::string why = s.tol == c.tol ? "residual relative to the source"
                                               : number(c.tol) + " read, floored at " +
                                                     number(kSealedTolFloor);
        std::printf("pressure: sealed treatment, tol %s (%s), itmax %d multigrid cycles a "
                    "solve, prelax not used\n",
                    number(s.tol).c_str(), why.c_str(), s.itmax);
    } else if (s.treatment == PressureTreatment::Standard) {
        std::printf("pressure: standard treatment, tol %s (a solve ends after a block of 10 "
                    "sweeps that changes p by at most 10 tol), itmax %d sweeps a solve (%d "
                    "blocks of 10), prelax %s\n",
                    number(s.tol).c_str(), s.itmax, s.itmax / 10, number(s.prelax).c_str());
    }
}

void print_table(const Case& c, const ParamFile& file) {
    std::printf("%4s  %-10s  %-14s  %-14s  %s\n", "line", "name", "label", "value read",
                "meaning (and the value used, where the checks replaced it)");
    for (int k = 0; k < kParamValueCount; ++k) {
        const ParamValue& v = file.values[k];
        // Entries from file.reached on were not read from the file, so their label and value
        // columns must not pass for input.
        const bool reached = k < file.reached;
        double used = case_value(c, k);
        // The solve's own tol stands in here, so a floored value shows up in the [used: ...] note.
        if (std::string(value_name(k)) == "tol" && sealed_projection(c))
            used = pressure_settings(c).tol;
        // Integer entries are compared without their fraction: 2.7 read and 2 used counts as no
        // change.
        const double read = value_is_int(k) ? std::trunc(v.value) : v.value;
        std::string meaning = param_doc(k) ? param_doc(k)->meaning : "";
        if (meaning.size() > 60) {
            // 57 bytes and the dots make 60. The cut backs off UTF-8 continuation bytes: with a
            // two-byte character at 56 and 57 it moves to 56, dropping that character whole.
            std::size_t cut = 57;
            while (cut > 0 && (static_cast<unsigned char>(meaning[cut]) & 0xC0) == 0x80) --cut;
            meaning = meaning.substr(0, cut) + "...";
        }
        std::string shown = reached ? (v.number_read ? number(v.value) : "(none: 0)") : "(not reached)";
        std::printf("%4d  %-10s  %-14s  %-14s  %s", value_line(k), value_name(k),
                    reached ? v.label.substr(0, 14).c_str() : "", shown.c_str(), meaning.c_str());
        // NaN differs from itself, so without the second test a NaN kept as read would be reported
        // as replaced.
        if (used != read && !(std::isnan(used) && std::isnan(read)))
            std::printf("  [used: %s%s%s]", number(used).c_str(),
                        param_doc(k) && *param_doc(k)->rule ? "; " : "",
                        param_doc(k) ? param_doc(k)->rule : "");
        std::printf("\n");
    }
}

}  // namespace

int run_check(const ProgramOptions& options) {
    // The inputs a run would read: the program directory's, or a finished case's backup.
    std::string folder;
    bool analysis = false;
    if (options.have_case) {
        RunState run;
        parse_project_entry(options.case_text, run);
        analysis = run.analysis_mode != 0;
        if (analysis) folder = run.project_name + "/bkup/";
    }
    Case c;
    ParamFile file;
    Issues issues = read_parameter_file((folder + "grid.txt").c_str(), c, file);
    if (issues.blocked()) {
        std::printf("kestrelbay: cannot read %sgrid.txt\n", folder.c_str());
        print_issues(issues);
        return kExitInputProblem;
    }
    // Must come before the table, which shows the values as the checks leave them.
    issues.add(check_case(c, analysis));
    print_table(c, file);
    std::printf("\ndx %.6e, dy %.6e, dt %.6e, scheme %s, nstages %d, opset %d%s\n", c.dx, c.dy,
                c.dt, scheme_known(c.scheme) ? kSchemes[c.scheme].name : "?", c.nstages, c.opset,
                pressure_treatment_summary(c).c_str());
    print_pressure(c);

    // The fields are sized by nx and ny, so cells are counted only for a case that nothing has
    // blocked.
    if (!issues.blocked()) {
        kit_use_headless(true);
        if (kit_init() == 0) {
            ImagePlanes img;
            Issues read = read_condition_images_from(folder, c, img);
            Fields f;
            if (!read.blocked() && allocate_fields(f, c.nx, c.ny, 0, 0)) {
                // The images are brought to the grid's size before the cells are classified from
                // them.
                resample_images(img, c.nx, c.ny);
                classify_cells(c, f, img);
                const CellCounts n = count_cells(f);
                std::printf("cells: %s\n", describe_counts(n).c_str());
                read.add(diagnose_classification(c, img, n));
            }
            // Added even when reading the images was blocked, so the reason still reaches the list
            // below.
            issues.add(read);
            kit_end();
        }
    }
    // Warnings count too: a case with only warnings still returns kExitInputProblem.
    if (issues.empty()) {
        std::printf("nothing wrong found\n");
        return 0;
    }
    std::printf("\n");
    print_issues(issues);
    return kExitInputProblem;
}

}  // namespace kb

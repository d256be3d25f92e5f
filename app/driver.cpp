#include "app/driver.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "app/issue_screens.hpp"
#include "app/prompt.hpp"
#include "app/run_state.hpp"
#include "casefiles/checks.hpp"
#include "casefiles/dumps.hpp"
#include "casefiles/images.hpp"
#include "casefiles/params.hpp"
#include "compressible/boundary.hpp"
#include "compressible/euler.hpp"
#include "platform/kit.hpp"
#include "solver/fields.hpp"
#include "solver/init.hpp"
#include "solver/integrate.hpp"
#include "solver/lowspeed_step.hpp"
#include "solver/projection.hpp"
#include "view/display.hpp"
#include "view/keys.hpp"
#include "view/panel.hpp"
#include "view/probe.hpp"
#include "view/view_state.hpp"

namespace kb {

CaseWindow case_window(int nx, int ny, int scale) {
    CaseWindow w{};
    w.field_x0 = scale * nx < 512 ? (512 - scale * nx) / 2 : 0;
    w.win_w = scale * nx + 2 * w.field_x0 + RunState::margin_left + RunState::margin_right;
    w.win_h = scale * ny + RunState::panel_h + RunState::margin_top;
    return w;
}

void write_timing_log(std::FILE* out, int nstart, int nend, const std::vector<int>& step_ms) {
    std::fprintf(out, "Time Step ,    Computational Time / Step [ms] \n");
    for (long long s = static_cast<long long>(nstart) + 1; s <= nend; ++s) {
        const int ms = s >= 1 && s <= static_cast<long long>(step_ms.size())
                           ? step_ms[static_cast<std::size_t>(s - 1)]
                           : 0;
        std::fprintf(out, "%10d %10d \n", static_cast<int>(s), ms);
    }
}

namespace {

const char* scheme_name(int scheme) {
    static const char* const names[] = {"Lo", "Hi", "lw", "LW", "WENO_LFR", "WENO_SW"};
    return scheme >= 0 && scheme <= 5 ? names[scheme] : "?";
}

// Headless progress on stderr: one rewritten line on a terminal, else a line every few seconds.
class Progress {
public:
    void start(int first_step) {
        using clock = std::chrono::steady_clock;
        tty_ = isatty(STDERR_FILENO) != 0;
        begin_ = last_ = clock::now();
        first_step_ = first_step;
        printed_ = false;
    }

    void update(int step, int nend, double eps) {
        using namespace std::chrono;
        const auto now = steady_clock::now();
        const double since_last = duration<double>(now - last_).count();
        if (step != nend && since_last < (tty_ ? 0.25 : 5.0)) return;
        last_ = now;
        const double elapsed = duration<double>(now - begin_).count();
        const double done = step - first_step_ + 1;
        const double rate = elapsed > 0 ? done / elapsed : 0;
        const long long left = rate > 0 ? static_cast<long long>((nend - step) / rate) : 0;
        std::fprintf(stderr, "%sstep %d/%d  %.1f steps/s  eps %.2e  left %lld:%02lld:%02lld%s",
                     tty_ ? "\r" : "", step, nend, rate, eps, left / 3600, left / 60 % 60,
                     left % 60, tty_ ? "\033[K" : "\n");
        printed_ = true;
    }

    void finish() {
        if (tty_ && printed_) std::fputc('\n', stderr);
        printed_ = false;
    }

private:
    bool tty_ = false, printed_ = false;
    int first_step_ = 0;
    std::chrono::steady_clock::time_point begin_, last_;
};

enum class CaseEnd { Finished, Abandoned };

struct Session {
    explicit Session(const ProgramOptions& o) : options(o) {}

    const ProgramOptions& options;
    Case c;
    Fields f;
    Sealed sealed;  // the sealed pressure treatment's state, when the case asks for it
    int unconverged_steps = 0;
    double worst_unconverged = 0;
    RunState run;
    ViewState view;
    Issues issues;
    int logo = -1, badge = -1;
    bool kit_started = false;
    std::string program_dir;
    std::FILE* timing = nullptr;
    Progress progress;

    bool headless_batch() const { return options.headless && options.have_case; }

    void back_to_program_dir() {
        if (chdir(program_dir.c_str()) != 0)
            std::perror("kestrelbay: returning to the program directory");
    }

    void blocking(const std::string& line) {
        issues.line1 = line;
        show_blocking_issue(run, issues);
    }

    // Start-up surface of every pass; false when the kit cannot start.
    bool startup_surface(bool first_pass) {
        const int prev_w = run.win_w, prev_h = run.win_h;
        run.bg_colour = make_colour(6, 6, 12);
        c.nx = 64;
        c.ny = 32;
        c.scale = 8;
        c.lx = 1.0;
        c.ly = 0.5;
        c.dx = 1.0 / 63;
        c.dy = 0.5 / 31;
        run.case_abort = 0;
        run.win_w = 516;
        run.win_h = 288;
        run.field_x0 = 0;
        run.title = "Kestrelbay ver 4.0";
        set_window_title(run.title.c_str());
        set_windowed(1);
        while (window_minimised()) {
            set_window_icon(104);
            wait_ms(100);
            pump_or_exit();
        }
        set_window_icon(101);
        int x = 0, y = 0;
        get_window_position(&x, &y);
        set_screen_mode(516, 288, 16, 60);
        if (!first_pass) set_window_position(x + (prev_w - 516) / 2, y + (prev_h - 288) / 2);
        if (!kit_started) {
            set_kit_log(0);
            set_window_resizable(1, 1);
            set_run_when_inactive(1);
            allow_multiple_instances(1);
            if (kit_init() == -1) return false;
            kit_started = true;
            set_draw_target_back_buffer();
            set_transparent_colour(255, 0, 0);
            logo = load_resource_picture(102);
            badge = load_resource_picture(103);
        }
        set_draw_target_back_buffer();
        return true;
    }

    // The checks have already refused sizes the surface could not have.
    void case_surface() {
        run.bg_colour = make_colour(12, 12, 24);
        run.caption = run.title + " - case: " + run.entry_text;
        const CaseWindow w = case_window(c.nx, c.ny, c.scale);
        run.field_x0 = w.field_x0;
        run.win_w = w.win_w;
        run.win_h = w.win_h;
        set_window_title(run.caption.c_str());
        int x = 0, y = 0;
        get_window_position(&x, &y);
        set_screen_mode(run.win_w, run.win_h, 16, 60);
        set_window_position(x + (516 - run.win_w) / 2, std::max(5, y + (288 - run.win_h) / 2));
        set_draw_target_back_buffer();
    }

    // Arrays, images and the start state; Abandoned after any blocking problem.
    CaseEnd load_case() {
        read_case_parameters(c, run, issues);
        if (run.case_abort) return CaseEnd::Abandoned;
        check_case_parameters(c, run, view, issues);
        if (run.case_abort) return CaseEnd::Abandoned;
        case_surface();

        if (!allocate_fields(f, c.nx, c.ny, c.np, std::max(c.nend, 0))) {
            blocking("Not enough memory for the field arrays of a " + std::to_string(c.nx) +
                     " x " + std::to_string(c.ny) + " grid.");
            return CaseEnd::Abandoned;
        }
        sealed = Sealed{};
        unconverged_steps = 0;
        worst_unconverged = 0;
        if (sealed_projection(c) && !run.analysis_mode && !sealed_allocate(sealed, c)) {
            blocking("Not enough memory for the pressure solver of a " + std::to_string(c.nx) +
                     " x " + std::to_string(c.ny) + " grid.");
            return CaseEnd::Abandoned;
        }
        int ic_loaded = 0;
        {
            ImagePlanes img;
            probe_condition_images(c, run, img, issues);
            if (run.case_abort) return CaseEnd::Abandoned;
            if (!allocate_image_planes(img, c.nx, c.ny)) {
                blocking("Not enough memory for the condition images.");
                return CaseEnd::Abandoned;
            }
            read_condition_images(c, run, view, img, issues);
            if (run.case_abort) return CaseEnd::Abandoned;
            resample_images(img, c.nx, c.ny);
            classify_cells(c, f, img);
            shift_objects_to_start(c, f);
            ic_loaded = img.ic_loaded;
        }  // image planes released here

        run.step = c.nstart;
        if (!run.analysis_mode) {
            if (c.nstart == 0) {
                init_fields(c, f, ic_loaded);
                apply_boundary_conditions(c, f, 0);
                apply_boundary_conditions(c, f, 0);
            } else {
                load_dumps(c, f, run, issues);
                if (run.perturb_on_restart) perturb_velocity(c, f);
                if (run.case_abort) return CaseEnd::Abandoned;
                apply_boundary_conditions(c, f, 0);
            }
        } else if (c.nstart == 0) {
            search_dump(1, run.analysis_step_given, c, f, run, view, issues);
        } else {
            load_dumps(c, f, run, issues);
            if (run.case_abort) return CaseEnd::Abandoned;
        }
        // The panel of the first frame would otherwise show the previous case's clock.
        run.sim_time = run.step * c.dt;
        run.step_time = 0;
        std::copy(f.rho.begin(), f.rho.end(), f.rho_hist2.begin());
        std::copy(f.rho.begin(), f.rho.end(), f.rho_hist1.begin());
        std::copy(f.rho.begin(), f.rho.end(), f.rho_hist0.begin());
        if (run.timing_log) {
            std::fill(f.step_ms.begin(), f.step_ms.end(), 0);
            timing = std::fopen("CompTime.txt", "w");
            if (!timing) std::perror("kestrelbay: CompTime.txt");
        }
        set_font_size(12);
        set_font_thickness(4);
        return CaseEnd::Finished;
    }

    void print_summary() const {
        if (!options.headless) return;
        std::fprintf(stderr,
                     "kestrelbay: case \"%s\"%s: mode %d, nx %d, ny %d, dx %.6e, dy %.6e, "
                     "dt %.6e, scheme %s, nstages %d, opset %d",
                     run.project_name.c_str(), run.analysis_mode ? " (analysis)" : "", c.mode,
                     c.nx, c.ny, c.dx, c.dy, c.dt, scheme_name(c.scheme), c.nstages, c.opset);
        if (sealed_projection(c))
            std::fprintf(stderr, ", projection sealed, dt limit %s", lowspeed_dt_limit_name(c));
        std::fputc('\n', stderr);
    }

    // An unconverged pressure solve is said, never passed on silently; a run that keeps
    // failing gets every thousandth after the first ten, and a count at the end.
    void report_pressure_solve() {
        if (!sealed_projection(c) || sealed.step.converged) return;
        ++unconverged_steps;
        worst_unconverged = std::max(worst_unconverged, sealed.step.residual);
        if (unconverged_steps <= 10 || unconverged_steps % 1000 == 0)
            std::fprintf(stderr,
                         "kestrelbay: warning: step %d: pressure solve stopped unconverged after "
                         "%d cycles, relative residual %.2e (tol %.2e)\n",
                         run.step, sealed.step.cycles, sealed.step.residual, c.tol);
    }

    static void settle() {
        wait_ms(1);
        pump_or_exit();
    }

    // A headless run whose script has ended can never be resumed or closed by hand.
    static bool input_gone() {
        return kit_headless() && kit_input_exhausted() && any_input(7) == 0;
    }

    // One interaction pass, repeated while paused. True when the case is to be closed.
    bool interaction_pass(bool fig_due, bool dump_due) {
        do {
            if (window_minimised() && !fig_due && !dump_due) {
                // Paused and minimised: keep pumping so the window can be restored.
                if (run.paused) {
                    wait_ms(100);
                    pump_or_exit();
                }
                continue;
            }
            draw_display(c, f, view, run);
            settle();
            get_mouse_position(&view.mouse_x, &view.mouse_y);
            settle();
            draw_probe(c, f, view, run);
            settle();
            draw_profiles(c, f, view, run);
            settle();
            if (run.paused) draw_paused_overlay(c, f, view, run);
            settle();
            if (fig_due && !run.paused) save_figure(run);
            settle();
            if (dump_due && !run.paused) save_dumps(c, f, run, issues);
            settle();
            handle_keys(c, view, run);
            pause_menu(run);
            if (run.close_request) return true;
            present_frame();
            clear_screen();
            if (run.paused && input_gone()) exit_closed();
        } while (run.paused);
        return false;
    }

    // Filtering, end-of-step boundaries, outputs and the interaction pass. True: close.
    bool finish_step() {
        const int step = run.step;
        if (c.nfilter != 0 && step % c.nfilter == 0) filter_step(c, f);
        apply_boundary_conditions(c, f, 1);
        run.sim_time = step * c.dt;
        const bool fig_due = (c.nfig != 0 && step % c.nfig == 0) || step == c.nend;
        const bool dump_due = (c.ndump != 0 && step % c.ndump == 0) || step == c.nend;
        return interaction_pass(fig_due, dump_due);
    }

    void record_step_time(long long t0) {
        run.step_time = static_cast<int>(now_ms() - t0);
        if (run.step >= 1 && static_cast<std::size_t>(run.step) <= f.step_ms.size())
            f.step_ms[static_cast<std::size_t>(run.step) - 1] = run.step_time;
        if (options.headless) progress.update(run.step, c.nend, f.eps);
    }

    void first_frame() {
        draw_display(c, f, view, run);
        if (c.nstart == 0) save_figure(run);
        settle();
        if (c.nstart == 0) save_dumps(c, f, run, issues);
        settle();
        present_frame();
        clear_screen();
    }

    void time_loop() {
        const bool lowspeed = c.mode >= 0 && c.mode <= 2;
        if (!lowspeed && c.mode != 3) return;
        progress.start(c.nstart + 1);
        for (long long s = static_cast<long long>(c.nstart) + 1; s <= c.nend; ++s) {
            run.step = static_cast<int>(s);
            const long long t0 = now_ms();
            if (lowspeed) {
                lowspeed_step(c, f, sealed);
                report_pressure_solve();
            } else
                compressible_step(c, f);
            if (finish_step()) break;
            if (!lowspeed) {
                wait_ms(c.wait);
                pump_or_exit();
            }
            record_step_time(t0);
        }
        progress.finish();
    }

    void snapshot_frame() {
        clear_screen();
        draw_display(c, f, view, run);
        draw_profiles(c, f, view, run);
        draw_paused_overlay(c, f, view, run);
        save_figure(run);
        const Colour violet = make_colour(188, 19, 254);
        const int w = run.win_w, h = run.win_h, ph = RunState::panel_h;
        draw_line(10, 0, 10, h - ph, violet, 21);
        draw_line(0, h - ph - 10, w, h - ph - 10, violet, 21);
        draw_line(w - 10, h - ph, w - 10, 0, violet, 21);
        draw_line(w, 10, 0, 10, violet, 21);
        set_font_size(36);
        set_font_thickness(9);
        set_font_style(3);
        draw_text(w / 2 - 105, h / 2 - 40, "Snap Shot!", make_colour(75, 0, 130),
                  make_colour(255, 255, 255));
        set_font_style(0);
        set_font_size(12);
        set_font_thickness(4);
    }

    void analysis_loop() {
        int shown = INT_MIN;
        for (;;) {
            run.paused = 1;
            run.sim_time = run.step * c.dt;
            if (options.headless && run.step != shown) {
                shown = run.step;
                std::fprintf(stderr, "kestrelbay: showing step %d\n", shown);
            }
            draw_display(c, f, view, run);
            get_mouse_position(&view.mouse_x, &view.mouse_y);
            draw_probe(c, f, view, run);
            draw_profiles(c, f, view, run);
            draw_paused_overlay(c, f, view, run);
            handle_keys(c, view, run);
            pause_menu(run);
            search_dump(0, 0, c, f, run, view, issues);
            const bool snapshot = run.snapshot_request == 100;
            if (snapshot) snapshot_frame();
            present_frame();
            clear_screen();
            if (snapshot) {
                wait_ms(500);
                pump_or_exit();
                run.snapshot_request = 0;
            }
            if (run.close_request) break;
            wait_ms(20);
            pump_or_exit();
            // Headless replays end with their input script.
            if (input_gone()) break;
        }
        run.paused = 0;
        run.close_request = 0;
    }

    void end_of_case() {
        run.close_request = 0;
        back_to_program_dir();
        if (timing) {
            write_timing_log(timing, c.nstart, c.nend, f.step_ms);
            std::fclose(timing);
            timing = nullptr;
        }
        if (unconverged_steps > 0)
            std::fprintf(stderr,
                         "kestrelbay: warning: %d steps ended with an unconverged pressure solve "
                         "(worst relative residual %.2e)\n",
                         unconverged_steps, worst_unconverged);
    }

    // Project selection for one pass; false when a headless --case text is refused.
    bool choose_project(bool first_pass, int* status) {
        std::string refused;
        if (first_pass && options.have_case) {
            parse_project_entry(options.case_text, run);
            if (project_name_allowed(run.project_name, &refused) &&
                enter_case_directory(run.project_name, &refused))
                return true;
            if (options.headless) {
                std::fprintf(stderr, "kestrelbay: %s\n", refused.c_str());
                *status = kExitInputProblem;
                return false;
            }
        }
        select_project(c, run, logo, badge, refused);
        return true;
    }

    int end_program(int status) {
        free_image(view.bg_image);
        if (kit_started) kit_end();
        return status;
    }

    int main_loop() {
        for (bool first_pass = true;; first_pass = false) {
            if (!startup_surface(first_pass)) {
                std::fprintf(stderr, "kestrelbay: %s%s\n", kit_error(),
                             options.headless ? "" : "; use --headless to run without a display");
                return kExitNoWindow;
            }
            int status = 0;
            if (!choose_project(first_pass, &status)) return end_program(status);
            if (load_case() == CaseEnd::Abandoned) {
                back_to_program_dir();
                if (headless_batch()) return end_program(kExitInputProblem);
                continue;
            }
            print_summary();
            if (run.analysis_mode) {
                analysis_loop();
            } else {
                first_frame();
                time_loop();
            }
            end_of_case();
            // A dump that could not be written leaves the blocking flag set.
            if (headless_batch())
                return end_program(run.case_abort ? kExitInputProblem : kExitCaseDone);
        }
    }
};

}  // namespace

int run_program(const ProgramOptions& options) {
    // SDL falls back to an invisible off-screen window when there is no display, which
    // would leave the prompt waiting for ever.
    if (!options.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "kestrelbay: no display to open the window on (DISPLAY is not set); "
                             "use --headless to run without a display\n");
        return kExitNoWindow;
    }
    kit_use_headless(options.headless);
    if (!options.input_script.empty()) {
        std::string err;
        if (kit_load_input_script(options.input_script.c_str(), &err) != 0) {
            std::fprintf(stderr, "kestrelbay: %s\n", err.c_str());
            return kExitUsage;
        }
    }
    Session s(options);
    s.run.headless = options.headless;
    char here[4096];
    if (!getcwd(here, sizeof here)) {
        std::perror("kestrelbay: reading the program directory");
        return kExitUsage;
    }
    s.program_dir = here;
    return s.main_loop();
}

}  // namespace kb

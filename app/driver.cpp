#include "app/driver.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/analysis.hpp"
#include "app/case_run.hpp"
#include "app/issue_screens.hpp"
#include "app/loading.hpp"
#include "app/outputs.hpp"
#include "app/prompt.hpp"
#include "app/signals.hpp"
#include "app/thread_watch.hpp"
#include "casefiles/checks.hpp"
#include "casefiles/coefficients.hpp"
#include "casefiles/probes.hpp"
#include "casefiles/dumps.hpp"
#include "casefiles/images.hpp"
#include "core/run_state.hpp"
#include "solver/boundary.hpp"
#include "compressible/euler.hpp"
#include "platform/files.hpp"
#include "platform/kit.hpp"
#include "resources/resources.hpp"
#include "core/fields.hpp"
#include "solver/init.hpp"
#include "solver/integrate.hpp"
#include "solver/health.hpp"
#include "solver/lowspeed_step.hpp"
#include "solver/projection.hpp"
#include "view/case_defaults.hpp"
#include "view/display.hpp"
#include "view/keys.hpp"
#include "view/panel.hpp"
#include "view/probe.hpp"
#include "view/view_state.hpp"

namespace kb {

static_assert(kFrameStartWidth == kStartupWidth && kFrameStartHeight == kStartupHeight,
              "the run state starts with the kit's start-up surface");

// A field narrower than 512 pixels is centred in that width: nx 64 at scale 4 is 256 wide, so
// field_x0 is 128 and the field area 256 + 2 * 128 = 512 before the margins. A wider field starts
// at 0.
CaseWindow case_window(int nx, int ny, int scale) {
    CaseWindow w{};
    w.field_x0 = scale * nx < 512 ? (512 - scale * nx) / 2 : 0;
    w.win_w = scale * nx + 2 * w.field_x0 + RunState::margin_left + RunState::margin_right;
    w.win_h = scale * ny + RunState::panel_h + RunState::margin_top;
    return w;
}

// Writes a row for each step from nstart + 1 to nend, with 0 for one that has no entry in step_ms.
// Step s is kept in element s - 1, so nstart 100 and nend 103 give rows 101 to 103 from elements
// 100 to 102. The 64-bit counter lets the loop end even when nend is the largest int.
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

    // Returns without printing until the interval has passed, 0.25 s on a terminal and 5 s
    // elsewhere, except at step nend, which is printed regardless so that the last line shows the
    // finished run.
    void update(int step, int nend, double eps, long long misses, double worst) {
        using namespace std::chrono;
        const auto now = steady_clock::now();
        const double since_last = duration<double>(now - last_).count();
        if (step != nend && since_last < (tty_ ? 0.25 : 5.0)) return;
        last_ = now;
        const double elapsed = duration<double>(now - begin_).count();
        // Counts the steps of this run, not of the case: a restart whose first step is 101 has
        // done 10 at step 110, which keeps the rate right.
        const double done = step - first_step_ + 1;
        const double rate = elapsed > 0 ? done / elapsed : 0;
        const long long left = rate > 0 ? static_cast<long long>((nend - step) / rate) : 0;
        char unconverged[80] = "";
        if (misses > 0)
            std::snprintf(unconverged, sizeof unconverged, "  unconverged %lld (worst %.2e)",
                          misses, worst);
        // The carriage return goes back over the previous line and the escape sequence clears what
        // a longer one left behind. A remainder of 3725 s prints as 1:02:05.
        std::fprintf(stderr, "%sstep %d/%d  %.1f steps/s  eps %.2e%s  left %lld:%02lld:%02lld%s",
                     tty_ ? "\r" : "", step, nend, rate, eps, unconverged, left / 3600,
                     left / 60 % 60, left % 60, tty_ ? "\033[K" : "\n");
        printed_ = true;
    }

    // Ends the rewritten line so that the next message starts on its own. Clearing printed_ makes
    // a repeated call print nothing.
    void finish() {
        if (tty_ && printed_) std::fputc('\n', stderr);
        printed_ = false;
    }

private:
    bool tty_ = false, printed_ = false;
    int first_step_ = 0;
    std::chrono::steady_clock::time_point begin_, last_;
};

// load_case returns Finished when the case is ready to run, not when it has run.
enum class CaseEnd { Finished, Abandoned };

struct Session {
    explicit Session(const ProgramOptions& o) : options(o) {}

    const ProgramOptions& options;
    Case c;
    Fields f;
    Sealed sealed;  // the sealed pressure treatment's state, when the case asks for it
    CarriedState carried;  // saved beside each dump so that a restart repeats the run
    CellCounts cells;
    RunState run;
    ViewState view;
    int logo = -1, badge = -1;
    bool kit_started = false;
    std::string program_dir;
    Progress progress;
    ThreadWatch thread_watch;
    bool warned_unconverged = false;
    PressureSettings pressure;     // what tol and itmax mean for this case
    PressureReport case_pressure;  // every pressure solve of the case so far
    bool outputs_failed = false;
    int stopped_by = 0;  // the signal that ended the run early
    long long last_solve_pump_ms = 0;
    // Meaningful only while run.diverged_step is 0 or more.
    NonFinite diverged_at;

    bool headless_batch() const { return options.headless && options.have_case; }

    void back_to_program_dir() {
        if (chdir(program_dir.c_str()) != 0)
            std::perror("kestrelbay: returning to the program directory");
    }

    void blocking(const std::string& line) { show_issue(run, Issue{true, line, {}, {}}); }

    // The first output that cannot be written is said once (a folder that refuses one file
    // refuses the rest); a headless run stops there rather than run on without output.
    void output_failed(const Issues& found) {
        if (found.empty() || outputs_failed) return;
        outputs_failed = true;
        said(found);
    }

    void save_figure_or_say() {
        errno = 0;
        if (save_chosen_figure(c, run)) return;
        // (a refusal before any file was touched leaves no errno: say what the writer did)
        if (errno == 0) errno = EIO;
        Issues found;
        found.block("Cannot write the figure of step " + std::to_string(run.step) +
                        " into the figs directory.",
                    std::string("figs/ cannot be written: ") + std::strerror(errno) + ".");
        output_failed(found);
    }

    // Shows what a loader found; false when the case cannot go on.
    bool said(const Issues& found) { return show_issues(run, found); }

    // Checks and defaults of a freshly read case, then the per-case resets of run and view.
    bool check_parameters() {
        // The checks run first because they can replace values in c, which is then handed to the
        // view reset. The resets happen even when a problem blocks, as the issues are shown last.
        const Issues found = check_case(c, run.analysis_mode);
        reset_view_for_case(c, view, run.analysis_mode);
        run.pause_request = 0;
        run.paused = 0;
        run.snapshot_request = false;
        return said(found);
    }

    // Start-up surface of every pass; false when the kit cannot start.
    bool startup_surface(bool first_pass) {
        const int prev_w = run.win_w, prev_h = run.win_h;
        run.bg_colour = make_colour(6, 6, 12);
        run.case_abort = 0;
        run.win_w = kStartupWidth;
        run.win_h = kStartupHeight;
        run.field_x0 = 0;
        run.title = kProgramTitle;
        set_window_title(run.title.c_str());
        while (window_minimised()) {
            set_window_icon(kIconWaiting);
            wait_ms(100);
            pump_or_exit();
        }
        set_window_icon(kIconRunning);
        int x = 0, y = 0;
        get_window_position(&x, &y);
        set_screen_mode(kStartupWidth, kStartupHeight, 16, 60);
        if (!first_pass) set_window_position(x + (prev_w - kStartupWidth) / 2,
                                                y + (prev_h - kStartupHeight) / 2);
        if (!kit_started) {
            set_window_resizable(1, 1);
            if (kit_init() == -1) return false;
            kit_started = true;
            set_transparent_colour(255, 0, 0);
            logo = load_resource_picture(kLogoPicture);
            badge = load_resource_picture(kBadgePicture);
        }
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
        // The case window is centred on the start-up window it replaces, but its y is kept at 5 or
        // more: with y 40 and a window 200 taller, 40 - 100 = -60 becomes 5.
        set_window_position(x + (kStartupWidth - run.win_w) / 2,
                            std::max(5, y + (kStartupHeight - run.win_h) / 2));
    }

    // Arrays, images and the start state; Abandoned after any blocking problem.
    CaseEnd load_case() {
        mark_case_setup_start();
        view.panel_note.clear();
        if (!load_parameters(c, run)) return CaseEnd::Abandoned;
        if (!run.analysis_mode) remove_stale_temporaries_of_case();
        if (!check_parameters()) return CaseEnd::Abandoned;
        case_surface();

        if (!said(allocate_case(c, run.analysis_mode != 0, f, sealed))) return CaseEnd::Abandoned;
        bind_carried_state(carried, f, sealed);
        if (!size_view_planes(view, c.nx, c.ny)) {
            blocking("Not enough memory for the display of a " + std::to_string(c.nx) + " x " +
                     std::to_string(c.ny) + " grid.");
            return CaseEnd::Abandoned;
        }
        int ic_loaded = 0;
        {
            ImagePlanes img;
            if (!said(probe_condition_images(c, run.analysis_mode, img)))
                return CaseEnd::Abandoned;
            if (!allocate_image_planes(img, c.nx, c.ny)) {
                blocking("Not enough memory for the condition images.");
                return CaseEnd::Abandoned;
            }
            if (!load_condition_images(c, run, view, img)) return CaseEnd::Abandoned;
            place_cells(c, f, img);
            cells = count_cells(f);
            said(diagnose_classification(c, img, cells));
            shift_objects_to_start(c, f);
            ic_loaded = img.ic_loaded;
        }  // image planes released here

        run.step = c.nstart;
        run.diverged_step = -1;
        run.pressure = PressureReport{};
        pressure = pressure_settings(c);
        case_pressure = PressureReport{};
        warned_unconverged = false;
        outputs_failed = false;
        if (!run.analysis_mode) {
            if (c.nstart == 0) {
                start_fields(c, f, ic_loaded);
            } else {
                if (!said(restart_fields(c, f, run.step, run.perturb_on_restart != 0, &carried, &sealed)))
                    return CaseEnd::Abandoned;
            }
        } else if (c.nstart == 0) {
            // A dump found is a dump loaded, which asks for new particles.
            const int reseed = view.reseed_request;
            view.reseed_request = 0;
            const int from = run.analysis_step_given ? run.analysis_step : 0;
            search_dump(true, run.analysis_step_given != 0, c, f, run, view);
            char note[64];
            std::snprintf(note, sizeof note, run.analysis_step_given ? "no dump from step %d on"
                                                                     : "no dump after step %d",
                          from);
            view.panel_note = view.reseed_request ? "" : note;
            view.reseed_request |= reseed;
        } else if (!said(load_dumps(c, f, run.step, true))) {
            return CaseEnd::Abandoned;
        }
        // The panel of the first frame would otherwise show the previous case's clock.
        run.sim_time = run.step * c.dt;
        run.step_time = 0;
        if (!carried.restored) seed_density_history(f);
        carried.restored = false;
        if (run.timing_log) std::fill(f.step_ms.begin(), f.step_ms.end(), 0);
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
                     c.nx, c.ny, c.dx, c.dy, c.dt,
                     scheme_known(c.scheme) ? kSchemes[c.scheme].name : "?", c.nstages, c.opset);
        std::fprintf(stderr, "%s\n", pressure_treatment_summary(c).c_str());
        std::fprintf(stderr, "kestrelbay: cells: %s\n", describe_counts(cells).c_str());
        if (run.analysis_mode) return;
        // The scales of the force coefficients, where there is a body to take them from.
        std::vector<unsigned char> obstacle;
        if (find_obstacles(f, obstacle) || cells.object > 0)
            std::fprintf(stderr, "kestrelbay: coefficient reference: %s\n",
                         describe_reference(reference_values(c, f, obstacle)).c_str());
    }

    static void settle() {
        wait_ms(1);
        pump_or_exit();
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
            if (fig_due && !run.paused) save_figure_or_say();
            settle();
            if (dump_due && !run.paused) output_failed(save_dumps(c, f, run.step, carried_state(carried, sealed)));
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

    // Outputs and the interaction pass after a step. True: close.
    bool finish_step() {
        const int step = run.step;
        run.sim_time = step * c.dt;
        // The step that first breaks is written out: its figure and dumps show where.
        const NonFinite bad = find_non_finite(c, f);
        // A null field means that no non-finite value was found; otherwise both outputs below are
        // forced, whatever their intervals.
        if (bad.field) {
            run.diverged_step = step;
            diverged_at = bad;
        }
        // Zero intervals are tested first to keep them out of the modulo. With nfig 50 and nend
        // 120, figures fall on steps 50, 100 and 120.
        const bool fig_due = (c.nfig != 0 && step % c.nfig == 0) || step == c.nend || bad.field;
        const bool dump_due =
            (c.ndump != 0 && step % c.ndump == 0) || step == c.nend || bad.field;
        step_outputs(c, f, run, fig_due && !run.paused, dump_due && !run.paused);
        return interaction_pass(fig_due, dump_due);
    }

    // Between blocks of pressure sweeps (or before each multigrid solve) the window is kept
    // alive, paced by `wait`.
    // Escape seen while a long step solves opens the menu at once, over the last frame,
    // rather than when the step is done; the step then finishes and the answer acts.
    PressureHooks pressure_hooks() {
        return {[](void* self) {
                    Session& s = *static_cast<Session*>(self);
                    wait_ms(s.c.wait);
                    pump_or_exit();
                    s.menu_during_step();
                },
                this,
                [](void* self) {
                    // Often (every multigrid cycle): a pump at most every 20 ms.
                    Session& s = *static_cast<Session*>(self);
                    if (kit_headless()) return;
                    const long long now = now_ms();
                    if (now - s.last_solve_pump_ms < 20) return;
                    s.last_solve_pump_ms = now;
                    pump_or_exit();
                    s.menu_during_step();
                }};
    }

    void menu_during_step() {
        if (!kit_headless() && run.pause_request == 0 && key_pressed(KEY_ESCAPE)) {
            run.pause_request = 1;
            pause_menu(run, true);
        }
    }

    void record_step_time(long long t0) {
        run.step_time = static_cast<int>(now_ms() - t0);
        if (run.step >= 1 && static_cast<std::size_t>(run.step) <= f.step_ms.size())
            f.step_ms[static_cast<std::size_t>(run.step) - 1] = run.step_time;
        if (case_pressure.misses > 0 && !warned_unconverged) {
            warned_unconverged = true;
            progress.finish();  // ends a rewritten progress line first
            std::fprintf(stderr,
                         "kestrelbay: warning: step %d: the pressure solve stopped at itmax "
                         "(%d) with residual %.2e above tol (%.2e)\n",
                         run.step, pressure.itmax, case_pressure.worst, pressure.tol);
        }
        if (options.headless)
            progress.update(run.step, c.nend, run.pressure.residual, case_pressure.misses,
                            case_pressure.worst);
    }

    void first_frame() {
        draw_display(c, f, view, run);
        if (c.nstart == 0) save_figure_or_say();
        settle();
        if (c.nstart == 0) output_failed(save_dumps(c, f, run.step, carried_state(carried, sealed)));
        begin_case_outputs(c, f, run, cells);
        settle();
        present_frame();
        clear_screen();
    }

    // Headless: say where and end the case. Window: hold the broken step on screen, paused,
    // until the user closes the case.
    void stop_diverged() {
        progress.finish();
        std::fprintf(stderr, "kestrelbay: diverged at step %d (first non-finite: %s at cell (%d, %d))\n",
                     run.diverged_step, diverged_at.field, diverged_at.i, diverged_at.j);
        if (options.headless && input_gone()) return;
        // Unpausing ends interaction_pass but not this loop, which pauses again: the broken step
        // is left by closing the case, or by the end of a headless script.
        while (!run.close_request) {
            run.paused = 1;
            if (interaction_pass(false, false)) break;
            if (options.headless && input_gone()) break;
        }
        run.paused = 0;
    }

    // Left by a run killed between writing a file and renaming it into place.
    static void remove_stale_temporaries_of_case() {
        remove_stale_temporaries(".", {"run.json", "CompTime.txt"});
        remove_stale_temporaries("dump", {".dat", ".bin", ".ok", "markers"});
        remove_stale_temporaries("figs", {".bmp", ".png"});
        remove_stale_temporaries("bkup", {"grid.txt", ".bmp"});
        remove_stale_temporaries("vtk", {".vti", ".pvd"});
    }

    // The step just ended is written out (its dumps, unless it was a dump step anyway),
    // so that the case restarts from it.
    void stop_on_signal(const int sig) {
        progress.finish();
        stopped_by = sig;
        const bool dumped = c.ndump != 0 && run.step % c.ndump == 0;
        if (!dumped) {
            const Issues found = save_dumps(c, f, run.step, carried_state(carried, sealed));
            if (!found.empty()) {
                output_failed(found);
                return;
            }
            extra_dump_outputs(c, f, run);
        }
        std::fprintf(stderr,
                     "kestrelbay: %s: stopped after step %d with its dumps written; to go on, "
                     "set nstart to %d in grid.txt and run the case again\n",
                     stop_signal_name(sig), run.step, run.step);
    }

    void time_loop() {
        const bool lowspeed = c.lowspeed();
        if (!lowspeed && !c.compressible()) return;
        if (outputs_failed && options.headless) return;
        progress.start(c.nstart + 1);
        thread_watch.start();
        for (long long s = static_cast<long long>(c.nstart) + 1; s <= c.nend; ++s) {
            run.step = static_cast<int>(s);
            const long long t0 = now_ms();
            thread_watch.step_begins();
            run.pressure = advance_step(c, f, sealed, run.step, pressure_hooks());
            case_pressure.add(run.pressure);
            if (std::string line; thread_watch.step_ends(&line, &view.panel_note)) {
                progress.finish();
                std::fprintf(stderr, "%s\n", line.c_str());
            }
            if (finish_step()) break;
            if (run.diverged_step >= 0) {
                record_step_time(t0);
                stop_diverged();
                break;
            }
            if (outputs_failed && options.headless) break;
            if (const int sig = s < c.nend ? stop_signal() : 0) {
                record_step_time(t0);
                stop_on_signal(sig);
                break;
            }
            if (!lowspeed) {
                wait_ms(c.wait);
                pump_or_exit();
            }
            record_step_time(t0);
        }
        progress.finish();
    }

    void end_of_case() {
        if (case_pressure.misses > 0)
            std::fprintf(stderr,
                         "kestrelbay: the pressure solve stopped unconverged in %lld stages "
                         "(worst residual %.2e, tol %.2e, itmax %d)\n",
                         case_pressure.misses, case_pressure.worst, pressure.tol, pressure.itmax);
        if (!run.analysis_mode) {
            const bool diverged = run.diverged_step >= 0;
            const bool done = run.step >= c.nend && !diverged;
            const char* status = diverged ? "diverged" : done ? "finished" : "stopped";
            // A run ended by a signal exits with its own status.
            int code = -1;
            if (headless_batch())
                code = run.case_abort ? kExitInputProblem
                       : diverged     ? kExitDiverged
                       : stopped_by   ? stopped_status(stopped_by)
                                      : kExitCaseDone;
            finish_case_outputs(run, status, code);
        }
        end_case_outputs();
        run.close_request = 0;
        // Written whole at the end, never through a link planted under the name.
        if (run.timing_log && !write_file_atomically("CompTime.txt", [this](std::FILE* out) {
                write_timing_log(out, c.nstart, c.nend, f.step_ms);
                return !std::ferror(out);
            }))
            std::perror("kestrelbay: CompTime.txt");
        back_to_program_dir();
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
        select_project(run, logo, badge, refused);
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
                remove_empty_case_folders(run.project_name);
                if (headless_batch()) return end_program(kExitInputProblem);
                continue;
            }
            print_summary();
            if (run.analysis_mode) {
                analysis_loop(c, f, run, view);
            } else {
                first_frame();
                time_loop();
            }
            end_of_case();
            // A dump that could not be written leaves the blocking flag set.
            if (headless_batch() && stopped_by && !run.case_abort)
                return end_program(stopped_status(stopped_by));
            if (headless_batch())
                return end_program(run.case_abort              ? kExitInputProblem
                                   : run.diverged_step >= 0 ? kExitDiverged
                                                            : kExitCaseDone);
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
    if (options.headless) catch_stop_signals();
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

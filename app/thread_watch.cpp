#include "app/thread_watch.hpp"

#include <cstdio>

#include "core/parallel.hpp"

namespace kb {

void ThreadWatch::start() {
    on_ = !threads_chosen() && default_threads() > 1;
    if (!on_) return;
    tuner_.start(default_threads());
    set_threads_for_now(tuner_.threads());
}

bool ThreadWatch::step_ends(std::string* line, std::string* panel_note) {
    if (!on_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!note_.empty() && now >= note_until_) {
        if (*panel_note == note_) panel_note->clear();
        note_.clear();
    }
    const double s = std::chrono::duration<double>(now - t0_).count();
    const int before = tuner_.threads();
    const int next = tuner_.after_step(s);
    if (next != before) set_threads_for_now(next);
    double full_rate = 0, rate = 0;
    int chosen = 1;
    if (!tuner_.take_step_down_notice(&full_rate, &rate, &chosen)) return false;
    // Fewer threads that are only as fast (a grid too small to share out) are taken quietly:
    // the notice is for a machine whose other programs make the threads slower.
    if (full_rate >= 0.8 * rate) return false;
    char text[256];
    std::snprintf(text, sizeof text,
                  "kestrelbay: other programs keep the cores busy: %d threads ran %.3g steps/s, "
                  "%d thread%s %.3g; the solver runs on %d from now on and tries more now and then "
                  "(--threads N fixes the count)",
                  default_threads(), full_rate, chosen, chosen == 1 ? "" : "s", rate, chosen);
    *line = text;
    std::snprintf(text, sizeof text, "cores busy: %d thread%s", chosen, chosen == 1 ? "" : "s");
    note_ = text;
    *panel_note = note_;
    note_until_ = now + std::chrono::seconds(8);
    return true;
}

}  // namespace kb

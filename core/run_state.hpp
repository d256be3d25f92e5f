// Driver state shared with the loaders and the view: run flags, prompt options, window geometry.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/pressure_treatment.hpp"

namespace kb {

inline constexpr const char* kProgramTitle = "Kestrelbay ver " KB_VERSION;

// The kit's drawing value (platform/kit.hpp declares the same alias); the state below stays
// free of the kit so that the solver layers never reach it.
using Colour = std::uint32_t;
// The kit's start-up surface, before a case sizes the window (app/ checks that they agree).
inline constexpr int kFrameStartWidth = 516, kFrameStartHeight = 288;

// Where the field sits in the window: the view draws with this and nothing else of the run.
struct FrameGeometry {
    int win_w = kFrameStartWidth, win_h = kFrameStartHeight, field_x0 = 0;
    static constexpr int margin_left = 2, margin_right = 2, margin_top = 2, panel_h = 30;
    Colour bg_colour = 0;
    // Top-left pixel of grid cell (0, ny - 1).
    int field_left() const { return margin_left + field_x0; }
    int field_top() const { return margin_top; }
};

struct RunState : FrameGeometry {
    int step = 0;
    double sim_time = 0;
    int step_time = 0;
    int case_abort = 0, close_request = 0, paused = 0, pause_request = 0;
    bool snapshot_request = false;
    int diverged_step = -1;  // first step with a non-finite field, -1 while all is finite
    PressureReport pressure;  // the last step's pressure solves (reset per case)
    // options typed at the project prompt
    int analysis_mode = 0, analysis_step_given = 0, analysis_step = 0;
    int timing_log = 0, perturb_on_restart = 0;
    std::string entry_text, project_name;
    std::string title = kProgramTitle, caption;
    // headless: screens print their lines to stderr instead of waiting for Enter
    bool headless = false;
};

// One issue screen: up to three message lines; blocking ones stop the case.
struct Issue {
    bool blocking = false;
    std::string line1, line2, line3;
};

// What a loader found, in the order it found it; the driver shows them.
struct Issues {
    std::vector<Issue> list;

    void block(std::string l1, std::string l2 = {}, std::string l3 = {}) {
        list.push_back({true, std::move(l1), std::move(l2), std::move(l3)});
    }
    void warn(std::string l1, std::string l2 = {}, std::string l3 = {}) {
        list.push_back({false, std::move(l1), std::move(l2), std::move(l3)});
    }
    void add(const Issues& more) { list.insert(list.end(), more.list.begin(), more.list.end()); }
    bool blocked() const {
        for (const Issue& i : list)
            if (i.blocking) return true;
        return false;
    }
    bool empty() const { return list.empty(); }
};

}  // namespace kb

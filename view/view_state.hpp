// Display and interaction state owned by the view.
#pragma once

#include <string>
#include <vector>

namespace kb {

struct ViewState {
    // colour field
    int fixed_range_var = 1000;
    double range_min = 0, range_max = 0;
    std::string quantity_label, mode_tag, scheme_label;
    // background picture
    int bg_overlay = 0, bg_loaded = 0, bg_has_transparent = 0, bg_image = -1;
    // overlays and keys
    int vector_colour = 1, outline_colour = 1, particle_saved = 1, show_timing = 0;
    int reseed_request = 0, inject_x = 0, inject_y = 0, inject_side = 0;
    // probe and profiles
    int mouse_x = 0, mouse_y = 0;
    int profile_clicks = 0, profile_p1[2] = {0, 0}, profile_p2[2] = {0, 0};
    double user_levels[50] = {};
    int user_level_count = 0;
    long long level_change_ms = -100000;
    // Shown on the panel in the colour bar's place while set (a replay without data).
    std::string panel_note;
    // Frames drawn from dumps one after another (render): no particle moves or is seeded.
    bool replayed_frames = false;
    // The view's own nx x ny planes (display_planes sizes them per case): the field as shown
    // (row 0 at the top; the probe and profiles read it), and two for isolines and arrows.
    std::vector<double> shown, scratch_a, scratch_b;
};

}  // namespace kb

/*
 * Prepares the view state for a case. One function gives all three drawing planes one value per
 * grid cell, or releases them together on failure; the other derives colours, switches and the
 * range choice from the case, with 1 standing in for a zero colour or particle code.
 */
#include "view/case_defaults.hpp"

#include <cstddef>
#include <new>
#include <stdexcept>

#include "core/fields.hpp"

namespace kb {

bool size_view_planes(ViewState& view, int nx, int ny) {
    const std::size_t n = static_cast<std::size_t>(nx > 0 ? nx : 0) * (ny > 0 ? ny : 0);
    static_assert(kViewPlanes == 3);
    try {
        for (auto* plane : {&view.shown, &view.scratch_a, &view.scratch_b}) plane->assign(n, 0.0);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (view.shown.size() == n && view.scratch_a.size() == n && view.scratch_b.size() == n)
        return true;
    // Swapping with an empty vector frees the storage too, where clear() could keep the capacity.
    for (auto* plane : {&view.shown, &view.scratch_a, &view.scratch_b}) std::vector<double>().swap(*plane);
    return false;
}

void reset_view_for_case(const Case& c, ViewState& view, bool analysis_mode) {
    view.vector_colour = c.vector != 0 ? c.vector : 1;
    view.outline_colour = c.outline != 0 ? c.outline : 1;
    view.show_timing = 0;
    // Cleared per case so a background overlay never carries over from the previous case;
    // loading bg.bmp sets it again.
    view.bg_overlay = c.dispvar == 0 ? 1 : 0;
    view.particle_saved = c.particle != 0 ? c.particle : 1;
    if (analysis_mode) view.reseed_request = 1;
    view.profile_clicks = 0;
    view.profile_p1[0] = view.profile_p1[1] = 0;
    view.profile_p2[0] = view.profile_p2[1] = 0;
    view.user_level_count = 0;
    // With both limits zero, draw_colour_field scales to the data unless dispvar is itself 1000.
    view.fixed_range_var = (c.vmax == 0 && c.vmin == 0) ? 1000 : c.dispvar;
}

}  // namespace kb

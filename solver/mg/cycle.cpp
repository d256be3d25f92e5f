/*
 * Recurses from level l down to the coarsest, which the dense inverse solves directly, smoothing
 * before each descent and again after the return.
 */
#include "solver/mg/cycle.hpp"

#include "solver/mg/coarsest.hpp"
#include "solver/mg/smoother.hpp"
#include "solver/mg/transfer.hpp"

namespace kb::mg {

void vcycle(Multigrid& mg, std::size_t l, const CycleShape& shape) {
    MgLevel& L = mg.levels[l];
    if (l + 1 == mg.levels.size()) {
        solve_coarsest(mg, L);
        return;
    }
    const bool fine = l == 0;
    const float w = fine ? shape.fine_w : kCoarseOverRelax;
    SmoothShape pre;
    pre.sweeps = fine ? shape.fine_pre : shape.coarse_pre;
    pre.first = 0;
    pre.w = pre.last_w = w;
    pre.from_zero = true;
    pre.wrap_x = mg.wrap_x;
    pre.wrap_y = mg.wrap_y;
    SmoothShape post = pre;
    post.sweeps = fine ? shape.fine_post : shape.coarse_post;
    post.first = shape.post_first;
    // Only the finest level can end on a different weight; coarser ones keep w throughout.
    post.last_w = fine ? shape.last_w : w;
    // By then x holds the first smoothing and the coarse correction, which a start from zero would
    // discard.
    post.from_zero = false;

    smooth(L, pre);
    restrict_residual(mg, l);
    vcycle(mg, l + 1, shape);
    prolong_from(mg, l);
    smooth(L, post);
}

}  // namespace kb::mg

// The solve's tuned constants, in one place, each with the reason for its value.
#pragma once

namespace kb::mg {

// Red-black Gauss-Seidel sweeps of a V-cycle, per level, before and after its coarse
// correction; the colour the sweeps after it start with; the finest level's over-relaxation
// (the coarser levels take kCoarseOverRelax), and that of the cycle's very last half-sweep.
struct CycleShape {
    int fine_pre, fine_post, coarse_pre, coarse_post;
    int post_first;
    float fine_w, last_w;
};

// The iteration's cycle.
// - post_first 0: the sweeps after the correction start with the colour the sweeps before it
//   started with, so the last colour of one cycle is the first of the next, whose update then
//   has almost nothing to do (0.1 per cycle instead of 0.05).
// - fine_w 1.35: over-relaxing the finest level as well brings a cycle to about 0.03 (1e-8
//   from zero in six cycles on the benchmark's channel, alike from 128 x 64 to 1024 x 512).
// - last_w 0.9: an over-relaxed last half-sweep leaves a third of its colour's residual in
//   place; the next cycle clears it at once, but the stopping test would count it.
constexpr CycleShape kForwardCycle{1, 4, 3, 4, 0, 1.35f, 0.9f};

// Conjugate gradients need a symmetric preconditioner: sweeps reversed on the way up, no
// over-relaxation on the finest level.
constexpr CycleShape kSymmetricCycle{2, 2, 3, 3, 1, 1.0f, 1.0f};

// The coarsening stops at a level of at most this many cells, which is solved exactly (its
// dense inverse fits eight accumulators of sixteen rows).
constexpr int kDirectCells = 128;

// Over-relaxation of every level below the finest (the same on the way up with the colours
// reversed keeps the cycle symmetric).
constexpr float kCoarseOverRelax = 1.3f;

// A cycle of the iteration that cuts the residual by less than this hands over to conjugate
// gradients: the cycle alone cuts it by about 0.03 where it suits the layout.
constexpr double kStall = 0.15;

}  // namespace kb::mg

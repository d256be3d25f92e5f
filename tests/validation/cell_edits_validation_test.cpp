// A wall painted into the running channel example and erased again, stepped as a headless
// run steps it: the edit between steps, dt from the flow when asked. Labelled `validation`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/case_run.hpp"
#include "casefiles/checks.hpp"
#include "platform/kit.hpp"
#include "solver/edits.hpp"
#include "solver/health.hpp"

namespace {

bool kit_ready() {
    static const bool ready = [] {
        kb::kit_use_headless(true);
        return kb::kit_init() == 0;
    }();
    return ready;
}

// Across 45 of the channel's 62 fluid rows (73 %), from the bottom wall up, far behind the
// cylinder.
constexpr int kI0 = 100, kI1 = 103, kJ0 = 1, kJ1 = 45;

struct Outcome {
    int diverged_at = -1;
    double worst_face_flux = 0;  // over the columns, steps 450 to 599
    double worst_wall_speed = 0;
    double worst_wall_face = 0;  // mass flux through the faces of the painted cells
    double smallest_dt = 1e300;
    double time = 0;
    kb::QuietCase q;
};

void run_channel(bool edits, bool adaptive, Outcome& out, double until = 1e300) {
    ASSERT_TRUE(kit_ready());
    const std::string folder = std::string(KB_SOURCE_DIR) + "/examples/channel";
    ASSERT_FALSE(kb::load_case_quietly(folder, "channel", out.q).blocked());
    kb::Case& c = out.q.c;
    kb::Fields& f = out.q.f;
    kb::Sealed& s = out.q.sealed;
    ASSERT_EQ(c.line98, 1.0);
    const double cap = c.dt;
    const int nx = c.nx, ny = c.ny;
    const auto at = [nx](int i, int j) { return static_cast<std::size_t>(j) * nx + i; };
    for (int step = 1; step <= c.nend && out.time < until; ++step) {
        if (edits && (step == 200 || step == 600)) {
            kb::CellEdit e;
            e.op = step == 200 ? kb::EditOp::Paint : kb::EditOp::Erase;
            e.code = kb::CELL_WALL;
            e.i0 = kI0, e.i1 = kI1, e.j0 = kJ0, e.j1 = kJ1;
            EXPECT_EQ(kb::apply_cell_edit(c, f, s, e), (kI1 - kI0 + 1) * (kJ1 - kJ0 + 1));
        }
        if (adaptive) c.dt = kb::flow_time_step(c, f, cap);
        out.smallest_dt = std::min(out.smallest_dt, c.dt);
        out.time += c.dt;
        kb::advance_step(c, f, s, step);
        if (kb::find_non_finite(c, f).field) {
            out.diverged_at = step;
            return;
        }
        if (!edits || step < 450 || step >= 600) continue;
        // Volume flux through the east faces of every column against the inflow's.
        const auto column = [&](int i) {
            double q = 0;
            for (int j = 1; j < ny - 1; ++j) q += s.fx[at(i, j)] / f.rho[at(i, j)] * c.dy;
            return q;
        };
        const double inflow = column(0);
        for (int i = 1; i < nx - 1; ++i)
            out.worst_face_flux = std::max(out.worst_face_flux, std::fabs(column(i) / inflow - 1));
        for (int j = kJ0; j <= kJ1; ++j)
            for (int i = kI0; i <= kI1; ++i) {
                const std::size_t k = at(i, j);
                out.worst_wall_speed =
                    std::max({out.worst_wall_speed, std::fabs(f.rhou[k]), std::fabs(f.rhov[k])});
                out.worst_wall_face = std::max({out.worst_wall_face, std::fabs(s.fx[k]),
                                                std::fabs(s.fy[k]), std::fabs(s.fx[at(i - 1, j)])});
            }
        for (int i = kI0; i <= kI1; ++i)
            out.worst_wall_face = std::max(out.worst_wall_face, std::fabs(s.fy[at(i, kJ1)]));
    }
}

// Relative 2-norm of the velocity difference over the cells fluid in both runs.
double velocity_difference(const Outcome& a, const Outcome& b, int ilo = 0, int ihi = 1 << 30) {
    const kb::Fields &fa = a.q.f, &fb = b.q.f;
    double d = 0, ref = 0;
    for (std::size_t k = 0; k < fa.size(); ++k) {
        const int i = static_cast<int>(k % fa.nx);
        if (i < ilo || i > ihi) continue;
        if (fa.bc_code[k] == kb::CELL_WALL || fa.obj_code[k] == kb::CELL_OBJECT) continue;
        const double du = fa.rhou[k] / fa.rho[k] - fb.rhou[k] / fb.rho[k];
        const double dv = fa.rhov[k] / fa.rho[k] - fb.rhov[k] / fb.rho[k];
        const double ub = fb.rhou[k] / fb.rho[k], vb = fb.rhov[k] / fb.rho[k];
        d += du * du + dv * dv;
        ref += ub * ub + vb * vb;
    }
    return std::sqrt(d / ref);
}

// Kinetic energy of the fluid cells: the wake's phase does not enter it.
double kinetic_energy(const kb::Fields& f) {
    double e = 0;
    for (std::size_t k = 0; k < f.size(); ++k)
        if (f.bc_code[k] != kb::CELL_WALL && f.obj_code[k] != kb::CELL_OBJECT)
            e += 0.5 * (f.rhou[k] * f.rhou[k] + f.rhov[k] * f.rhov[k]) / f.rho[k];
    return e;
}

// The unedited run is compared at the same time, not step: the jets beside the wall take
// the step down fivefold. The cylinder sheds, and the edit shifts the phase of its wake, so
// the comparison is of what the phase leaves alone: the flow up to the cylinder and the
// kinetic energy of the whole channel.
TEST(CellEditsChannel, PaintedWallHoldsTheFluxAndErasingItRestoresTheFlow) {
    Outcome edited, plain;
    run_channel(true, true, edited);
    run_channel(false, true, plain, edited.time);
    ASSERT_EQ(edited.diverged_at, -1);
    ASSERT_EQ(plain.diverged_at, -1);
    EXPECT_LT(edited.worst_face_flux, 0.005);
    EXPECT_EQ(edited.worst_wall_speed, 0.0);
    EXPECT_EQ(edited.worst_wall_face, 0.0);
    EXPECT_LT(edited.smallest_dt, 0.5 * plain.smallest_dt);  // the jets beside the wall set it
    const double upstream = velocity_difference(edited, plain, 0, 20);
    const double energy = kinetic_energy(edited.q.f) / kinetic_energy(plain.q.f);
    std::printf("painted wall: column face flux %.2e, wall momentum %.1e, wall face flux %.1e, "
                "smallest dt %.3e (unedited %.3e); at t = %.3f s against the unedited run: "
                "upstream %.4f, energy ratio %.4f, whole field %.4f, wake %.4f\n",
                edited.worst_face_flux, edited.worst_wall_speed, edited.worst_wall_face,
                edited.smallest_dt, plain.smallest_dt, edited.time, upstream, energy,
                velocity_difference(edited, plain), velocity_difference(edited, plain, 61, 1 << 30));
    EXPECT_LT(upstream, 0.02);
    EXPECT_NEAR(energy, 1.0, 0.02);
}

// Without the adaptive step the jets outrun the start's dt within a few steps.
TEST(CellEditsChannel, FixedStepDivergesWithThePaintedWall) {
    Outcome fixed;
    run_channel(true, false, fixed);
    std::printf("fixed dt with the painted wall: diverged at step %d\n", fixed.diverged_at);
    EXPECT_GT(fixed.diverged_at, 200);
    EXPECT_LT(fixed.diverged_at, 600);
}

}  // namespace

namespace {

// A wall painted into an example a quarter of the way through, then run to its end.
struct PaintedExample {
    const char* example;
    double line98;
    int i0, j0, i1, j1;
};

TEST(CellEditsExamples, PaintedWallRunsOnFinite) {
    const PaintedExample cases[] = {
        {"bow", 0, 150, 30, 153, 60},  // behind the cylinder, in the wake's path
        {"bow", 1, 150, 30, 153, 60},
        {"flame", 1, 60, 5, 62, 20},   // across part of the burnt gas
    };
    for (const PaintedExample& pc : cases) {
        SCOPED_TRACE(std::string(pc.example) + " line 98 = " + std::to_string(pc.line98));
        ASSERT_TRUE(kit_ready());
        kb::QuietCase q;
        const std::string folder = std::string(KB_SOURCE_DIR) + "/examples/" + pc.example;
        ASSERT_FALSE(kb::load_case_quietly(folder, pc.example, q).blocked());
        q.c.line98 = pc.line98;
        const double cap = q.c.dt;
        const int paint_at = q.c.nend / 4;
        int diverged = -1;
        for (int step = 1; step <= q.c.nend && diverged < 0; ++step) {
            if (step == paint_at) {
                kb::CellEdit e;
                e.i0 = pc.i0, e.j0 = pc.j0, e.i1 = pc.i1, e.j1 = pc.j1;
                ASSERT_GT(kb::apply_cell_edit(q.c, q.f, q.sealed, e), 0);
            }
            q.c.dt = kb::flow_time_step(q.c, q.f, cap);
            kb::advance_step(q.c, q.f, q.sealed, step);
            if (kb::find_non_finite(q.c, q.f).field) diverged = step;
        }
        EXPECT_EQ(diverged, -1);
        for (int j = pc.j0; j <= pc.j1; ++j)
            for (int i = pc.i0; i <= pc.i1; ++i) {
                const std::size_t k = static_cast<std::size_t>(j) * q.c.nx + i;
                ASSERT_EQ(q.f.rhou[k], 0.0) << i << ", " << j;
                ASSERT_EQ(q.f.rhov[k], 0.0) << i << ", " << j;
            }
    }
}

}  // namespace

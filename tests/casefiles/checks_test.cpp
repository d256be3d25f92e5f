/*
 * Checks the rules applied to a case before it runs: defaults filled in, densities and scalars
 * derived, the time step chosen, and the issues raised. Each test edits a valid case from
 * base_case or premixed and passes it through check, which runs check_case, then
 * reset_view_for_case, and collects the resulting screens. check_case writes its results into the
 * case it is given, so check works on a copy, while tests about leftover state call run_checks or
 * check_case on an object they keep. The expected time steps rest on the spacing of 0.01 that
 * base_case gives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "casefiles/checks.hpp"
#include "helpers.hpp"
#include "view/case_defaults.hpp"

using namespace kb;
using namespace kbtest;

namespace {

// A valid constant-density case as the parameter file would give it.
Case base_case() {
    // The spacing is the length over the number of intervals: dx = 1 / 100 and dy = 0.5 / 50, both
    // 0.01. With dtdiv = 2 and no velocity set, dt is 0.01 / 1.01 / 2 = 0.01 / 2.02.
    Case c;
    c.mode = 0;
    c.nx = 101;
    c.ny = 51;
    c.lx = 1;
    c.ly = 0.5;
    c.nend = 500;
    c.dtdiv = 2;
    c.scale = 4;
    c.np = 2000;
    c.preset = 500;
    c.dispvar = 4;
    c.p0 = 101325;
    c.rho0 = 1.2;
    return c;
}

// The case and view as the checks leave them, with the issues both as returned and as the screens
// they become.
struct Checked {
    Case c;
    ViewState view;
    Issues issues;
    std::vector<Screen> screens;
    bool blocked = false;
};

// The checks and the view's defaults, as the driver runs them for a new case.
void run_checks(Checked& r, int analysis = 0) {
    r.issues = check_case(r.c, analysis != 0);
    // Runs second because the view's defaults are to come from the case as check_case has
    // completed it.
    reset_view_for_case(r.c, r.view, analysis != 0);
    r.screens = screens_in(r.issues);
    r.blocked = r.issues.blocked();
}

Checked check(const Case& c, int analysis = 0) {
    // Takes a copy, so the caller's case keeps its inputs and can be edited and checked again
    // without derived values in it.
    Checked r{c, {}, {}, {}};
    run_checks(r, analysis);
    return r;
}

Case premixed() {
    Case c = base_case();
    c.mode = 1;
    c.Tu = 300;
    c.Tb = 900;
    c.temp0 = 300;
    c.temp1 = 900;
    // p0 / R = 300 makes the densities easy to follow: 300 / 300 = 1 in region 0 and 300 / 900 =
    // 1/3 in region 1.
    c.p0 = 900;
    c.R = 3;
    c.diff = 1e-5;
    // base_case sets a density, and a given one would raise the premixed warning, so it is
    // cleared.
    c.rho0 = 0;
    return c;
}

}  // namespace

TEST(CaseChecks, InteractionDefaults) {
    Case c = base_case();
    c.nfig = c.ndump = c.nfilter = 0;
    c.np = 10;
    c.preset = 99;
    c.pcolor = 2;
    c.psize = 2;
    c.particle = 0;
    c.vector = 0;
    c.outline = 3;
    c.vecint = 0;
    c.vechead = 0;
    // A negative width asks for the plain filter: the sign goes into filter_plain and the size,
    // 0.2, stays in filter.
    c.filter = -0.2;
    c.dispvar = 0;
    const Checked r = check(c, 1);
    EXPECT_TRUE(r.screens.empty());
    EXPECT_EQ(r.c.nfig, 1000);
    EXPECT_EQ(r.c.ndump, 1000);
    EXPECT_EQ(r.c.nfilter, 1000);
    EXPECT_EQ(r.c.np, 1000);
    EXPECT_EQ(r.c.preset, 100);
    EXPECT_EQ(r.c.pcolor, 0);
    EXPECT_EQ(r.c.psize, 1);
    EXPECT_EQ(r.view.particle_saved, 1);
    EXPECT_EQ(r.view.vector_colour, 1);
    EXPECT_EQ(r.view.outline_colour, 3);
    EXPECT_EQ(r.c.vecint, 16);
    EXPECT_EQ(r.c.vechead, 2);
    EXPECT_DOUBLE_EQ(r.c.filter, 0.2);
    EXPECT_EQ(r.c.filter_plain, 1);
    EXPECT_EQ(r.view.bg_overlay, 1);
    EXPECT_EQ(r.view.reseed_request, 1);
    EXPECT_EQ(r.c.scalar_on, 0);
    // 1000 is the value without a given range; further down, vmax = 2 with dispvar = 4 turns it
    // into 4.
    EXPECT_EQ(r.view.fixed_range_var, 1000);

    // given values are kept, and state of the previous case does not survive
    c = base_case();
    c.particle = 3;
    c.vector = 4;
    c.filter = 0.1;
    c.scalarin = 1;
    c.vmax = 2;
    c.filter_plain = 1;
    // The view is filled with leftovers and passed to run_checks, since check would start from a
    // fresh view and hide a reset that did not happen.
    Checked prev{c, {}, {}, {}};
    prev.view.bg_overlay = 1;
    prev.view.profile_clicks = 2;
    prev.view.user_level_count = 7;
    run_checks(prev);
    EXPECT_EQ(prev.view.particle_saved, 3);
    EXPECT_EQ(prev.view.vector_colour, 4);
    EXPECT_EQ(prev.c.filter_plain, 0);
    EXPECT_EQ(prev.c.scalar_on, 1);
    EXPECT_EQ(prev.view.fixed_range_var, 4);
    EXPECT_EQ(prev.view.reseed_request, 0);
    EXPECT_EQ(prev.view.bg_overlay, 0);
    EXPECT_EQ(prev.view.profile_clicks, 0);
    EXPECT_EQ(prev.view.user_level_count, 0);
}

TEST(CaseChecks, SchemeTable) {
    // Indexed by scheme number, each pair being the stage count and the operator set; the rows
    // further down use the same table for nstages and opset.
    const int expected[6][2] = {{1, 1}, {3, 2}, {2, 1}, {2, 2}, {2, 4}, {2, 3}};
    for (int s = 0; s < 6; ++s) {
        int n = -1, o = -1;
        EXPECT_TRUE(scheme_stages(s, &n, &o));
        EXPECT_EQ(n, expected[s][0]) << s;
        EXPECT_EQ(o, expected[s][1]) << s;
    }
    for (int s : {-1, 6, 99}) {
        // Marker values, to show that an unknown scheme leaves both outputs as they were.
        int n = 7, o = 8;
        EXPECT_FALSE(scheme_stages(s, &n, &o));
        EXPECT_EQ(n, 7);
        EXPECT_EQ(o, 8);
    }

    struct Row {
        int scheme, mode;
        const char* refusal;  // nullptr: accepted
    };
    const Row rows[] = {
        {4, 0, "WENO_LFR can be used only for Euler equations."},
        {5, 2, "WENO_SW can be used only for Euler equations."},
        {4, 3, nullptr},
        {5, 3, nullptr},
        {1, 0, nullptr},
    };
    for (const Row& row : rows) {
        // Packs both numbers into one: 43 is scheme 4 in mode 3.
        SCOPED_TRACE(row.scheme * 10 + row.mode);
        Case c = base_case();
        c.scheme = row.scheme;
        c.mode = row.mode;
        const Checked r = check(c, /*analysis=*/1);  // no physical checks in the way
        EXPECT_EQ(r.c.nstages, expected[row.scheme][0]);
        EXPECT_EQ(r.c.opset, expected[row.scheme][1]);
        if (row.refusal) {
            // Asserted, not just expected, because the next lines index screens[0].
            ASSERT_EQ(r.screens.size(), 1u);
            EXPECT_TRUE(r.screens[0].blocking);
            EXPECT_EQ(r.screens[0].lines, std::vector<std::string>{row.refusal});
            EXPECT_EQ(r.blocked, true);
        } else {
            EXPECT_TRUE(r.screens.empty());
            EXPECT_EQ(r.blocked, false);
        }
    }
}

TEST(CaseChecks, PremixedDerivesScalarsAndDensities) {
    Case c = premixed();
    // The scalar is (T - Tu) / (Tb - Tu) and the density p0 / (R T). 600 gives 300 / 600 = 0.5 and
    // 900 / 1800 = 0.5; tempw = 450 gives 150 / 600 = 0.25 and 900 / 1350 = 2/3.
    c.temp3 = 600;
    c.tempw = 450;
    c.tempobj = -5;  // no temperature: region-0 density
    const Checked r = check(c);
    EXPECT_TRUE(r.screens.empty());
    EXPECT_DOUBLE_EQ(r.c.scalar0, 0);
    EXPECT_DOUBLE_EQ(r.c.scalar1, 1);
    EXPECT_DOUBLE_EQ(r.c.rho0, 1.0);
    EXPECT_DOUBLE_EQ(r.c.rho1, 1.0 / 3);
    EXPECT_DOUBLE_EQ(r.c.scalar3, 0.5);
    EXPECT_DOUBLE_EQ(r.c.rho3, 0.5);
    EXPECT_DOUBLE_EQ(r.c.scalarw, 0.25);
    EXPECT_DOUBLE_EQ(r.c.rhow, 900.0 / 3 / 450);
    EXPECT_DOUBLE_EQ(r.c.rhoobj, 1.0);
    EXPECT_DOUBLE_EQ(r.c.scalarobj, 0);
    EXPECT_EQ(r.c.scalar_on, 1);

    // given densities are warned about, then replaced where a temperature is given
    c = premixed();
    c.rho1 = 1.2;
    c.rho2 = 1.2;
    // Without a temperature there is nothing to derive rho2 from, so the given 1.2 stays, while
    // rho1 is replaced using temp1 = 900.
    c.temp2 = 0;
    const Checked w = check(c);
    ASSERT_EQ(w.screens.size(), 1u);
    EXPECT_FALSE(w.screens[0].blocking);
    EXPECT_EQ(w.screens[0].lines,
              (std::vector<std::string>{"You do not have to specify",
                                        "Check rho0, rho1, rho2, scalar0, scalar1 and scalar2.",
                                        "They are automatically calculated for premixed mode."}));
    EXPECT_DOUBLE_EQ(w.c.rho1, 1.0 / 3);
    EXPECT_DOUBLE_EQ(w.c.rho2, 1.2);
    EXPECT_EQ(w.blocked, false);
}

TEST(CaseChecks, NonPremixedDerivesDensitiesOnly) {
    Case c = premixed();
    c.mode = 2;
    c.Zst = 0.2;  // a mixing-limited flame needs one (0 is refused)
    // In this mode the scalars are inputs: the value is expected back unchanged, unlike in the
    // premixed mode, where it follows from the temperature.
    c.scalar1 = 1;
    c.temp2 = 0;
    c.temp3 = 450;
    const Checked r = check(c);
    EXPECT_TRUE(r.screens.empty());
    EXPECT_DOUBLE_EQ(r.c.rho0, 1.0);
    EXPECT_DOUBLE_EQ(r.c.rho1, 1.0 / 3);
    EXPECT_DOUBLE_EQ(r.c.rho2, 0);
    EXPECT_DOUBLE_EQ(r.c.scalar0, 0);
    EXPECT_DOUBLE_EQ(r.c.scalar1, 1);
    EXPECT_DOUBLE_EQ(r.c.rho3, 900.0 / (3 * 450));
    // No wall temperature is set here, so the wall takes the density of region 0.
    EXPECT_DOUBLE_EQ(r.c.rhow, 1.0);

    // Now neither temp1 nor temp2 is given, and rho2 is: one warning for each, the temperature one
    // first.
    c.temp1 = 0;
    c.rho2 = 2;
    const Checked w = check(c);
    ASSERT_EQ(w.screens.size(), 2u);
    EXPECT_EQ(w.screens[0].lines,
              (std::vector<std::string>{"Temperature condition seems inappropriate.",
                                        "Check temp1 and temp2.",
                                        "Usually, temp1 and/or temp2 needs to be non-zero."}));
    EXPECT_EQ(w.screens[1].lines,
              (std::vector<std::string>{"You do not have to specify rho0, rho1 and rho2.",
                                        "They are automatically calculated for non-premixed mode."}));
    EXPECT_FALSE(w.screens[0].blocking || w.screens[1].blocking);
}

TEST(CaseChecks, EveryRuleShowsItsScreenInOrder) {
    // One case that breaks seven rules at once, to show that a blocking issue does not stop the
    // later checks and that their order is fixed.
    Case c = premixed();
    c.R = 0;
    c.diff = 0;
    c.Tb = 0;
    c.temp0 = 0;
    c.Tu = 0;
    c.scalar2 = 0.5;
    c.scheme = 5;
    const Checked r = check(c);
    const std::vector<std::pair<bool, std::string>> expected = {
        {true, "WENO_SW can be used only for Euler equations."},
        {true, "Specific gas constant is not set for the (reacting) fluid"},
        {false, "Mixture diffusivity (diff) is set as zero."},
        {false, "Burnt temperature (Tb) is set as zero."},
        {true, "Temperature condition seems inappropriate."},
        {false, "Unburnt temperature (Tu) is set as zero."},
        {false, "You do not have to specify"},
    };
    ASSERT_EQ(r.screens.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(r.screens[k].blocking, expected[k].first) << k;
        // Compares first lines only; screen 4 is checked in full below, since its wording depends
        // on the mode.
        EXPECT_EQ(r.screens[k].lines.at(0), expected[k].second) << k;
    }
    EXPECT_EQ(r.screens[4].lines,
              (std::vector<std::string>{"Temperature condition seems inappropriate.",
                                        "Check temp0.", "(At least) temp0 needs to be non-zero."}));
    EXPECT_EQ(r.blocked, true);
}

TEST(CaseChecks, AnalysisModeSkipsPhysicalChecksButKeepsTheGrid) {
    Case c = premixed();
    c.R = 0;
    c.temp0 = 0;
    // A density that the premixed rules would replace by p0 / (R T): finding 0.7 afterwards shows
    // that the derivation was skipped, while dx, dy and dt are still worked out.
    c.rho0 = 0.7;
    const Checked r = check(c, 1);
    EXPECT_TRUE(r.screens.empty());
    EXPECT_DOUBLE_EQ(r.c.rho0, 0.7);
    EXPECT_DOUBLE_EQ(r.c.scalar1, 0);
    EXPECT_DOUBLE_EQ(r.c.dx, 0.01);
    EXPECT_DOUBLE_EQ(r.c.dy, 0.01);
    EXPECT_DOUBLE_EQ(r.c.dt, 0.01 / 2.02);
}

TEST(CaseChecks, TimeStep) {
    // constant density, all velocities zero: U = 1
    Case c = base_case();
    Checked r = check(c);
    EXPECT_DOUBLE_EQ(r.c.dx, 0.01);
    EXPECT_DOUBLE_EQ(r.c.dy, 0.01);
    EXPECT_DOUBLE_EQ(r.c.dt, 0.01 / 2.02);

    // the fastest region sets U
    c.u2 = 3;
    c.v2 = 4;
    c.uobj = -2;
    r = check(c);
    // The speed is the vector's length, sqrt(9 + 16) = 5, which exceeds the object's 2; 0.01 is
    // added to it before dividing.
    EXPECT_DOUBLE_EQ(r.c.dt, 0.01 / 5.01 / 2);

    // compressible: sound speed of the lightest given region
    c = base_case();
    c.mode = 3;
    c.rho0 = 1.4;
    // The sound speed is sqrt(1.4 * 10000 / 1.4) = 100, and the 1 used for a fluid at rest brings
    // the divisor to 101.
    c.p0 = 10000;
    r = check(c);
    EXPECT_DOUBLE_EQ(r.c.gamma, 1.4);
    EXPECT_DOUBLE_EQ(r.c.R, 287.14);
    EXPECT_DOUBLE_EQ(r.c.dt, 0.01 / 101 / 2);
    // The lightest region has the fastest sound: sqrt(1.4 * 10000 / 0.35) = 200. The heavier rho2
    // has no effect on the step.
    c.rho1 = 0.35;
    c.rho2 = 5;
    r = check(c);
    EXPECT_DOUBLE_EQ(r.c.dt, 0.01 / (1 + 200) / 2);
}

// The sealed treatment (line 98 = 1, modes 0-2) also honours the explicit viscous and
// scalar-diffusion limits; every other value keeps the convective step alone.
TEST(CaseChecks, SealedTimeStepHonoursDiffusionLimits) {
    struct Row {
        const char* what;
        double line98;
        int mode;
        double visc, diff;
        double dt;  // expected
        const char* limit;
    };
    // dx = dy = 0.01, dtdiv 2, U = 1: convective 0.01 / 2.02; viscous / diffusive
    // 1 / (2 nu 20000) / 2.
    const double conv = 0.01 / 2.02;
    // 20000 is 1 / dx^2 + 1 / dy^2. A viscosity of 1.2 over rho0 = 1.2 gives nu = 1 and a step of
    // 1.25e-5, well below the convective 4.95e-3. At 1.2e-4, nu is 1e-4 and the viscous step is
    // 0.125, so convection decides.
    const Row rows[] = {
        {"option 0 ignores viscosity", 0, 0, 1.0, 0, conv, "convective"},
        {"other values are option 0", 2, 0, 1.0, 0, conv, "convective"},
        {"thin fluid stays convective", 1, 0, 1.2e-4, 0, conv, "convective"},
        {"viscous limit, nu = visc / rho0", 1, 0, 1.2, 0, 1.0 / (2 * 1.0 * 20000) / 2, "viscous"},
        {"mode 3 ignores the option", 1, 3, 1.2, 0, -1, "convective"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Case c = base_case();
        c.line98 = row.line98;
        c.mode = row.mode;
        c.visc = row.visc;
        if (row.mode == 3) c.rho0 = 1.4;
        const Checked r = check(c);
        // A negative dt in the table stands for no expected value.
        if (row.dt > 0) {
            EXPECT_DOUBLE_EQ(r.c.dt, row.dt);
        }
        if (row.mode != 3 && row.line98 == 1) {
            EXPECT_STREQ(lowspeed_dt_limit_name(r.c), row.limit);
        }
    }
    // scalar diffusion of a premixed case
    Case c = premixed();
    c.line98 = 1;
    c.diff = 2.0;
    const Checked r = check(c);
    // The same form as the viscous limit with diff in place of nu: 1 / 80000 / 2 = 6.25e-6.
    EXPECT_DOUBLE_EQ(r.c.dt, 1.0 / (2 * 2.0 * 20000) / 2);
    EXPECT_STREQ(lowspeed_dt_limit_name(r.c), "diffusive");

    // A fast premixed source sets the step by its rate at the hotter end,
    // 1 / (A Tb^beta exp(-Ta / Tb)) / dtdiv; a slow one leaves it alone, and so does line 98 = 0.
    struct Source {
        double line98, A, beta, Ta, dt;
        const char* limit;
    };
    // With beta = 0 and Ta = 0 the rate is just A, so 1e5 gives 5e-6. In the slow row, 2 * 900 *
    // exp(-6000 / 900) is about 2.3, which would allow a step near 0.22, far above the convective
    // one.
    const Source sources[] = {
        {1, 40000, 1, 900, 1.0 / (40000 * 900 * std::exp(-1.0)) / 2, "reaction"},
        {1, 1e5, 0, 0, 1.0 / 1e5 / 2, "reaction"},
        {1, 2, 1, 6000, 0.01 / 2.02, "convective"},
        {0, 1e5, 0, 0, 0.01 / 2.02, nullptr},
    };
    for (const Source& row : sources) {
        SCOPED_TRACE(row.A);
        c = premixed();
        c.line98 = row.line98;
        c.A = row.A;
        c.beta = row.beta;
        c.Ta = row.Ta;
        const Checked s = check(c);
        // A relative tolerance, since the rate goes through exp and the order of the products may
        // change the last bits.
        EXPECT_NEAR(s.c.dt, row.dt, 1e-12 * row.dt);
        if (row.limit) {
            EXPECT_STREQ(lowspeed_dt_limit_name(s.c), row.limit);
        }
    }
}

TEST(CaseChecks, ReferenceDensity) {
    Case c = base_case();
    c.rho0 = 1.2;
    c.rho1 = 0.4;
    c.rho2 = 3;
    // 1 selects the largest density, 2 the middle between the extremes, (0.4 + 3) / 2 = 1.7, which
    // differs from the mean of all three, 1.53. Other choices, such as 7, fall back to the
    // smallest.
    for (auto [choice, expected] : {std::pair{1.0, 3.0}, {2.0, 1.7}, {0.0, 0.4}, {7.0, 0.4}}) {
        c.rhoref = choice;
        EXPECT_DOUBLE_EQ(check(c).c.rho_ref, expected) << choice;
    }
}

// The expansion coefficient turns the mode-0 scalar on as a temperature; without the sealed
// treatment the run is warned that a closed box cannot hold its weight.
TEST(CaseChecks, BuoyantTemperature) {
    struct Row {
        int mode;
        double beta, line98;
        bool scalar, warned;
    };
    const Row rows[] = {
        {0, 0, 1, false, false}, {0, 2e-3, 1, true, false}, {0, 2e-3, 0, true, true},
        {0, -1, 2, true, true},  {1, 2e-3, 0, true, false},  // the flame's scalar is its own
    };
    for (const Row& r : rows) {
        Case c = base_case();
        c.mode = r.mode;
        c.thermal_beta = r.beta;
        c.line98 = r.line98;
        if (r.mode == 1) c = premixed(), c.thermal_beta = r.beta, c.line98 = r.line98;
        const Checked k = check(c);
        EXPECT_EQ(k.c.scalar_on == 1, r.scalar) << r.mode << " " << r.beta << " " << r.line98;
        bool warned = false;
        for (const Issue& i : k.issues.list) warned = warned || i.line1.find("thermal_beta") != std::string::npos;
        EXPECT_EQ(warned, r.warned) << r.mode << " " << r.beta << " " << r.line98;
    }
}

// Region 3, wall and object densities are never zero or left over from an earlier case.
TEST(CaseChecks, DensitiesTheModeDoesNotDerive) {
    Case c = premixed();
    c.temp3 = 450;
    // Called directly so that the derived values stay in c; rho3 = 2/3 and scalar3 = 0.25 are the
    // leftovers the next call has to overwrite.
    check_case(c, false);
    ASSERT_DOUBLE_EQ(c.rho3, 900.0 / 3 / 450);

    // the next case reuses the same state
    c.mode = 0;
    c.rho0 = 1.2;
    // Mode 0 derives no density from a temperature: despite this one, rhow is expected to be rho0.
    c.tempw = 400;
    check_case(c, false);
    EXPECT_DOUBLE_EQ(c.rho3, 1.2);
    EXPECT_DOUBLE_EQ(c.rhow, 1.2);
    EXPECT_DOUBLE_EQ(c.rhoobj, 1.2);
    EXPECT_DOUBLE_EQ(c.scalar3, 0);

    c.rho0 = 0;
    check_case(c, false);
    // With no rho0 to copy, the density falls back to 1 and not to 0, which later divisions by
    // density could not take.
    EXPECT_DOUBLE_EQ(c.rho3, 1.0);

    c = base_case();
    c.mode = 3;
    // Left at zero so that mode 3 supplies its own 287.14, which the expected densities use; the
    // wall has no temperature and keeps rho0.
    c.R = 0;
    c.p0 = 100000;
    c.rho0 = 1.16;
    c.temp3 = 300;
    c.tempobj = 600;
    const Checked r = check(c);
    EXPECT_DOUBLE_EQ(r.c.rho3, 100000 / (287.14 * 300));
    EXPECT_DOUBLE_EQ(r.c.rhoobj, 100000 / (287.14 * 600));
    EXPECT_DOUBLE_EQ(r.c.rhow, 1.16);
}

// The figure size of two negative sides overflowed (a fuzz finding; UBSan builds trap it).
TEST(CaseChecks, NegativeSidesAreAGridProblemNotAWindowOne) {
    Case c = base_case();
    // The product of two negative sides is positive, about 7.9e13 here and beyond an int, so a
    // test of the area alone could not tell this from a huge grid.
    c.nx = -8888888;
    c.ny = -8888888;
    c.scale = 8288888;
    const Checked r = check(c);
    ASSERT_FALSE(r.screens.empty());
    EXPECT_TRUE(r.blocked);
    EXPECT_EQ(r.screens[0].lines.at(0), "Grid size seems inappropriate.");
    for (const auto& screen : r.screens)
        EXPECT_NE(screen.lines.at(0), "Window size seems inappropriate.");
}

TEST(CaseChecks, SizesTheProgramCannotRun) {
    struct Row {
        const char* name;
        int nx, ny, scale, nend, np;
        const char* line1;  // nullptr: accepted
    };
    // With the margins seen in the case_window tests, 4 across and 32 down, 1020 cells at scale 8
    // make 8164 x 8192 = 66,879,488 pixels, just under 64 * 1024 * 1024 = 67,108,864. 1024 cells
    // reach that number with the field alone, so the margins push it over.
    const Row rows[] = {
        {"smallest grid", 5, 5, 8, 10, 1000, nullptr},
        {"narrow grid", 4, 32, 8, 10, 1000, "Grid size seems inappropriate."},
        {"flat grid", 64, 1, 8, 10, 1000, "Grid size seems inappropriate."},
        {"no pixels", 64, 32, 0, 10, 1000, "Pixel scale seems inappropriate."},
        {"huge window", 64, 32, 1000, 10, 1000, "Window size seems inappropriate."},
        {"largest window", 2048, 1024, 4, 10, 1000, nullptr},
        {"figure over 64 Mpx", 2048, 1024, 8, 10, 1000, "Window size seems inappropriate."},
        // the field alone is 64 Mpx; its margins and panel make the figure larger
        {"window over 64 Mpx by its panel", 1024, 1024, 8, 10, 1000,
         "Window size seems inappropriate."},
        {"largest square window", 1020, 1020, 8, 10, 1000, nullptr},
        {"too many steps", 64, 32, 1, 100000001, 1000,
         "Number of time steps seems inappropriate."},
        {"huge grid", 6000, 6000, 1, 10, 1000, "Case size seems inappropriate."},
        {"huge particle count", 64, 32, 1, 10, 2000000000, "Case size seems inappropriate."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Case c = base_case();
        c.nx = row.nx;
        c.ny = row.ny;
        c.scale = row.scale;
        c.nend = row.nend;
        c.np = row.np;
        const Checked r = check(c);
        if (!row.line1) {
            EXPECT_TRUE(r.screens.empty());
            EXPECT_EQ(r.blocked, false);
            continue;
        }
        // Exactly one screen: a bad size must not set off the messages of the other size checks as
        // well.
        ASSERT_EQ(r.screens.size(), 1u);
        EXPECT_TRUE(r.screens[0].blocking);
        EXPECT_EQ(r.screens[0].lines.at(0), row.line1);
        EXPECT_EQ(r.blocked, true);
    }
}

// Values every run of them diverges on (or computes nonsense from): refused or said, with
// the line that holds them.
TEST(CaseChecks, ValuesNoRunSurvivesAreRefusedWithTheirLine) {
    auto nonpremixed = [] {
        Case c = premixed();
        c.mode = 2;
        c.Zst = 0.2;
        // Zst and rhorelax need usable values here, since this case must pass before single values
        // are spoilt.
        c.rhorelax = 0.1;
        return c;
    };
    auto compressible = [] {
        Case c = base_case();
        c.mode = 3;
        c.rho0 = 1.4;
        c.p0 = 1e5;
        return c;
    };
    struct Row {
        const char* what;
        Case c;
        bool blocking;
        const char* line;  // text the message holds
    };
    std::vector<Row> rows;
    auto add = [&](const char* what, Case c, bool blocking, const char* line) {
        // The case is copied into the row, so c can be changed and added again straight
        // afterwards.
        rows.push_back({what, c, blocking, line});
    };
    for (int mode : {0, 3}) {
        Case c = mode == 3 ? compressible() : base_case();
        // The Courant number is 1 / dtdiv: 0.1 gives 10, which is refused, and 0.7 gives 1.43,
        // which is only warned about.
        c.dtdiv = 0.1;  // Courant number 10
        add("courant 10", c, true, "dtdiv (line 10) = 0.1");
        c.dtdiv = 0.7;
        add("courant 1.4", c, false, "The Courant number is 1.43.");
        // Starts afresh, as the bad dtdiv would otherwise carry over and block the next rows by
        // itself.
        c = mode == 3 ? compressible() : base_case();
        c.rho0 = 0;
        add("rho0 zero", c, true, "rho0 (line 24) = 0");
        c.rho0 = -1;
        add("rho0 negative", c, true, "rho0 (line 24) = -1");
        c = mode == 3 ? compressible() : base_case();
        c.rho1 = -2;
        add("rho1 negative", c, true, "rho1 (line 30) = -2");
        c = mode == 3 ? compressible() : base_case();
        c.filter = 2;
        add("filter 2", c, true, "filter (line 14) = 2");
    }
    Case c = base_case();
    c.nend = -5;
    add("nend -5", c, true, "nend (line 9) = -5");
    // nstart is still 0, so this is the case of no steps to run, told apart from the negative nend
    // above.
    c.nend = 0;
    add("nend 0", c, true, "nstart (line 8) = 0, nend (line 9) = 0");
    c = base_case();
    c.nstart = 200;
    c.nend = 200;
    add("nend = nstart", c, true, "nend needs to be above nstart");
    c = base_case();
    c.prelax = 2.5;
    add("prelax 2.5", c, true, "prelax (line 15) = 2.5");
    c = compressible();
    c.p0 = 0;
    add("p0 0 in mode 3", c, true, "p0 (line 21) = 0");
    c = premixed();
    // Equal temperatures make Tb - Tu zero, the divisor of the progress variable. Tb below Tu
    // still gives a finite value, so the next row expects only a warning.
    c.Tb = c.Tu;
    add("Tb = Tu", c, true, "Tb (line 57) = 300");
    c = premixed();
    c.Tb = 200;
    add("Tb < Tu", c, false, "Tb (line 57) = 200");
    c = premixed();
    c.A = -1;
    add("A < 0", c, true, "A (line 59) = -1");
    c = nonpremixed();
    // update_properties divides by Zst on the lean branch, so at Z = 0 this would be 0 / 0.
    c.Zst = 0;
    add("Zst 0", c, true, "Zst (line 64) = 0");
    c = nonpremixed();
    // The relaxed density is (1 - rr) * old + rr * new; with rr = 5, old 1 and new 0.5 give -4 +
    // 2.5 = -1.5.
    c.rhorelax = 5;
    add("rhorelax 5", c, true, "rhorelax (line 65) = 5");
    c = nonpremixed();
    c.R = -287;
    add("R negative", c, true, "R (line 54) = -287");
    c = base_case();
    // Finite as it stands, but its square, 1e400, is beyond the range of a double.
    c.u1 = 1e200;
    add("u1 1e200", c, true, "u1 (line 28) = 1e+200");

    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Checked got = check(r.c);
        EXPECT_EQ(got.blocked, r.blocking);
        bool found = false;
        // Searches every line of every screen, as a bad value may raise other messages before the
        // one that names it.
        for (const Screen& s : got.screens)
            for (const std::string& l : s.lines) found = found || l.find(r.line) != std::string::npos;
        EXPECT_TRUE(found) << (got.screens.empty() ? "no screen" : got.screens[0].lines.at(0));
    }
    // The cases they are made from pass as they are.
    for (const Case& ok : {base_case(), compressible(), premixed(), nonpremixed()})
        EXPECT_FALSE(check(ok).blocked);
}

#include "casefiles/checks.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <limits>

#include "casefiles/params.hpp"
#include "core/fields.hpp"
#include "core/pressure_treatment.hpp"
#include "core/run_state.hpp"

namespace kb {

namespace {

// Upper bounds for what one case may ask of the machine.
constexpr long long kMaxSteps = 100'000'000;
constexpr long long kMaxSurfaceSide = 16384;        // pixels of the field picture
constexpr std::uint64_t kMaxCaseBytes = 8ull << 30;  // field arrays and set-up planes
constexpr long long kMaxFigurePixels = 64LL << 20;  // what a figure file may hold
constexpr int kImagePlanes = 6;                     // the grid colour planes of the set-up

// "nx (line 4) = 0": a value named with the line it came from.
std::string at(const Case& c, const char* name) {
    const int k = value_index(name);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s (line %d) = %.6g", name, value_line(k), case_value(c, k));
    return buf;
}

int twice_or_max(int n) {
    const long long v = 2LL * n;
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// Sizes the solver and the window could not cope with; refused before anything is allocated.
// A figure is the whole window: the field, its margins (a narrow field is centred in 512
// pixels) and the panel.
long long figure_pixels(const Case& c) {
    const long long w = std::max(static_cast<long long>(c.scale) * c.nx, 512LL) +
                        RunState::margin_left + RunState::margin_right;
    const long long h = static_cast<long long>(c.scale) * c.ny + RunState::margin_top + RunState::panel_h;
    return w * h;
}

void check_case_size(const Case& c, Issues& issues) {
    if (c.nx < 5 || c.ny < 5)
        issues.block("Grid size seems inappropriate.",
                     "Check nx and ny: " + at(c, "nx") + ", " + at(c, "ny") + ".",
                     "Both nx and ny need to be 5 or more.");
    if (c.scale < 1)
        issues.block("Pixel scale seems inappropriate.", "Check scale: " + at(c, "scale") + ".",
                     "scale needs to be 1 or more.");
    else if (c.nx <= 0 || c.ny <= 0)
        ;  // no window to size (refused above); two negative sides would pass the bound
    else if (static_cast<long long>(c.scale) * std::max(c.nx, c.ny) > kMaxSurfaceSide)
        issues.block("Window size seems inappropriate.",
                     "Check scale, nx and ny: " + at(c, "scale") + ", " + at(c, "nx") + ", " +
                         at(c, "ny") + ".",
                     "scale*nx and scale*ny need to be 16384 or less.");
    else if (figure_pixels(c) > kMaxFigurePixels)
        issues.block("Window size seems inappropriate.",
                     "Check scale, nx and ny: " + at(c, "scale") + ", " + at(c, "nx") + ", " +
                         at(c, "ny") + ".",
                     "The figures would exceed 64 million pixels: lower scale.");
    if (c.nend > kMaxSteps)
        issues.block("Number of time steps seems inappropriate.",
                     "Check nend: " + at(c, "nend") + ".", "nend needs to be 100000000 or less.");
    if (c.nstart < 0 || c.nstart > kMaxSteps)
        issues.block("Start step seems inappropriate.", "Check nstart: " + at(c, "nstart") + ".",
                     "nstart needs to be 0 to 100000000.");
    if (!scheme_known(c.scheme))
        issues.block("Scheme seems inappropriate.", "Check scheme: " + at(c, "scheme") + ".",
                     "scheme needs to be 0 to 5 (4 and 5 only in mode 3).");
    if (c.nx > 0 && c.ny > 0) {
        if (case_bytes(c.nx, c.ny, c.np, c.nend, kImagePlanes + kViewPlanes) > kMaxCaseBytes)
            issues.block("Case size seems inappropriate.",
                     "Check nx, ny, np and nend: " + at(c, "nx") + ", " + at(c, "ny") + ", " +
                         at(c, "np") + ", " + at(c, "nend") + ".",
                     "The field arrays would need more than 8 GiB of memory.");
    }
}

// The largest speed painted into the case (regions, inflows, object), 1 when all are still.
double painted_speed(const Case& c) {
    double U = 0;
    auto speed = [](double u, double v) { return std::sqrt(u * u + v * v); };
    for (double s : {speed(c.u0, c.v0), speed(c.u1, c.v1), speed(c.u2, c.v2),
                     speed(c.u3, c.v3), speed(c.uobj, c.vobj)})
        U = std::max(U, s);
    return U == 0 ? 1 : U;
}

// The painted velocity component of the largest speed, named with its line.
std::string fastest_speed(const Case& c) {
    const char* names[][2] = {{"u0", "v0"}, {"u1", "v1"}, {"u2", "v2"}, {"u3", "v3"},
                              {"uobj", "vobj"}};
    const char* best = "u0";
    double top = -1;
    for (const auto& n : names) {
        for (const char* name : n) {
            const double v = std::fabs(case_value(c, value_index(name)));
            if (v > top) top = v, best = name;
        }
    }
    return "the fastest velocity " + at(c, best);
}

// Values that pass the reader and the size checks but that no run survives (or that give
// nonsense from the first step): refused, or said, with the line.
void check_runnable(const Case& c, Issues& issues) {
    if (c.nend <= c.nstart)
        issues.block("Number of time steps seems inappropriate.",
                     "Check nstart and nend: " + at(c, "nstart") + ", " + at(c, "nend") + ".",
                     "nend needs to be above nstart: the run would compute no step.");
    // dt = h / (U + a) / dtdiv, so the Courant number (U + a) dt / h is 1/dtdiv (or less
    // when a diffusion limit sets dt). No scheme here survives above 2; above 1 only some.
    if (c.dtdiv > 0 && c.dt > 0 && std::isfinite(c.dt)) {
        const double h_over_speed = (c.mode >= 0 && c.mode <= 2 && sealed_projection(c))
                                        ? lowspeed_dt_limits(c).convective * c.dtdiv
                                        : c.dt * c.dtdiv;
        const double courant = c.dt / h_over_speed;
        char text[96];
        std::snprintf(text, sizeof text, "The Courant number is %.3g.", courant);
        if (courant > 2)
            issues.block("Time step seems inappropriate.", text,
                         "Raise " + at(c, "dtdiv") + " to 1 or more (the Courant number is 1/dtdiv).");
        else if (courant > 1)
            issues.warn("Time step seems large.", text,
                        "Above 1 only some schemes keep stable: raise " + at(c, "dtdiv") + ".");
    }
    const bool reacting = c.mode == 1 || c.mode == 2;
    // The whole domain starts at rho0 (derived from p0, R and temp0 when reacting).
    if (c.mode >= 0 && c.mode <= 3 && !(c.rho0 > 0 && std::isfinite(c.rho0)) &&
        (!reacting || !issues.blocked()))
        issues.block("Density condition seems inappropriate.",
                     reacting ? "rho0 = p0/(R*temp0) from " + at(c, "p0") + ", " + at(c, "R") +
                                    ", " + at(c, "temp0") + "."
                              : "Check rho0: " + at(c, "rho0") + ".",
                     "The density needs to be above 0.");
    for (const char* name : {"rho1", "rho2"})
        if (!reacting && case_value(c, value_index(name)) < 0)
            issues.block("Density condition seems inappropriate.",
                         std::string("Check ") + name + ": " + at(c, name) + ".",
                         "A density needs to be above 0.");
    if (c.mode == 3 && !(c.p0 > 0))
        issues.block("Pressure condition seems inappropriate.", "Check p0: " + at(c, "p0") + ".",
                     "p0 needs to be above 0 in mode 3 (it sets the sound speed).");
    if (c.mode >= 1 && c.mode <= 3 && c.R < 0)
        issues.block("Specific gas constant seems inappropriate.", "Check R: " + at(c, "R") + ".",
                     "R needs to be above 0.");
    if (c.mode == 1 && c.Tb == c.Tu && c.Tu != 0)
        issues.block("Flame temperatures seem inappropriate.",
                     "Check Tu and Tb: " + at(c, "Tu") + ", " + at(c, "Tb") + ".",
                     "Tb needs to differ from Tu: the progress variable divides by Tb - Tu.");
    else if (c.mode == 1 && c.Tb < c.Tu)
        issues.warn("Flame temperatures seem inappropriate.",
                    "Check Tu and Tb: " + at(c, "Tu") + ", " + at(c, "Tb") + ".",
                    "The burnt temperature Tb is usually above the unburnt Tu.");
    if (c.mode == 1 && c.A < 0)
        issues.block("Reaction rate seems inappropriate.", "Check A: " + at(c, "A") + ".",
                     "The pre-exponential factor A needs to be 0 or more.");
    if (c.mode == 2 && !(c.Zst > 0 && c.Zst < 1))
        issues.block("Stoichiometric mixture fraction seems inappropriate.",
                     "Check Zst: " + at(c, "Zst") + ".", "Zst needs to lie between 0 and 1.");
    if (c.mode == 2 && !(c.rhorelax >= 0 && c.rhorelax <= 1))
        issues.block("Density relaxation seems inappropriate.",
                     "Check rhorelax: " + at(c, "rhorelax") + ".",
                     "rhorelax needs to lie from 0 to 1.");
    if (c.mode >= 0 && c.mode <= 2 && !sealed_projection(c) && !(c.prelax < 2))
        issues.block("Pressure relaxation seems inappropriate.",
                     "Check prelax: " + at(c, "prelax") + ".",
                     "The over-relaxed iteration needs prelax below 2 (1 to 1.9 is usual).");
    if (c.filter > 1)
        issues.block("Filter strength seems inappropriate.",
                     "Check filter: " + at(c, "filter") + ".",
                     "filter needs to lie from -1 to 1.");
}

// A time step the run cannot use is refused; one the explicit viscous or diffusive terms
// cannot follow is said.
void check_time_step(const Case& c, Issues& issues) {
    if (!(c.dtdiv > 0) || !std::isfinite(c.dtdiv)) {
        issues.block("Time step seems inappropriate.", "Check dtdiv: " + at(c, "dtdiv") + ".",
                     "dtdiv needs to be above 0.");
        return;
    }
    if (!(c.dt > 0) || !std::isfinite(c.dt)) {
        char dt[48];
        std::snprintf(dt, sizeof dt, "dt = %g", c.dt);
        issues.block("Time step seems inappropriate.",
                     std::string(dt) + " from " + at(c, "lx") + ", " + at(c, "ly") + ", " +
                         at(c, "dtdiv") + (c.mode == 3 ? ", " + at(c, "p0") : std::string()) +
                         ", " + fastest_speed(c) + ".",
                     "dt needs to be a positive finite number.");
        return;
    }
    if (!c.lowspeed() || sealed_projection(c)) return;
    // Stable bound of nu*dt*(1/dx^2 + 1/dy^2) for central diffusion: 1/2 with one or two
    // stages, a little more with three.
    const double bound = c.nstages == 3 ? 0.62 : 0.5;
    const double inv_h2 = 1.0 / (c.dx * c.dx) + 1.0 / (c.dy * c.dy);
    double rho_min = 0;
    for (double r : {c.rho0, c.rho1, c.rho2, c.rho3, c.rhow, c.rhoobj})
        if (r > 0 && (rho_min == 0 || r < rho_min)) rho_min = r;
    if (rho_min == 0) rho_min = 1;
    auto say = [&](const char* what, double coefficient, const char* name) {
        const double number = coefficient * c.dt * inv_h2;
        if (!(number > bound)) return;
        char text[160];
        std::snprintf(text, sizeof text, "%s number %s*dt*(1/dx^2+1/dy^2) = %.3g, above %.2g.",
                      what, name, number, bound);
        issues.warn("Time step seems too large for the explicit scheme.", text,
                    "Raise " + at(c, "dtdiv") + ", or lower " + at(c, name[0] == 'n' ? "visc" : "diff") + ".");
    };
    say("Viscous", c.visc / rho_min, "nu");
    if (c.scalar_on == 1) say("Diffusion", c.diff, "diff");
}

void premixed(Case& c, Issues& issues, bool& have_rho3, bool& have_rhow,
              bool& have_rhoobj) {
    if (c.Tu == 0) issues.warn("Unburnt temperature (Tu) is set as zero.");
    if (c.rho0 != 0 || c.rho1 != 0 || c.rho2 != 0 || c.scalar0 != 0 || c.scalar1 != 0 ||
        c.scalar2 != 0)
        issues.warn("You do not have to specify",
                "Check rho0, rho1, rho2, scalar0, scalar1 and scalar2.",
                "They are automatically calculated for premixed mode.");
    auto progress = [&](double T) { return (T - c.Tu) / (c.Tb - c.Tu); };
    auto density = [&](double T) { return (c.p0 / c.R) / T; };
    if (c.temp0 != 0) c.scalar0 = progress(c.temp0), c.rho0 = density(c.temp0);
    if (c.temp1 != 0) c.scalar1 = progress(c.temp1), c.rho1 = density(c.temp1);
    if (c.temp2 != 0) c.scalar2 = progress(c.temp2), c.rho2 = density(c.temp2);
    if (c.temp3 != 0) c.scalar3 = progress(c.temp3), c.rho3 = density(c.temp3), have_rho3 = true;
    if (c.tempw > 0) c.scalarw = progress(c.tempw), c.rhow = density(c.tempw), have_rhow = true;
    if (c.tempobj > 0)
        c.scalarobj = progress(c.tempobj), c.rhoobj = density(c.tempobj), have_rhoobj = true;
}

void nonpremixed(Case& c, Issues& issues, bool& have_rhow, bool& have_rhoobj) {
    if (c.temp1 + c.temp2 == 0)
        issues.warn("Temperature condition seems inappropriate.",
                "Check temp1 and temp2.", "Usually, temp1 and/or temp2 needs to be non-zero.");
    if (c.rho0 != 0 || c.rho1 != 0 || c.rho2 != 0)
        issues.warn("You do not have to specify rho0, rho1 and rho2.",
                "They are automatically calculated for non-premixed mode.");
    auto density = [&](double T) { return (c.p0 / c.R) / T; };
    if (c.temp0 != 0) c.rho0 = density(c.temp0);
    if (c.temp1 != 0) c.rho1 = density(c.temp1);
    if (c.temp2 != 0) c.rho2 = density(c.temp2);
    if (c.tempw > 0) c.rhow = density(c.tempw), have_rhow = true;
    if (c.tempobj > 0) c.rhoobj = density(c.tempobj), have_rhoobj = true;
}

// Region 3, wall and object densities that the mode does not derive still reach the
// fields (initialisation and wall/object boundary cells), so none may stay zero or carry
// the previous case's value: ideal gas from a positive temperature where the mode has a
// gas (2, 3), else the region-0 density, else 1.
void fill_unset_densities(Case& c, bool have_rho3, bool have_rhow, bool have_rhoobj) {
    const double fallback = c.rho0 > 0 ? c.rho0 : 1.0;
    const bool gas = (c.mode == 2 || c.mode == 3) && c.R != 0;
    auto from_temperature = [&](double T) {
        const double rho = (gas && T > 0) ? c.p0 / (c.R * T) : 0.0;
        return (rho > 0 && std::isfinite(rho)) ? rho : fallback;
    };
    if (!have_rho3) c.rho3 = from_temperature(c.temp3);
    if (!have_rhow) c.rhow = c.mode == 3 ? from_temperature(c.tempw) : fallback;
    if (!have_rhoobj) c.rhoobj = c.mode == 3 ? from_temperature(c.tempobj) : fallback;
}

}  // namespace

Issues check_case(Case& c, bool analysis_mode) {
    Issues issues;
    c.scalar_on = (c.mode != 0 || c.scalarin != 0 || boussinesq(c)) ? 1 : 0;
    if (c.nfig == 0) c.nfig = twice_or_max(c.nend);
    if (c.ndump == 0) c.ndump = twice_or_max(c.nend);
    if (c.nfilter == 0) c.nfilter = twice_or_max(c.nend);
    if (c.np < 1000) c.np = 1000;
    if (c.preset < 100) c.preset = 100;
    if (c.pcolor > 1) c.pcolor = 0;
    if (c.psize == 2) c.psize = 1;
    if (c.vecint == 0) c.vecint = 16;
    if (c.vechead == 0) c.vechead = 2;
    if (c.mode == 3) c.gamma = 1.4;
    if (c.filter < 0) {
        c.filter = -c.filter;
        c.filter_plain = 1;
    } else {
        c.filter_plain = 0;
    }

    // Scheme.
    scheme_stages(c.scheme, &c.nstages, &c.opset);
    if (c.scheme == 4 && c.mode != 3)
        issues.block("WENO_LFR can be used only for Euler equations.");
    if (c.scheme == 5 && c.mode != 3)
        issues.block("WENO_SW can be used only for Euler equations.");

    check_case_size(c, issues);
    if (boussinesq(c) && c.line98 != 1.0)
        issues.warn("Buoyancy (thermal_beta) is set with line 98 (projection) other than 1.",
                    "Walls and closed boxes need projection 1 to carry the hydrostatic",
                    "pressure; without it the run may diverge within a few steps.");

    // Physical checks and derived densities; a replay takes its fields from the dumps.
    bool have_rho3 = false, have_rhow = false, have_rhoobj = false;
    c.scalar3 = c.scalarw = c.scalarobj = 0;
    if (!analysis_mode) {
        if (c.mode == 1 || c.mode == 2) {
            if (c.R == 0)
                issues.block("Specific gas constant is not set for the (reacting) fluid");
            if (c.diff == 0) issues.warn("Mixture diffusivity (diff) is set as zero.");
            if (c.Tb == 0) issues.warn("Burnt temperature (Tb) is set as zero.");
            if (c.temp0 == 0)
                issues.block("Temperature condition seems inappropriate.",
                         "Check temp0.", "(At least) temp0 needs to be non-zero.");
        }
        if (c.mode == 1) premixed(c, issues, have_rho3, have_rhow, have_rhoobj);
        if (c.mode == 2) nonpremixed(c, issues, have_rhow, have_rhoobj);
        if (c.mode == 3 && c.R == 0) c.R = kAirGasConstant;
    }
    fill_unset_densities(c, have_rho3, have_rhow, have_rhoobj);

    // Reference density of the buoyancy term.
    const double largest = std::max({-1000.0, c.rho0, c.rho1, c.rho2, c.rhow, c.rhoobj});
    double smallest = 1000;
    for (double r : {c.rho0, c.rho1, c.rho2, c.rho3, c.rhow, c.rhoobj})
        if (r > 0) smallest = std::min(smallest, r);
    if (c.rhoref == 1)
        c.rho_ref = largest;
    else if (c.rhoref == 2)
        c.rho_ref = (largest + smallest) / 2;
    else
        c.rho_ref = smallest;

    // Grid and time step.
    // In double: a refused nx of INT_MIN must not overflow on its way to the message.
    c.dx = c.lx / (static_cast<double>(c.nx) - 1);
    c.dy = c.ly / (static_cast<double>(c.ny) - 1);
    const double U = painted_speed(c);
    const double h = std::min(c.dx, c.dy);
    if (c.mode == 3) {
        double rho_star = c.rho0 != 0 ? c.rho0 : 100;
        if (c.rho1 != 0 && c.rho1 < rho_star) rho_star = c.rho1;
        if (c.rho2 != 0 && c.rho2 < rho_star) rho_star = c.rho2;
        c.dt = h / (U + std::sqrt(c.gamma * c.p0 / rho_star)) / c.dtdiv;
    } else {
        c.dt = h / (U + 0.01) / c.dtdiv;
        if (sealed_projection(c)) {
            const LowspeedLimits lim = lowspeed_dt_limits(c);
            c.dt = std::min({lim.convective, lim.viscous, lim.diffusive, lim.reaction});
        }
    }
    if (!analysis_mode) {
        check_time_step(c, issues);
        check_runnable(c, issues);
    }
    return issues;
}

namespace {

// Ratio of the hottest to the coldest temperature a reacting case names: the gas that heats
// up speeds up by about that much (the density falls as 1/T at the same pressure).
double expansion_ratio(const Case& c) {
    if (c.mode != 1 && c.mode != 2) return 1;
    double lo = 0, hi = 0;
    for (double T : {c.Tu, c.Tb, c.temp0, c.temp1, c.temp2, c.temp3, c.tempw, c.tempobj}) {
        if (!(T > 0) || !std::isfinite(T)) continue;
        lo = lo == 0 ? T : std::min(lo, T);
        hi = std::max(hi, T);
    }
    return lo > 0 ? hi / lo : 1;
}

}  // namespace

LowspeedLimits lowspeed_dt_limits(const Case& c) {
    LowspeedLimits lim{};
    // The explicit convection must follow the hot gas too. A case painted at rest keeps the
    // nominal speed of 1: the expansion has nothing to scale there.
    double U = painted_speed(c);
    const bool still = U == 1 && c.u0 == 0 && c.v0 == 0 && c.u1 == 0 && c.v1 == 0 &&
                       c.u2 == 0 && c.v2 == 0 && c.u3 == 0 && c.v3 == 0 && c.uobj == 0 &&
                       c.vobj == 0;
    if (!still) U *= expansion_ratio(c);
    lim.convective = std::min(c.dx, c.dy) / (U + 0.01) / c.dtdiv;
    // Forward-Euler bound of the five-point diffusion operator; the half-cell wall distance
    // doubles one coefficient but keeps the row sum, so the bound holds beside walls too.
    const double inv_h2 = 1.0 / (c.dx * c.dx) + 1.0 / (c.dy * c.dy);
    const double inf = std::numeric_limits<double>::infinity();
    double rho_min = inf;
    for (double r : {c.rho0, c.rho1, c.rho2, c.rho3, c.rhow, c.rhoobj})
        if (r > 0) rho_min = std::min(rho_min, r);
    if (rho_min == inf) rho_min = 1;
    const double nu = c.visc / rho_min;
    lim.viscous = nu > 0 ? 1.0 / (2.0 * nu * inv_h2) / c.dtdiv : inf;
    lim.diffusive = (c.scalar_on == 1 && c.diff > 0) ? 1.0 / (2.0 * c.diff * inv_h2) / c.dtdiv : inf;
    // The premixed source relaxes 1 - Z at the rate A T^beta exp(-Ta/T) (fastest at one of
    // the end temperatures when beta >= 0, but beta may be anything): a step should not
    // outrun it.
    lim.reaction = inf;
    if (c.mode == 1 && c.A > 0 && c.Tu > 0 && c.Tb > 0) {
        double k_max = 0;
        const double t0 = std::min(c.Tu, c.Tb), t1 = std::max(c.Tu, c.Tb);
        for (int s = 0; s <= 64; ++s) {
            const double T = t0 + (t1 - t0) * s / 64.0;
            k_max = std::max(k_max, c.A * std::pow(T, c.beta) * std::exp(-c.Ta / T));
        }
        if (k_max > 0 && std::isfinite(k_max)) lim.reaction = 1.0 / k_max / c.dtdiv;
    }
    return lim;
}

std::string pressure_treatment_summary(const Case& c) {
    if (sealed_projection(c))
        return std::string(", projection sealed, dt limit ") + lowspeed_dt_limit_name(c);
    return c.lowspeed() ? ", projection standard" : "";
}

const char* lowspeed_dt_limit_name(const Case& c) {
    const LowspeedLimits lim = lowspeed_dt_limits(c);
    if (lim.reaction < std::min({lim.convective, lim.viscous, lim.diffusive})) return "reaction";
    if (lim.viscous < lim.convective && lim.viscous <= lim.diffusive) return "viscous";
    if (lim.diffusive < lim.convective) return "diffusive";
    return "convective";
}

}  // namespace kb

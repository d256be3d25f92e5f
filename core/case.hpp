// The case: every value of grid.txt plus what the checks derive from them.
#pragma once

namespace kb {

// Solver modes, the value of the first line of grid.txt.
enum class Mode : int { ConstantDensity = 0, Premixed = 1, NonPremixed = 2, Compressible = 3 };

// What the flux scheme's operator set differentiates with.
enum class OperatorSet : int { Central2 = 1, Central4 = 2, WenoSw = 3, WenoLfr = 4 };

// One row per scheme number: Runge-Kutta stages, operator set, panel label, summary name.
struct SchemeInfo {
    int stages;
    int opset;
    const char* label;
    const char* name;
};
inline constexpr int kSchemeCount = 6;
inline constexpr SchemeInfo kSchemes[kSchemeCount] = {
    {1, 1, "Lo", "Lo"}, {3, 2, "Hi", "Hi"},       {2, 1, "lw", "lw"},
    {2, 2, "LW", "LW"}, {2, 4, "LF", "WENO_LFR"}, {2, 3, "SW", "WENO_SW"},
};
inline constexpr bool scheme_known(int scheme) { return scheme >= 0 && scheme < kSchemeCount; }

// Stage count and operator set of a scheme; false (outputs untouched) for unknown schemes.
inline bool scheme_stages(int scheme, int* nstages, int* opset) {
    if (!scheme_known(scheme)) return false;
    *nstages = kSchemes[scheme].stages;
    *opset = kSchemes[scheme].opset;
    return true;
}

struct Grid {
    int nx = 0, ny = 0;
    double dx = 1.0, dy = 1.0;
};

struct Case {
    // -- values of grid.txt, in line order (ints are truncated on reading) --
    int mode = 0, nx = 64, ny = 32;
    double lx = 1.0, ly = 0.5;
    int nstart = 0, nend = 0;
    double dtdiv = 1.0;
    int scheme = 0, nfilter = 0;
    double filter = 0, prelax = 1, tol = 0;
    int itmax = 0;
    double drhofac = 0;
    int periodic = 0;
    double p0 = 0, u0 = 0, v0 = 0, rho0 = 0, temp0 = 0, scalar0 = 0;
    double u1 = 0, v1 = 0, rho1 = 0, temp1 = 0, scalar1 = 0;
    double u2 = 0, v2 = 0, rho2 = 0, temp2 = 0, scalar2 = 0;
    double u3 = 0, v3 = 0, temp3 = 0;
    double tempw = 0;
    int objwrap = 0;
    double uobj = 0, vobj = 0, tempobj = 0;
    double scalarin = 0;
    double visc = 0, R = 0, diff = 0, Tu = 0, Tb = 0;
    double A = 0, Ta = 0, beta = 0, cline = 0;
    double Zst = 0, rhorelax = 0;
    int scale = 8, nfig = 0, ndump = 0, showbc = 0, dispvar = 0;
    double vmax = 0, vmin = 0;
    int cmap = 0, outline = 0, outlinew = 0, vector = 0, vecint = 0, vechead = 0;
    int particle = 0, pcolor = 0, psize = 0, preset = 0, np = 0;
    double gx = 0, gy = 0, rhoref = 0;
    int ptype = 0;
    double pamp = 0, pwave = 0;
    int wait = 0;
    double line98 = 0;  // the low-speed pressure treatment (core/pressure_treatment.hpp)
    double line99 = 0;  // read and echoed, not used
    // Named values after line 99 (0 = derive from the case): the coefficients' scales.
    double ref_length = 0, ref_speed = 0, ref_density = 0;
    // Named: thermal expansion coefficient and reference temperature of the buoyancy that
    // makes the passive scalar a temperature in mode 0 (0 = no buoyancy).
    double thermal_beta = 0, theta_ref = 0;

    // -- derived by the checks --
    double dx = 1.0 / 63, dy = 0.5 / 31, dt = 0;
    int nstages = 0, opset = 0;
    int scalar_on = 0, xi_on = 0, filter_plain = 0;
    double gamma = 1.4;
    double rho3 = 0, scalar3 = 0;
    double rhow = 0, scalarw = 0, rhoobj = 0, scalarobj = 0;
    double rho_ref = 0;

    Grid grid() const { return Grid{nx, ny, dx, dy}; }
    Mode solver_mode() const { return static_cast<Mode>(mode); }
    bool is(Mode m) const { return mode == static_cast<int>(m); }
    bool lowspeed() const { return mode >= 0 && mode <= 2; }
    bool compressible() const { return mode == 3; }
};

// Specific gas constant of air, used when a compressible case leaves R at 0.
inline constexpr double kAirGasConstant = 287.14;

// Line 98 set to 1 asks a compressible case for closed slip walls, conservative filters and
// a unit-free shock-capturing weight.
inline bool sealed_compressible(const Case& c) { return c.line98 == 1.0 && c.mode == 3; }

// Mode 0 with a thermal expansion coefficient: the passive scalar is a temperature that
// drives a Boussinesq body force, and walls hold it at tempw.
inline bool boussinesq(const Case& c) { return c.mode == 0 && c.thermal_beta != 0.0; }

// Modes 1 and 2 feel gravity only where it is set, so that every case without it is unchanged.
inline bool reacting_gravity(const Case& c) {
    return (c.mode == 1 || c.mode == 2) && (c.gx != 0.0 || c.gy != 0.0);
}

// Cell codes, compared for exact equality.
constexpr double CELL_FLUID = 0;
constexpr double CELL_WALL = 10;
constexpr double CELL_INFLOW1 = 20;
constexpr double CELL_INFLOW2 = 30;
constexpr double CELL_OBJECT = 40;
constexpr double CELL_INFLOW3 = 50;
constexpr double CELL_SCALAR_SOURCE = 60;

}  // namespace kb

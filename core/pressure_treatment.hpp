// How a low-speed case solves for its pressure, decided once from the case, and what the
// solves of a step report back.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/case.hpp"

namespace kb {

enum class PressureTreatment {
    NoSolve,   // compressible: no pressure solve
    Standard,  // SOR in blocks of ten sweeps
    Sealed,    // sealed walls, multigrid to a residual (line 98 = 1)
};

// Below this the sealed solve's relative residual is rounding; a smaller tol could never be met.
inline constexpr double kSealedTolFloor = 1e-13;

// What tol, itmax and prelax mean under the treatment in force.
//   Standard: a solve stops after the first block of ten sweeps whose largest change of p is
//     at most 10 tol (reported residual: that change / 10); itmax counts sweeps and only
//     whole blocks run; prelax is the over-relaxation factor.
//   Sealed: a solve stops once its residual 2-norm relative to the source is at most tol,
//     floored at kSealedTolFloor; itmax counts V-cycles; prelax is not used.
struct PressureSettings {
    PressureTreatment treatment = PressureTreatment::NoSolve;
    double tol = 0;
    int itmax = 0;
    double prelax = 1;
    bool uses_prelax = false;
};

inline PressureSettings pressure_settings(const Case& c) {
    PressureSettings s;
    if (!c.lowspeed()) return s;
    if (c.line98 == 1.0) {
        s.treatment = PressureTreatment::Sealed;
        s.tol = std::max(c.tol, kSealedTolFloor);
        s.itmax = c.itmax;
        s.prelax = c.prelax;
        return s;
    }
    s.treatment = PressureTreatment::Standard;
    s.tol = c.tol;
    s.itmax = c.itmax;
    s.prelax = c.prelax;
    s.uses_prelax = true;
    return s;
}

// Line 98 set to 1 asks a low-speed case for sealed walls and a converged pressure solve.
inline bool sealed_projection(const Case& c) {
    return pressure_settings(c).treatment == PressureTreatment::Sealed;
}

// What the caller runs inside the pressure solve, so that a long one can keep a window
// responsive: between_blocks(context) before each block of ten sweeps (standard) or before
// each multigrid solve (sealed). Null: nothing.
struct PressureHooks {
    void (*between_blocks)(void* context) = nullptr;
    void* context = nullptr;
    // Between the cycles of a sealed solve (often, and cheap: no wait).
    void (*during_solve)(void* context) = nullptr;
};

// What pressure solves did: one solve, one time step (its stages) or a whole case.
struct PressureReport {
    int sweeps = 0;         // SOR sweeps or V-cycles of the longest solve
    double residual = 0;    // of the last solve, as the settings measure it
    bool converged = true;  // every solve reached tol
    long long misses = 0;   // solves that stopped at itmax above tol
    double worst = 0;       // largest residual among those (nan once one diverged)

    static PressureReport solve(int sweeps, double residual, bool converged) {
        return {sweeps, residual, converged, converged ? 0 : 1, converged ? 0.0 : residual};
    }

    // Folds later solves in, in the order they ran.
    void add(const PressureReport& later) {
        sweeps = std::max(sweeps, later.sweeps);
        residual = later.residual;
        converged = converged && later.converged;
        if (later.misses == 0) return;
        misses += later.misses;
        // a diverged (nan) residual is the worst there is, and stays so
        if (!std::isnan(worst) && !(later.worst <= worst)) worst = later.worst;
    }
};

}  // namespace kb

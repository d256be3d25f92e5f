// The isentropic vortex of Shu (1998) on the periodic square [0,10]^2: strength 5, carried
// at (1,1) through a uniform gas of density and pressure 1, gamma 1.4. The run may be given
// in other units: density times rho_unit, pressure times p_unit (velocity and time follow).
#pragma once

#include <cmath>
#include <algorithm>
#include <cstddef>

#include "common/sealed_compressible_case.hpp"

namespace kb::testcase {

struct VortexRun {
    double l1 = 0;       // mean |rho - exact| / rho_unit
    double core = 0;     // lowest density / rho_unit
    double exact_core = 0;  // lowest exact density at the cell centres
    Fields f;
};

inline double vortex_density(double x, double y, double gamma) {
    constexpr double kPi = 3.14159265358979323846, eps = 5.0;
    const double r2 = (x - 5.0) * (x - 5.0) + (y - 5.0) * (y - 5.0);
    const double T = 1.0 - (gamma - 1.0) * eps * eps / (8.0 * gamma * kPi * kPi) * std::exp(1.0 - r2);
    return std::pow(T, 1.0 / (gamma - 1.0));
}

// Until time `periods` x 10 (in the vortex's own units) at CFL 0.4 on its fastest signal.
inline VortexRun run_vortex(int n, int opset, double periods, double rho_unit = 1.0,
                            double p_unit = 1.0) {
    constexpr double kPi = 3.14159265358979323846, eps = 5.0;
    const double h = 10.0 / n;
    Case c = sealed_case(n, n, h, opset, 3);
    VortexRun out;
    if (!allocate_fields(out.f, n, n, 0, 0)) return out;
    Fields& f = out.f;
    const double vel = std::sqrt(p_unit / rho_unit);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double x = (i + 0.5) * h, y = (j + 0.5) * h;
            const double r2 = (x - 5.0) * (x - 5.0) + (y - 5.0) * (y - 5.0);
            const double du = eps / (2.0 * kPi) * std::exp(0.5 * (1.0 - r2));
            const double rho = vortex_density(x, y, c.gamma);
            const double u = 1.0 - du * (y - 5.0), v = 1.0 + du * (x - 5.0);
            set_state(c, f, at(f, i, j), rho * rho_unit, u * vel, v * vel,
                      std::pow(rho, c.gamma) * p_unit);
        }
    const double t_end = 10.0 * periods;
    // fastest signal: |u| + |v| + c stays below 1.5 + 1.5 + 1.2
    const int steps = static_cast<int>(std::ceil(t_end / (0.4 * h / 4.2)));
    c.dt = t_end / steps / vel;
    start(c, f);
    step(c, f, steps);
    out.core = out.exact_core = 1e300;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double x = std::fmod((i + 0.5) * h - t_end + 50.0, 10.0);
            const double y = std::fmod((j + 0.5) * h - t_end + 50.0, 10.0);
            const double r = f.rho[at(f, i, j)] / rho_unit;
            out.l1 += std::abs(r - vortex_density(x, y, c.gamma)) / (n * n);
            out.core = std::min(out.core, r);
            out.exact_core = std::min(out.exact_core, vortex_density(x, y, c.gamma));
        }
    return out;
}

}  // namespace kb::testcase

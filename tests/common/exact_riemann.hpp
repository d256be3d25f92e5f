// Exact solution of the one-dimensional Euler Riemann problem for colliding streams, shared
// by the solver tests and the end-to-end runs.
#pragma once

#include <algorithm>
#include <cmath>

namespace kb::exact {

constexpr double kGamma = 1.4;

struct State {
    double rho, u, p;
};

// Riemann problem whose two outer waves are both shocks (colliding streams): Newton
// iteration on the star pressure, then the wave pattern sampled at x/t.
class TwoShockRiemann {
public:
    TwoShockRiemann(State l, State r) : l_(l), r_(r) {
        double p = 0.5 * (l.p + r.p);
        for (int it = 0; it < 100; ++it) {
            const double f = fk(p, l_) + fk(p, r_) + (r_.u - l_.u);
            const double df = dfk(p, l_) + dfk(p, r_);
            const double next = std::max(p - f / df, 1e-8 * p);
            if (std::abs(next - p) < 1e-14 * p) break;
            p = next;
        }
        p_star = p;
        u_star = 0.5 * (l_.u + r_.u) + 0.5 * (fk(p, r_) - fk(p, l_));
        rho_star_l = star_density(l_);
        rho_star_r = star_density(r_);
        s_l = l_.u - sound(l_) * shock_factor(l_);
        s_r = r_.u + sound(r_) * shock_factor(r_);
    }
    // Density at speed x/t.
    double rho(double xi) const {
        if (xi < s_l) return l_.rho;
        if (xi < u_star) return rho_star_l;
        if (xi < s_r) return rho_star_r;
        return r_.rho;
    }
    bool two_shocks() const { return p_star > l_.p && p_star > r_.p; }
    // Fastest signal anywhere in the solution (for choosing a stable step).
    double max_signal() const {
        double s = 0;
        for (const State& k : {l_, r_}) s = std::max(s, std::abs(k.u) + sound(k));
        const double rho_min = std::min(rho_star_l, rho_star_r);
        return std::max(s, std::abs(u_star) + std::sqrt(kGamma * p_star / rho_min));
    }

    double p_star = 0, u_star = 0, rho_star_l = 0, rho_star_r = 0, s_l = 0, s_r = 0;

private:
    static double sound(const State& s) { return std::sqrt(kGamma * s.p / s.rho); }
    // Velocity jump across a shock from state s to pressure p.
    static double fk(double p, const State& s) {
        const double a = 2.0 / ((kGamma + 1.0) * s.rho), b = (kGamma - 1.0) / (kGamma + 1.0) * s.p;
        return (p - s.p) * std::sqrt(a / (p + b));
    }
    static double dfk(double p, const State& s) {
        const double a = 2.0 / ((kGamma + 1.0) * s.rho), b = (kGamma - 1.0) / (kGamma + 1.0) * s.p;
        return std::sqrt(a / (p + b)) * (1.0 - 0.5 * (p - s.p) / (p + b));
    }
    double star_density(const State& s) const {
        const double m = (kGamma - 1.0) / (kGamma + 1.0), ratio = p_star / s.p;
        return s.rho * (ratio + m) / (m * ratio + 1.0);
    }
    double shock_factor(const State& s) const {
        return std::sqrt((kGamma + 1.0) / (2.0 * kGamma) * p_star / s.p +
                         (kGamma - 1.0) / (2.0 * kGamma));
    }
    State l_, r_;
};

}  // namespace kb::exact

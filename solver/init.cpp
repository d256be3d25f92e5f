#include "solver/init.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <numbers>

#include "solver/boundary.hpp"
#include "solver/integrate.hpp"

namespace kb {

namespace {

// Number of one-cell moves the per-step motion makes in `steps` steps along one direction,
// with the accumulator updated exactly as the per-step motion updates it.
long long count_moves(double& shift, double speed, double dt, double spacing, long long steps) {
    long long moves = 0;
    const double travel = std::fabs(speed) * dt;
    for (long long s = 0; s < steps; ++s) {
        shift += travel;
        if (shift >= spacing) {
            shift -= spacing;
            ++moves;
        }
    }
    return moves;
}

// Net displacement of `moves` one-cell moves on a line of n cells: with wrapping only the
// remainder matters, without it n moves already push every cell off the grid.
int net_shift(long long moves, int n, bool wrap) {
    if (wrap) return static_cast<int>(moves % n);
    return static_cast<int>(moves < n ? moves : n);
}

// One pass of the sine pattern with amplitudes ax, ay at the current pwave.
void perturb_pass(const Case& c, Fields& f, double ax, double ay) {
    const double two_pi = 2.0 * std::numbers::pi;
    const int nx = f.nx, ny = f.ny;
    for (int j = 0; j < ny; ++j) {
        const double ty = two_pi * j * c.pwave / (nx - 1);
        for (int i = 0; i < nx; ++i) {
            const double tx = two_pi * i * c.pwave / (nx - 1);
            const std::size_t k = static_cast<std::size_t>(j) * nx + i;
            f.rhou[k] += f.rho[k] * ax * std::sin(tx) * std::cos(ty);
            f.rhov[k] -= f.rho[k] * ay * std::cos(tx) * std::sin(ty);
        }
    }
}

}  // namespace

void shift_objects_to_start(const Case& c, Fields& f) { shift_objects_to_step(c, f, c.nstart); }

void shift_objects_to_step(const Case& c, Fields& f, int step) {
    if ((c.uobj == 0.0 && c.vobj == 0.0) || f.size() == 0) return;
    // The per-step motion repeated step + 1 times; the moves are counted first so a late
    // restart costs one pass over the grid instead of one per step.
    const long long steps = static_cast<long long>(step) + 1;
    const long long mx = count_moves(f.objshift_x, c.uobj, c.dt, c.dx, steps);
    const long long my = count_moves(f.objshift_y, c.vobj, c.dt, c.dy, steps);
    if (mx == 0 && my == 0) return;
    const bool wrap = c.objwrap == 1;
    const int di = net_shift(mx, f.nx, wrap), dj = net_shift(my, f.ny, wrap);
    move_objects(c, f, c.uobj > 0.0 ? di : -di, c.vobj > 0.0 ? dj : -dj);
}

void init_fields(Case& c, Fields& f, int ic_loaded, RandomInt random_int) {
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) {
        f.rho[k] = c.rho0;
        f.rhou[k] = c.rho0 * c.u0;
        f.rhov[k] = c.rho0 * c.v0;
        f.T[k] = c.temp0;
        f.p[k] = c.p0;
        f.pcorr[k] = 0.0;
        f.rhoz[k] = c.rho0 * c.scalar0;
        f.rhox[k] = c.rho0;
    }

    // Region 3 has a density of its own only where the checks derive one; elsewhere it takes
    // the background density rather than starting at zero density.
    const double rho3 = c.rho3 > 0.0 ? c.rho3 : c.rho0;
    const Field& regions = ic_loaded == 1 ? f.ic_code : f.bc_code;
    for (std::size_t k = 0; k < n; ++k) {
        const double code = regions[k];
        double r, u, v, t, z, x;
        if (code == CELL_INFLOW1) {
            r = c.rho1, u = c.u1, v = c.v1, t = c.temp1, z = c.scalar1, x = c.rho1;
        } else if (code == CELL_INFLOW2) {
            r = c.rho2, u = c.u2, v = c.v2, t = c.temp2, z = c.scalar2, x = c.rho2;
        } else if (code == CELL_INFLOW3) {
            r = rho3, u = c.u3, v = c.v3, t = c.temp3, z = c.scalar3, x = 0.0;
        } else {
            continue;
        }
        f.rho[k] = r;
        f.rhou[k] = r * u;
        f.rhov[k] = r * v;
        f.T[k] = t;
        f.rhox[k] = x;
        f.rhoz[k] = r * z;
    }

    if (c.ptype != 0) perturb_velocity(c, f, random_int);

    f.rhs_rho = f.rho;
    std::fill(f.omega.begin(), f.omega.end(), 0.0);

    if (c.mode == 3) {
        for (std::size_t k = 0; k < n; ++k)
            f.rhox[k] = f.p[k] / (c.gamma - 1.0) +
                        0.5 * (f.rhou[k] * f.rhou[k] + f.rhov[k] * f.rhov[k]) / f.rho[k];
        filter_field(c, f, f.rhox, 1.0);
    }
    for (Field* q : {&f.rho, &f.rhs_rho, &f.rhou, &f.rhov, &f.rhoz, &f.rhox, &f.T})
        filter_field(c, f, *q, 1.0);
}

void perturb_velocity(Case& c, Fields& f, RandomInt random_int) {
    if (c.ptype == 1) {
        perturb_pass(c, f, c.pamp, c.pamp);
        return;
    }
    if (c.ptype != 2 && c.ptype != 3) return;
    // An infinite wave number would never halve below 1.
    do {
        double ax = c.pamp, ay = c.pamp;
        if (c.ptype == 3) {
            const int r1 = random_int(100);
            const int r2 = random_int(100);
            ax = (r1 / 100.0 - 0.5) * c.pamp;
            ay = (r2 / 100.0 - 0.5) * c.pamp;
        }
        perturb_pass(c, f, ax, ay);
        c.pwave /= 2.0;
    } while (c.pwave > 1.0 && std::isfinite(c.pwave));
}

}  // namespace kb

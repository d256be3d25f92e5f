#include "solver/reacting.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/parallel.hpp"
#include "solver/buoyancy.hpp"
#include "solver/operators.hpp"

namespace kb {
namespace {

using idx = std::ptrdiff_t;

// Limited upwind face value: van Leer's limiter in its harmonic form, first order where the
// cell behind the upwind one is missing or solid (its value says nothing about the flow).
inline double face_value(double up, double down, const double* Z, idx far, bool far_ok) {
    if (!far_ok) return up;
    const double a = up - Z[far], b = down - up;
    return a * b > 0 ? up + a * b / (a + b) : up;
}

inline bool impermeable(const Fields& f, idx k) {
    return f.bc_code[static_cast<std::size_t>(k)] == CELL_WALL ||
           f.obj_code[static_cast<std::size_t>(k)] == CELL_OBJECT;
}

// Temperature law of the mode on Z in [0, 1].
struct Law {
    int mode;
    double Tu, dT;                  // mode 1
    double T0, T1, Tb, Zst;         // mode 2
    double temp(double Z) const {
        if (mode == 1) return Tu + dT * Z;
        return Z <= Zst ? T0 + Z * (Tb - T0) / Zst : Tb - (Z - Zst) * (Tb - T1) / (1.0 - Zst);
    }
};

Law law_of(const Case& c) {
    Law L{};
    L.mode = c.mode;
    L.Tu = c.Tu;
    L.dT = c.Tb - c.Tu;
    const bool first_low = c.scalar1 <= c.scalar2;
    L.T0 = first_low ? c.temp1 : c.temp2;
    L.T1 = first_low ? c.temp2 : c.temp1;
    L.Tb = c.Tb;
    L.Zst = c.Zst;
    return L;
}

// Minus the divergence of east and north face fluxes in every fluid cell (0 elsewhere): a
// face past a bounded edge carries nothing.
void minus_face_divergence(int nx, int ny, bool wx, bool wy, const unsigned char* kd,
                           const double* gx, const double* gy, double rdx, double rdy,
                           double* out) {
    parallel_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j)
            for (int i = 0; i < nx; ++i) {
                const idx k = static_cast<idx>(j) * nx + i;
                if (kd[k] != SEALED_FLUID) {
                    out[k] = 0.0;
                    continue;
                }
                const Around a = around(i, j, nx, ny, wx, wy);
                const double west = a.w >= 0 ? gx[a.w] : 0.0;
                const double south = a.s >= 0 ? gy[a.s] : 0.0;
                out[k] = -((gx[k] - west) * rdx + (gy[k] - south) * rdy);
            }
    });
}

}  // namespace

double stage_interval(int nstages, int stage) {
    // Stage ends: Euler t + dt; the two-stage scheme t + dt/2, t + dt; Williamson's
    // low-storage scheme t + dt/3, t + 3dt/4, t + dt.
    static constexpr double W3[3] = {1.0 / 3.0, 5.0 / 12.0, 1.0 / 4.0};
    if (nstages == 2) return 0.5;
    if (nstages == 3 && stage >= 1 && stage <= 3) return W3[stage - 1];
    return 1.0;
}

void sealed_scalar_rhs(const Case& c, Fields& f, const Sealed& s, Field& q, Field& rhs,
                       ScalarKind kind) {
    const int nx = c.nx, ny = c.ny;
    const std::size_t n = f.size();
    if (n == 0 || nx <= 0 || ny <= 0 || s.nx != nx || s.ny != ny) return;
    const bool wx = wraps_x_unless_0_or_2(c.periodic), wy = wraps_y_unless_0_or_1(c.periodic);
    const unsigned char* kd = s.kind.data();
    double *Z = f.work3.data(), *gx = f.work4.data(), *gy = f.work5.data();
    const double *rho = f.rho.data(), *qq = q.data();
    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) Z[k] = qq[k] / rho[k];
    });
    const double D = c.diff, rdx = 1.0 / c.dx, rdy = 1.0 / c.dy;
    const double *fx = s.fx.data(), *fy = s.fy.data();
    const bool thermal = boussinesq(c);

    // Flux of rho Z through the face from cell a to cell b (b = a's east or north
    // neighbour), carried by the face mass flux F; aa is the cell behind a, bb the one
    // beyond b, each -1 where there is none.
    auto face_flux = [&](idx a, idx b, idx aa, idx bb, double F, double rh) {
        if (b < 0) return 0.0;
        if (kd[a] != SEALED_FLUID && kd[b] != SEALED_FLUID) return 0.0;
        double zf;
        if (F >= 0)
            zf = kd[a] == SEALED_SOLID ? Z[a]
                                       : face_value(Z[a], Z[b], Z, aa,
                                                    aa >= 0 && kd[aa] != SEALED_SOLID);
        else
            zf = kd[b] == SEALED_SOLID ? Z[b]
                                       : face_value(Z[b], Z[a], Z, bb,
                                                    bb >= 0 && kd[bb] != SEALED_SOLID);
        double g = F * zf;
        if (thermal && (kd[a] == SEALED_SOLID || kd[b] == SEALED_SOLID)) {
            // The solid's temperature holds on its face, half a cell from the fluid's centre;
            // an insulated solid passes no heat.
            const idx wall = kd[a] == SEALED_SOLID ? a : b, fl = wall == a ? b : a;
            if (D != 0 && holds_temperature(c, f, static_cast<std::size_t>(wall)))
                g -= D * rho[fl] * (Z[b] - Z[a]) * 2.0 * rh;
            return g;
        }
        if (D != 0 && !impermeable(f, a) && !impermeable(f, b))
            g -= D * 0.5 * (rho[a] + rho[b]) * (Z[b] - Z[a]) * rh;
        return g;
    };
    parallel_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j)
            for (int i = 0; i < nx; ++i) {
                const idx k = static_cast<idx>(j) * nx + i;
                const Around a = around(i, j, nx, ny, wx, wy);
                idx ee = -1, nn = -1;
                if (a.e >= 0) ee = around(static_cast<int>(a.e % nx), j, nx, ny, wx, wy).e;
                if (a.n >= 0) nn = around(i, static_cast<int>(a.n / nx), nx, ny, wx, wy).n;
                gx[k] = face_flux(k, a.e, a.w, ee, fx[k], rdx);
                gy[k] = face_flux(k, a.n, a.s, nn, fy[k], rdy);
            }
    });
    minus_face_divergence(nx, ny, wx, wy, kd, gx, gy, rdx, rdy, rhs.data());
    if (kind == ScalarKind::Reacting) add_reaction_source(c, f, q, rhs);
}

void sealed_store_increment(const Case& c, Fields& f, const Sealed& s, int stage) {
    static constexpr double B3[3] = {1.0 / 3.0, 15.0 / 16.0, 8.0 / 15.0};
    if (c.nstages != 3 || stage < 1 || stage > 3) return;
    const double rb = 1.0 / B3[stage - 1];
    const bool xi = c.mode == 1 && c.xi_on == 1;
    const std::size_t n = f.size();
    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            // Other cells take their values from the boundary conditions; an increment in
            // their store would pile up where no edge rule resets it (a corner).
            if (s.kind[k] != SEALED_FLUID) continue;
            f.old_rho[k] += (f.rho[k] - f.work7[k]) * rb;
            f.old_rhoz[k] += (f.rhoz[k] - f.work8[k]) * rb;
            if (xi) f.old_rhox[k] += (f.rhox[k] - f.work9[k]) * rb;
        }
    });
}

double sealed_fluid_mass(const Fields& f, const Sealed& s) {
    double m = 0;
    const std::size_t n = std::min(f.rho.size(), s.kind.size());
    for (std::size_t k = 0; k < n; ++k)
        if (s.kind[k] == SEALED_FLUID) m += f.rho[k];
    return m;
}

void sealed_continuity_rhs(const Case& c, Fields& f, const Sealed& s, Field& rhs) {
    const int nx = c.nx, ny = c.ny;
    if (f.size() == 0 || s.nx != nx || s.ny != ny) return;
    const bool wx = wraps_x_unless_0_or_2(c.periodic), wy = wraps_y_unless_0_or_1(c.periodic);
    const unsigned char* kd = s.kind.data();
    const double *fx = s.fx.data(), *fy = s.fy.data(), rdx = 1.0 / c.dx, rdy = 1.0 / c.dy;
    minus_face_divergence(nx, ny, wx, wy, kd, fx, fy, rdx, rdy, rhs.data());
}

void sealed_properties(const Case& c, Fields& f, Sealed& s) {
    const std::size_t n = f.size();
    if (n == 0 || s.kind.size() != n) return;
    const Law L = law_of(c);
    const bool relax = c.mode == 2;
    const double rr = relax ? c.rhorelax : 1.0;
    const bool xi = c.mode == 1 && c.xi_on == 1;
    ThermoPressure& th = s.thermo;
    if (!th.ready) {
        th.closed = true;
        for (std::size_t k = 0; k < n; ++k) {
            const bool inflow = s.kind[k] == SEALED_SOLID && f.bc_code[k] != CELL_WALL &&
                                f.obj_code[k] != CELL_OBJECT;
            if (s.kind[k] == SEALED_OPEN || inflow) th.closed = false;
        }
        th.mass0 = sealed_fluid_mass(f, s);
        th.p = c.p0;
        th.ready = true;
    }
    // Z of the transported state (rho carries the continuity update); T from it.
    for (std::size_t k = 0; k < n; ++k) f.T[k] = L.temp(std::clamp(f.rhoz[k] / f.rho[k], 0.0, 1.0));
    if (th.closed && rr != 0) {
        // rho = P / (R T) with T fixed: the pressure that keeps the fluid's mass follows.
        double inv_t = 0, kept = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (s.kind[k] != SEALED_FLUID) continue;
            inv_t += 1.0 / f.T[k];
            if (relax) kept += (1.0 - rr) * f.rhs_rho[k];
        }
        const double P = c.R * (th.mass0 - kept) / (rr * inv_t);
        if (std::isfinite(P) && P > 0) th.p = P;
    }
    const double PR = th.p / c.R;
    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            const double Z = std::clamp(f.rhoz[k] / f.rho[k], 0.0, 1.0);
            double r = PR / f.T[k];
            if (relax) {
                r = (1.0 - rr) * f.rhs_rho[k] + rr * r;
                f.rhs_rho[k] = r;
            }
            if (xi) f.rhox[k] = r * std::clamp(f.rhox[k] / f.rho[k], 0.0, 1.0);
            f.rhoz[k] = r * Z;
            f.rho[k] = r;
        }
    });
}

}  // namespace kb

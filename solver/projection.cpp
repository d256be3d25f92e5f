#include "solver/projection.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>

#include "core/parallel.hpp"
#include "solver/operators.hpp"
#include "solver/reacting.hpp"

namespace kb {
namespace {

using idx = std::ptrdiff_t;

// Every pass below writes only its own cells (reading neighbours that an earlier pass wrote),
// so the rows are shared among the threads without changing a bit.
template <class Fn>
void each_row(int nx, int ny, Fn&& fn) {
    parallel_rows(nx, ny, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) fn(j);
    });
}


inline bool inflow_code(const Case& c, double code) {
    return code == CELL_INFLOW1 || code == CELL_INFLOW2 ||
           (c.is(Mode::Premixed) && code == CELL_INFLOW3);
}

// A face carries a pressure gradient when one side is fluid and the other not solid.
inline bool active_face(unsigned char a, unsigned char b) {
    return (a == SEALED_FLUID && b != SEALED_SOLID) || (b == SEALED_FLUID && a != SEALED_SOLID);
}

// Stage weight of the momentum increment: the projection potential of stage k is this
// times dt times the pressure.
double stage_weight(int nstages, int stage) {
    static constexpr double B3[3] = {1.0 / 3.0, 15.0 / 16.0, 8.0 / 15.0};
    if (nstages == 2) return stage == 1 ? 0.5 : 1.0;
    if (nstages == 3 && stage >= 1 && stage <= 3) return B3[stage - 1];
    return 1.0;
}

// Face mass fluxes from the cell momenta: the mean across a face between two flowing cells,
// the imposed momentum of a solid or inflow cell on its faces to fluid, 0 elsewhere.
void predict_faces(const Fields& f, Sealed& s, bool wx, bool wy) {
    const int nx = s.nx, ny = s.ny;
    const unsigned char* kd = s.kind.data();
    const double *ru = f.rhou.data(), *rv = f.rhov.data();
    each_row(nx, ny, [&](int j) {
        for (int i = 0; i < nx; ++i) {
            const idx k = static_cast<idx>(j) * nx + i;
            const Around a = around(i, j, nx, ny, wx, wy);
            auto face = [&](idx q, const double* m) {
                if (q < 0) return 0.0;
                const unsigned char ka = kd[k], kb = kd[q];
                if (active_face(ka, kb)) return 0.5 * (m[k] + m[q]);
                if (ka == SEALED_FLUID && kb == SEALED_SOLID) return m[q];
                if (kb == SEALED_FLUID && ka == SEALED_SOLID) return m[k];
                return 0.0;
            };
            s.fx[static_cast<std::size_t>(k)] = face(a.e, ru);
            s.fy[static_cast<std::size_t>(k)] = face(a.n, rv);
        }
    });
}

}  // namespace

bool sealed_allocate(Sealed& s, const Case& c) {
    s = Sealed{};
    if (c.nx <= 0 || c.ny <= 0) return false;
    const std::size_t n = static_cast<std::size_t>(c.nx) * c.ny;
    try {
        s.kind.assign(n, SEALED_FLUID);
        s.role.assign(n, MG_UNKNOWN);
        for (auto* v : {&s.obj_seen, &s.fx, &s.fy, &s.phi, &s.src, &s.target, &s.pgauge})
            v->assign(n, 0.0);
    } catch (const std::bad_alloc&) {
        s = Sealed{};
        return false;
    } catch (const std::length_error&) {
        s = Sealed{};
        return false;
    }
    if (!multigrid_allocate(s.mg, c.nx, c.ny, wraps_x_unless_0_or_2(c.periodic), wraps_y_unless_0_or_1(c.periodic))) {
        s = Sealed{};
        return false;
    }
    s.nx = c.nx;
    s.ny = c.ny;
    return true;
}

void sealed_refresh_kinds(const Case& c, const Fields& f, Sealed& s) {
    if (s.kinds_ready && std::equal(f.obj_code.begin(), f.obj_code.end(), s.obj_seen.begin()))
        return;
    const int nx = s.nx, ny = s.ny;
    const bool wx = wraps_x_unless_0_or_2(c.periodic), wy = wraps_y_unless_0_or_1(c.periodic);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * nx + i;
            const double code = f.bc_code[k];
            const bool ring_x = i == 0 || i == nx - 1, ring_y = j == 0 || j == ny - 1;
            unsigned char kd = SEALED_FLUID;
            if (code == CELL_WALL || f.obj_code[k] == CELL_OBJECT)
                kd = SEALED_SOLID;
            else if ((ring_x || ring_y) && inflow_code(c, code))
                kd = SEALED_SOLID;  // inflows act on the outermost ring only
            else if ((ring_x && !wx) || (ring_y && !wy))
                kd = SEALED_OPEN;
            s.kind[k] = kd;
            s.role[k] = kd == SEALED_FLUID ? MG_UNKNOWN : kd == SEALED_OPEN ? MG_FIXED : MG_EXCLUDED;
        }
    multigrid_set_operator(s.mg, s.role.data(), c.dx, c.dy);
    std::copy(f.obj_code.begin(), f.obj_code.end(), s.obj_seen.begin());
    s.kinds_ready = true;
}

void sealed_momentum_rhs(const Case& c, Fields& f, Sealed& s) {
    const int nx = s.nx, ny = s.ny;
    const bool wx = wraps_x_unless_0_or_2(c.periodic), wy = wraps_y_unless_0_or_1(c.periodic);
    sealed_refresh_kinds(c, f, s);
    if (!s.faces_ready) {
        predict_faces(f, s, wx, wy);
        s.faces_ready = true;
    }
    const unsigned char* kd = s.kind.data();
    const std::size_t ncell = static_cast<std::size_t>(nx) * ny;
    // velocities once per cell (work1, work2 are scratch)
    double *uu = f.work1.data(), *vv = f.work2.data();
    parallel_cells(ncell, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            uu[k] = f.rhou[k] / f.rho[k];
            vv[k] = f.rhov[k] / f.rho[k];
        }
    });
    const double *fx = s.fx.data(), *fy = s.fy.data();
    double *Ru = f.rhs_rhou.data(), *Rv = f.rhs_rhov.data();
    const double mu = c.visc, rdx = 1.0 / c.dx, rdy = 1.0 / c.dy;

    each_row(nx, ny, [&](int j) {
        for (int i = 0; i < nx; ++i) {
            const idx k = static_cast<idx>(j) * nx + i;
            if (kd[k] != SEALED_FLUID) {
                Ru[k] = 0.0;
                Rv[k] = 0.0;
                continue;
            }
            const Around a = around(i, j, nx, ny, wx, wy);
            const double up = uu[k], vp = vv[k];
            // Face value of (u, v) and the viscous gradient across the face, outward.
            double cu = 0, cv = 0, du = 0, dv = 0;
            auto side = [&](idx q, double flux, double sign, double rh) {
                double uf = 0, vf = 0, w = rh;  // w: 1 / distance to where the value holds
                if (q >= 0 && kd[q] != SEALED_SOLID) {
                    const double uq = uu[q], vq = vv[q];
                    uf = 0.5 * (up + uq);
                    vf = 0.5 * (vp + vq);
                    du += (uq - up) * w * rh;
                    dv += (vq - vp) * w * rh;
                } else {
                    // no-slip (or the imposed velocity) on the face itself
                    if (q >= 0) {
                        uf = uu[q];
                        vf = vv[q];
                    }
                    w = 2.0 * rh;
                    du += (uf - up) * w * rh;
                    dv += (vf - vp) * w * rh;
                }
                cu += sign * flux * uf * rh;
                cv += sign * flux * vf * rh;
            };
            side(a.e, fx[k], 1.0, rdx);
            side(a.w, a.w >= 0 ? fx[a.w] : 0.0, -1.0, rdx);
            side(a.n, fy[k], 1.0, rdy);
            side(a.s, a.s >= 0 ? fy[a.s] : 0.0, -1.0, rdy);
            Ru[k] = mu * du - cu;
            Rv[k] = mu * dv - cv;
        }
    });
}

PressureReport sealed_project(const Case& c, Fields& f, Sealed& s, int stage,
                              const PressureHooks& hooks) {
    const int nx = s.nx, ny = s.ny;
    const std::size_t n = static_cast<std::size_t>(nx) * ny;
    const bool wx = wraps_x_unless_0_or_2(c.periodic), wy = wraps_y_unless_0_or_1(c.periodic);
    const double stage_dt = stage_interval(c.nstages, stage) * c.dt;
    sealed_refresh_kinds(c, f, s);
    const unsigned char* kd = s.kind.data();

    if (!s.pressure_ready) {
        for (std::size_t k = 0; k < n; ++k) s.pgauge[k] = f.p[k] - c.p0;
        s.pressure_ready = true;
    }

    // Density history and the divergence the faces must reach.
    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            f.rho_hist2[k] = f.rho_hist1[k];
            f.rho_hist1[k] = f.rho_hist0[k];
            if (!c.is(Mode::ConstantDensity)) {
                // The density rate over this stage alone, over its own share of dt (the
                // three-stage scheme's stages are not equal).
                s.target[k] = kd[k] == SEALED_FLUID
                                  ? -c.drhofac * (f.rho[k] - f.rho_hist0[k]) / stage_dt
                                  : 0.0;
                f.rho_hist0[k] = f.rho[k];
            } else {
                s.target[k] = 0.0;
            }
        }
    });

    predict_faces(f, s, wx, wy);
    const double rdx = 1.0 / c.dx, rdy = 1.0 / c.dy;
    const double weight = stage_weight(c.nstages, stage) * c.dt;
    each_row(nx, ny, [&](int j) {
        for (int i = 0; i < nx; ++i) {
            const idx k = static_cast<idx>(j) * nx + i;
            const std::size_t u = static_cast<std::size_t>(k);
            s.phi[u] = kd[k] == SEALED_FLUID ? weight * s.pgauge[u] : 0.0;
            if (kd[k] != SEALED_FLUID) {
                s.src[u] = 0.0;
                continue;
            }
            const Around a = around(i, j, nx, ny, wx, wy);
            const double div = (s.fx[k] - (a.w >= 0 ? s.fx[a.w] : 0.0)) * rdx +
                               (s.fy[k] - (a.s >= 0 ? s.fy[a.s] : 0.0)) * rdy;
            s.src[u] = s.target[k] - div;
        }
    });
    if (hooks.between_blocks) hooks.between_blocks(hooks.context);
    const PressureSettings set = pressure_settings(c);
    const MgReport rep = multigrid_solve(s.mg, s.phi.data(), s.src.data(), set.tol, set.itmax,
                                         MgPoll{hooks.during_solve, hooks.context});
    f.eps = rep.residual;

    // Faces take the compact gradient; cells the mean of their two face gradients per
    // direction (none through a solid face).
    const double* phi = s.phi.data();
    const bool store = c.nstages == 3;
    const double rb = 1.0 / stage_weight(c.nstages, stage);
    const double rw = 1.0 / weight;
    // Faces, cells and the fluid's physical pressure read only phi: one pass.
    each_row(nx, ny, [&](int j) {
        for (int i = 0; i < nx; ++i) {
            const idx k = static_cast<idx>(j) * nx + i;
            const Around a = around(i, j, nx, ny, wx, wy);
            if (a.e >= 0 && active_face(kd[k], kd[a.e])) s.fx[k] -= (phi[a.e] - phi[k]) * rdx;
            if (a.n >= 0 && active_face(kd[k], kd[a.n])) s.fy[k] -= (phi[a.n] - phi[k]) * rdy;
            s.pgauge[static_cast<std::size_t>(k)] = kd[k] == SEALED_FLUID ? phi[k] * rw : 0.0;
            if (kd[k] != SEALED_FLUID) continue;
            // Mean over the faces that carry a gradient: next to a solid face the other face's
            // gradient stands for the cell's (half of it would leave the cell's normal
            // momentum unbalanced beside every inflow and wall).
            auto grad = [&](idx q1, idx q2, double r) {
                double g = 0, cnt = 0;
                if (q1 >= 0 && kd[q1] != SEALED_SOLID) {
                    g += (phi[q1] - phi[k]) * r;
                    cnt += 1;
                }
                if (q2 >= 0 && kd[q2] != SEALED_SOLID) {
                    g += (phi[k] - phi[q2]) * r;
                    cnt += 1;
                }
                return cnt > 0 ? g / cnt : 0.0;
            };
            const double du = -grad(a.e, a.w, rdx);
            const double dv = -grad(a.n, a.s, rdy);
            f.rhou[k] += du;
            f.rhov[k] += dv;
            // The stage store carries the corrected increment, so later stages start from a
            // divergence-free store and each stage's potential is that stage's pressure.
            if (store) {
                f.old_rhou[k] += du * rb;
                f.old_rhov[k] += dv * rb;
            }
        }
    });
    s.faces_ready = true;

    // Solid cells show the mean of their fluid neighbours' pressure.
    each_row(nx, ny, [&](int j) {
        for (int i = 0; i < nx; ++i) {
            const idx k = static_cast<idx>(j) * nx + i;
            const std::size_t u = static_cast<std::size_t>(k);
            if (kd[k] == SEALED_SOLID) {
                const Around a = around(i, j, nx, ny, wx, wy);
                double sum = 0, cnt = 0;
                for (idx q : {a.e, a.w, a.n, a.s})
                    if (q >= 0 && kd[q] == SEALED_FLUID) {
                        sum += s.pgauge[static_cast<std::size_t>(q)];
                        cnt += 1;
                    }
                s.pgauge[u] = cnt > 0 ? sum / cnt : 0.0;
            }
            f.pcorr[u] = s.pgauge[u];
            f.p[u] = s.pgauge[u] + c.p0;
        }
    });
    return PressureReport::solve(rep.cycles, rep.residual, rep.converged);
}

double sealed_divergence(const Case& c, const Fields& f, const Sealed& s) {
    (void)f;
    const int nx = s.nx, ny = s.ny;
    const bool wx = wraps_x_unless_0_or_2(c.periodic), wy = wraps_y_unless_0_or_1(c.periodic);
    const double rdx = 1.0 / c.dx, rdy = 1.0 / c.dy;
    double worst = 0, scale = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const idx k = static_cast<idx>(j) * nx + i;
            scale = std::max({scale, std::fabs(s.fx[k]) * rdx, std::fabs(s.fy[k]) * rdy});
            if (s.kind[k] != SEALED_FLUID) continue;
            const Around a = around(i, j, nx, ny, wx, wy);
            const double div = (s.fx[k] - (a.w >= 0 ? s.fx[a.w] : 0.0)) * rdx +
                               (s.fy[k] - (a.s >= 0 ? s.fy[a.s] : 0.0)) * rdy;
            worst = std::max(worst, std::fabs(div - s.target[k]));
        }
    return scale > 0 ? worst / scale : worst;
}

}  // namespace kb

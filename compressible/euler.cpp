#include "compressible/euler.hpp"

#include <cstddef>

#include "core/parallel.hpp"
#include "solver/boundary.hpp"
#include "compressible/sealed_euler.hpp"
#include "compressible/weno.hpp"
#include "solver/integrate.hpp"
#include "solver/operators.hpp"
#include "solver/scalar.hpp"

namespace kb {

namespace {

// d(flux)/dx of equation `eq` with the case's operator set (the Steger-Warming set builds
// its split flux from the state and ignores `flux`).
void flux_ddx(const Case& c, Fields& f, const Field& flux, Equation eq, Field& out) {
    switch (c.opset) {
        case 2: ddx4(flux.data(), out.data(), c.grid(), c.periodic); break;
        case 3: weno_sw_ddx(c, f, eq, out.data(), c.periodic); break;
        case 4: weno_lfr_ddx(c, f, flux.data(), eq, out.data(), c.periodic); break;
        default: ddx(flux.data(), out.data(), c.grid(), c.periodic); break;
    }
}

void flux_ddy(const Case& c, Fields& f, const Field& flux, Equation eq, Field& out) {
    switch (c.opset) {
        case 2: ddy4(flux.data(), out.data(), c.grid(), c.periodic); break;
        case 3: weno_sw_ddy(c, f, eq, out.data(), c.periodic); break;
        case 4: weno_lfr_ddy(c, f, flux.data(), eq, out.data(), c.periodic); break;
        default: ddy(flux.data(), out.data(), c.grid(), c.periodic); break;
    }
}

// The boundary conditions replace the conserved fields and p of edge cells but not T, which
// was derived from the pre-boundary state; derive it again there. Cells whose temperature the
// boundary imposes (heated walls and objects) keep it.
void edge_temperature(const Case& c, Fields& f) {
    const int nx = c.nx, ny = c.ny;
    auto fix = [&](int i, int j) {
        const std::size_t k = static_cast<std::size_t>(j) * nx + i;
        if (c.tempw > 0 && f.bc_code[k] == CELL_WALL) return;
        if (c.tempobj > 0 && f.obj_code[k] == CELL_OBJECT) return;
        f.T[k] = f.p[k] / c.R / f.rho[k];
    };
    for (int j = 0; j < ny; ++j) {
        fix(0, j);
        fix(nx - 1, j);
    }
    for (int i = 1; i < nx - 1; ++i) {
        fix(i, 0);
        fix(i, ny - 1);
    }
}

}  // namespace

// The flux and sum loops are cell by cell, so the threads share them without changing a bit.
void euler_mass_rhs(const Case& c, Fields& f) {
    flux_ddx(c, f, f.rhou, Equation::Mass, f.work1);
    flux_ddy(c, f, f.rhov, Equation::Mass, f.work2);
    const double *dx = f.work1.data(), *dy = f.work2.data();
    double* rhs = f.rhs_rho.data();
    parallel_cells(f.rho.size(), [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) rhs[k] = -dx[k] - dy[k];
    });
}

void euler_momentum_rhs(const Case& c, Fields& f) {
    const double *rho = f.rho.data(), *ru = f.rhou.data(), *rv = f.rhov.data(), *p = f.p.data();
    double *fx = f.work1.data(), *fy = f.work2.data();
    const double *dx = f.prhs.data(), *dy = f.work9.data();
    const std::size_t n = f.rho.size();

    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            fx[k] = ru[k] * ru[k] / rho[k] + p[k];
            fy[k] = rv[k] * ru[k] / rho[k];
        }
    });
    flux_ddx(c, f, f.work1, Equation::MomentumX, f.prhs);
    flux_ddy(c, f, f.work2, Equation::MomentumX, f.work9);
    double* rhs = f.rhs_rhou.data();
    // x momentum's sum and y momentum's fluxes in one pass
    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k)
            rhs[k] = c.gx * (rho[k] - c.rho_ref) - (dx[k] + dy[k]);
        for (std::size_t k = k0; k < k1; ++k) {
            fx[k] = ru[k] * rv[k] / rho[k];
            fy[k] = rv[k] * rv[k] / rho[k] + p[k];
        }
    });
    flux_ddx(c, f, f.work1, Equation::MomentumY, f.prhs);
    flux_ddy(c, f, f.work2, Equation::MomentumY, f.work9);
    rhs = f.rhs_rhov.data();
    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k)
            rhs[k] = c.gy * (rho[k] - c.rho_ref) - (dx[k] + dy[k]);
    });
}

void euler_energy_rhs(const Case& c, Fields& f) {
    const double *rho = f.rho.data(), *ru = f.rhou.data(), *rv = f.rhov.data(), *p = f.p.data(),
                 *e = f.rhox.data();
    double *fx = f.work1.data(), *fy = f.work2.data();
    const std::size_t n = f.rho.size();
    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            const double h = e[k] + p[k];
            fx[k] = h * ru[k] / rho[k];
            fy[k] = h * rv[k] / rho[k];
        }
    });
    flux_ddx(c, f, f.work1, Equation::Energy, f.prhs);
    flux_ddy(c, f, f.work2, Equation::Energy, f.work9);
    const double *dx = f.prhs.data(), *dy = f.work9.data();
    double* rhs = f.rhs_rhox.data();
    parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) rhs[k] = -(dx[k] + dy[k]);
    });
}

namespace {

void primitives_cells(const Case& c, Fields& f, std::size_t k0, std::size_t k1) {
    const double g1 = c.gamma - 1.0;
    const double *rho = f.rho.data(), *ru = f.rhou.data(), *rv = f.rhov.data(),
                 *e = f.rhox.data();
    double *p = f.p.data(), *T = f.T.data();
    for (std::size_t k = k0; k < k1; ++k) {
        p[k] = g1 * (e[k] - 0.5 * (ru[k] * ru[k] + rv[k] * rv[k]) / rho[k]);
        T[k] = p[k] / c.R / rho[k];
    }
}

}  // namespace

void euler_primitives(const Case& c, Fields& f) {
    parallel_cells(f.rho.size(), [&](std::size_t k0, std::size_t k1) {
        primitives_cells(c, f, k0, k1);
    });
}

void compressible_step(const Case& c, Fields& f) {
    const int nstages = c.nstages;
    const bool scalar = c.scalar_on == 1;
    const double dt = c.dt;
    const std::size_t n = f.rho.size();
    // Cell-by-cell work shares one pass of the threads: the four stage updates, then (after
    // the scalar's right-hand side, which reads the updated state) the scalar's update with
    // the primitives. Waking the threads costs more than some of these passes.
    auto update = [&](int s, Field& q, Field& store, const Field& rhs, std::size_t k0,
                      std::size_t k1) {
        rk_stage_cells(s, nstages, dt, q.data(), store.data(), rhs.data(), k0, k1);
    };
    const bool sealed = sealed_compressible(c);
    for (int s = 1; s <= nstages; ++s) {
        if (sealed) {
            sealed_euler_rhs(c, f);
        } else {
            if (c.opset == 4) wave_speeds(c, f);
            if (c.opset == 3) {
                weno_sw_rhs(c, f);
            } else {
                euler_mass_rhs(c, f);
                euler_momentum_rhs(c, f);
                euler_energy_rhs(c, f);
            }
        }
        parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
            update(s, f.rho, f.old_rho, f.rhs_rho, k0, k1);
            update(s, f.rhou, f.old_rhou, f.rhs_rhou, k0, k1);
            update(s, f.rhov, f.old_rhov, f.rhs_rhov, k0, k1);
            update(s, f.rhox, f.old_rhox, f.rhs_rhox, k0, k1);
        });
        if (scalar) scalar_rhs(c, f, f.rhoz, f.rhs_rhoz, ScalarKind::Passive);
        parallel_cells(n, [&](std::size_t k0, std::size_t k1) {
            if (scalar) update(s, f.rhoz, f.old_rhoz, f.rhs_rhoz, k0, k1);
            primitives_cells(c, f, k0, k1);
        });
        apply_boundary_conditions(c, f, false);
        edge_temperature(c, f);
    }
}

}  // namespace kb

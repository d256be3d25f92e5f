/*
 * Adds the gravity force to the momentum right-hand sides and measures the heat passing between
 * the fluid and its fixed-temperature cells. In the thermal case rhoz / rho is read as the
 * temperature, so rho must be nonzero. The heat figures come from two walks over the same wall
 * faces: the first finds the temperature extremes, the second sorts the faces into hot and cold
 * and sums them. Wall cells must already hold their temperature, which apply_boundary_conditions
 * writes.
 */
#include "solver/buoyancy.hpp"

#include <algorithm>
#include <cmath>

#include "core/parallel.hpp"
#include "solver/operators.hpp"
#include "solver/projection.hpp"

namespace kb {

// Gas at this density feels no force in the reacting branch of add_buoyancy; the thermal branch
// uses theta_ref instead.
double buoyancy_reference_density(const Case& c) {
    return c.rhoref == 1 || c.rhoref == 2 ? c.rho_ref : c.rho0;
}

void add_buoyancy(const Case& c, Fields& f, const unsigned char* sealed_kind) {
    const bool thermal = boussinesq(c), reacting = reacting_gravity(c);
    if (!thermal && !reacting) return;
    if (c.gx == 0.0 && c.gy == 0.0) return;
    const double gx = c.gx, gy = c.gy, beta = c.thermal_beta, tref = c.theta_ref;
    const double rref = buoyancy_reference_density(c);
    parallel_cells(f.size(), [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            // A given sealed_kind map replaces the wall and object codes entirely as the test for
            // fluid.
            if (sealed_kind ? sealed_kind[k] != SEALED_FLUID
                            : f.bc_code[k] == CELL_WALL || f.obj_code[k] == CELL_OBJECT)
                continue;
            const double r = f.rho[k];
            // With r = 1, beta = 0.003 and a cell 10 above tref, w is -0.03, so a negative gy
            // gives an upward push.
            const double w = thermal ? -r * beta * (f.rhoz[k] / r - tref) : r - rref;
            f.rhs_rhou[k] += w * gx;
            f.rhs_rhov[k] += w * gy;
        }
    });
}

// An object cell wins over the code beneath it. Inflow codes count only on the outermost ring of
// cells; further inside they are ordinary fluid here.
bool holds_temperature(const Case& c, const Fields& f, std::size_t k) {
    if (f.obj_code[k] == CELL_OBJECT) return false;
    const double code = f.bc_code[k];
    if (code == CELL_WALL) return true;
    if (code != CELL_INFLOW1 && code != CELL_INFLOW2) return false;
    const int i = static_cast<int>(k % static_cast<std::size_t>(c.nx));
    const int j = static_cast<int>(k / static_cast<std::size_t>(c.nx));
    return i == 0 || j == 0 || i == c.nx - 1 || j == c.ny - 1;
}

namespace {

bool solid_cell(const Case& c, const Fields& f, std::size_t k) {
    return f.obj_code[k] == CELL_OBJECT || holds_temperature(c, f, k);
}

struct Face {
    double theta_solid, dtheta_dn, area, x, y;  // dtheta_dn: into the fluid, per metre
};

// Calls fn for every face between a fluid cell and a fixed-temperature solid.
template <class Fn>
void each_wall_face(const Case& c, const Fields& f, Fn&& fn) {
    const int nx = c.nx, ny = c.ny;
    const bool wx = wraps_x_unless_0_or_2(c.periodic), wy = wraps_y_unless_0_or_1(c.periodic);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * nx + i;
            if (solid_cell(c, f, k)) continue;
            const double zf = f.rhoz[k] / f.rho[k];
            const int di[4] = {1, -1, 0, 0}, dj[4] = {0, 0, 1, -1};
            for (int m = 0; m < 4; ++m) {
                int ii = i + di[m], jj = j + dj[m];
                if (ii < 0 || ii >= nx) {
                    if (!wx) continue;
                    ii = (ii + nx) % nx;
                }
                if (jj < 0 || jj >= ny) {
                    if (!wy) continue;
                    jj = (jj + ny) % ny;
                }
                const std::size_t q = static_cast<std::size_t>(jj) * nx + ii;
                // Faces against objects end here, since objects hold no temperature: they count
                // neither as fluid nor as wall.
                if (!holds_temperature(c, f, q)) continue;
                const double h = di[m] != 0 ? c.dx : c.dy;
                const double zs = f.rhoz[q] / f.rho[q];
                // The wall temperature sits on the face, half a cell from the fluid centre, hence
                // 2 / h: 310 against 300 with h = 0.1 gives 200. The position uses the unwrapped i
                // and j, so it stays beside the fluid cell.
                fn(Face{zs, (zs - zf) * 2.0 / h, di[m] != 0 ? c.dy : c.dx,
                        (i + 0.5 * di[m]) * c.dx, (j + 0.5 * dj[m]) * c.dy});
            }
        }
}

}  // namespace

WallHeat wall_heat(const Case& c, const Fields& f) {
    WallHeat out;
    if (!boussinesq(c) || f.size() == 0 || c.nx <= 0 || c.ny <= 0) return out;
    double tmax = -HUGE_VAL, tmin = HUGE_VAL;
    each_wall_face(c, f, [&](const Face& w) {
        tmax = std::max(tmax, w.theta_solid);
        tmin = std::min(tmin, w.theta_solid);
    });
    // Without a single face the extremes keep their infinite start values and the default result
    // is returned.
    if (!(tmax >= tmin)) return out;
    out.any = true;
    const double mid = 0.5 * (tmax + tmin);
    double qh = 0, qc = 0, ah = 0, ac = 0, xh = 0, yh = 0, xc = 0, yc = 0;
    each_wall_face(c, f, [&](const Face& w) {
        // Walls at 290, 300 and 310 give mid = 300, and the 300 wall counts as cold. With one
        // temperature throughout, all faces count as hot.
        if (w.theta_solid > mid || tmax == tmin) {
            qh += w.dtheta_dn * w.area;
            ah += w.area, xh += w.x * w.area, yh += w.y * w.area;
        } else {
            // The sign is turned so that heat entering the cold wall is positive.
            qc -= w.dtheta_dn * w.area;
            ac += w.area, xc += w.x * w.area, yc += w.y * w.area;
        }
    });
    const double k = c.diff * c.rho0;
    out.theta_hot = tmax;
    out.theta_cold = tmin;
    if (ah > 0) out.q_hot = k * qh / ah;
    if (ac > 0) out.q_cold = k * qc / ac;
    out.two_walls = ah > 0 && ac > 0 && tmax > tmin;
    if (out.two_walls) {
        // Distance between the area-weighted centres of the hot and cold faces.
        out.length = std::hypot(xh / ah - xc / ac, yh / ah - yc / ac);
        const double scale = out.length / (tmax - tmin);
        // Mean gradient over (tmax - tmin) / length, so a straight linear profile between two
        // facing walls gives 1.
        out.nu_hot = qh / ah * scale;
        out.nu_cold = qc / ac * scale;
    }
    return out;
}

}  // namespace kb

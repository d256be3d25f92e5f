#include "solver/edits.hpp"

#include <algorithm>
#include <cstddef>

#include "solver/boundary.hpp"

namespace kb {

namespace {

// What a cell is, whichever of the two code arrays says it.
double kind_of(double bc, double obj) { return obj == CELL_OBJECT ? CELL_OBJECT : bc; }

bool solid_cell(const Fields& f, std::size_t k) {
    return f.bc_code[k] == CELL_WALL || f.obj_code[k] == CELL_OBJECT;
}

// Cells marked 1 in `pending` take the mean of their settled neighbours, front by front, so
// that a wide erased block fills from its rim inward; what no fluid reaches is put at rest.
void fill_new_fluid(Fields& f, Field& pending) {
    const int nx = f.nx, ny = f.ny;
    Field* const state[] = {&f.rho, &f.rhou, &f.rhov, &f.p, &f.rhoz, &f.rhox, &f.T};
    for (bool moved = true; moved;) {
        moved = false;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const std::size_t k = static_cast<std::size_t>(j) * nx + i;
                if (pending[k] != 1) continue;
                std::size_t from[4];
                int n = 0;
                const auto take = [&](int ii, int jj) {
                    if (ii < 0 || jj < 0 || ii >= nx || jj >= ny) return;
                    const std::size_t q = static_cast<std::size_t>(jj) * nx + ii;
                    if (pending[q] == 0 && !solid_cell(f, q)) from[n++] = q;
                };
                take(i - 1, j);
                take(i + 1, j);
                take(i, j - 1);
                take(i, j + 1);
                if (n == 0) continue;
                for (Field* v : state) {
                    double sum = 0;
                    for (int m = 0; m < n; ++m) sum += (*v)[from[m]];
                    (*v)[k] = sum / n;
                }
                pending[k] = 2;  // settled at the end of this front
                moved = true;
            }
        std::replace(pending.begin(), pending.end(), 2.0, 0.0);
    }
    for (std::size_t k = 0; k < f.size(); ++k)
        if (pending[k] == 1) f.rhou[k] = f.rhov[k] = 0;
}

}  // namespace

int apply_cell_edit(const Case& c, Fields& f, Sealed& sealed, const CellEdit& e) {
    const int nx = f.nx, ny = f.ny;
    const std::size_t n = f.size();
    if (n == 0) return 0;
    Field& was_solid = f.work2;
    Field& old_bc = f.work3;
    for (std::size_t k = 0; k < n; ++k) was_solid[k] = solid_cell(f, k) ? 1 : 0;
    std::copy(f.bc_code.begin(), f.bc_code.end(), old_bc.begin());
    // A moving object leaves bc_code behind it; obj_code alone says where the object is.
    Field& old_obj = f.work4;
    std::copy(f.obj_code.begin(), f.obj_code.end(), old_obj.begin());

    if (e.op == EditOp::MoveObject) {
        move_objects(c, f, e.di, e.dj);  // obj_code holds 0 or CELL_OBJECT from here
        for (std::size_t k = 0; k < n; ++k) {
            const bool now = f.obj_code[k] == CELL_OBJECT, before = old_obj[k] == CELL_OBJECT;
            if (now && !before) f.bc_code[k] = CELL_OBJECT;
            if (!now && before && f.bc_code[k] == CELL_OBJECT) f.bc_code[k] = CELL_FLUID;
        }
    } else {
        const int i0 = std::max(0, std::min(e.i0, e.i1)), i1 = std::min(nx - 1, std::max(e.i0, e.i1));
        const int j0 = std::max(0, std::min(e.j0, e.j1)), j1 = std::min(ny - 1, std::max(e.j0, e.j1));
        const double code = e.op == EditOp::Erase ? CELL_FLUID : e.code;
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const std::size_t k = static_cast<std::size_t>(j) * nx + i;
                f.bc_code[k] = code;
                f.obj_code[k] = code;
            }
    }

    int changed = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (kind_of(f.bc_code[k], f.obj_code[k]) != kind_of(old_bc[k], old_obj[k])) ++changed;
    if (changed == 0) {
        std::copy(old_bc.begin(), old_bc.end(), f.bc_code.begin());
        std::copy(old_obj.begin(), old_obj.end(), f.obj_code.begin());
        return 0;
    }

    Field& touched = f.work3;  // old_bc from here on
    for (std::size_t k = 0; k < n; ++k)
        touched[k] = kind_of(f.bc_code[k], f.obj_code[k]) != kind_of(old_bc[k], old_obj[k]) ? 1 : 0;
    Field& pending = f.work4;  // old_obj from here on
    for (std::size_t k = 0; k < n; ++k) pending[k] = was_solid[k] == 1 && !solid_cell(f, k) ? 1 : 0;
    fill_new_fluid(f, pending);
    apply_boundary_conditions(c, f, false);
    // The density rate of the next steps must not see the edit as a change of density.
    for (std::size_t k = 0; k < n; ++k)
        if (touched[k] == 1) f.rho_hist2[k] = f.rho_hist1[k] = f.rho_hist0[k] = f.rho[k];
    sealed.kinds_ready = false;
    sealed.faces_ready = false;
    return changed;
}

}  // namespace kb

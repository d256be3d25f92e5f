#include "core/fields.hpp"

#include <initializer_list>
#include <new>
#include <stdexcept>
#include <utility>

namespace kb {

void release_fields(Fields& f) {
    Fields empty;
    std::swap(f, empty);
}

bool allocate_fields(Fields& f, int nx, int ny, int np, int nend) {
    release_fields(f);
    if (nx <= 0 || ny <= 0 || np < 0 || nend < 0) return false;
    const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    try {
        for (Field* a : {&f.rho, &f.rhou, &f.rhov, &f.p, &f.rhoz, &f.rhs_rho, &f.rhs_rhou,
                         &f.rhs_rhov, &f.pcorr, &f.rhs_rhoz, &f.disp_work, &f.old_rho,
                         &f.old_rhou, &f.old_rhov, &f.old_rhoz, &f.old_rhox, &f.rho_hist2,
                         &f.rho_hist1, &f.rho_hist0, &f.prhs, &f.work9, &f.work1, &f.work2,
                         &f.work3, &f.work4, &f.work5, &f.work6, &f.work7, &f.work8,
                         &f.bc_code, &f.ic_code, &f.obj_code, &f.omega, &f.T})
            a->assign(n, 0.0);
        f.part_x.assign(static_cast<std::size_t>(np), 0.0);
        f.part_y.assign(static_cast<std::size_t>(np), 0.0);
        f.rhox.assign(n, 0.0);
        f.rhs_rhox.assign(n, 0.0);
        f.step_ms.assign(static_cast<std::size_t>(nend), 0);
    } catch (const std::bad_alloc&) {
        release_fields(f);
        return false;
    } catch (const std::length_error&) {
        release_fields(f);
        return false;
    }
    f.nx = nx;
    f.ny = ny;
    return true;
}

}  // namespace kb

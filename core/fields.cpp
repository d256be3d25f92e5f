/*
 * Sizes and zeroes all arrays of a case together; on failure the Fields is left empty, with nx and
 * ny 0.
 */
#include "core/fields.hpp"

#include <new>
#include <stdexcept>
#include <utility>

namespace kb {

void release_fields(Fields& f) {
    Fields empty;
    // The old arrays are freed when empty goes out of scope; scalars such as eps return to their
    // defaults.
    std::swap(f, empty);
}

bool allocate_fields(Fields& f, int nx, int ny, int np, int nend) {
    release_fields(f);
    if (nx <= 0 || ny <= 0 || np < 0 || nend < 0) return false;
    // Widened first: 50000 x 50000 cells would overflow int.
    const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    try {
        for (Field Fields::*a : kGridFields) (f.*a).assign(n, 0.0);
        f.part_x.assign(static_cast<std::size_t>(np), 0.0);
        f.part_y.assign(static_cast<std::size_t>(np), 0.0);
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

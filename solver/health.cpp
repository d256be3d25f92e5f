#include "solver/health.hpp"

#include <cmath>

namespace kb {

namespace {

// x * 0 is 0 for every finite x and nan otherwise, so one vectorisable sum tells whether
// the whole array is finite; the slow search runs only once it is not.
bool all_finite(const Field& a) {
    double acc = 0;
    for (const double v : a) acc += v * 0.0;
    return acc == 0.0;
}

}  // namespace

NonFinite find_non_finite(const Case& c, const Fields& f) {
    struct Named {
        const char* name;
        const Field* field;
        bool used;
    };
    const bool compressible = c.mode == 3;
    const Named fields[] = {
        {"rho", &f.rho, true},
        {"rhou", &f.rhou, true},
        {"rhov", &f.rhov, true},
        {compressible ? "energy" : "rhox", &f.rhox, compressible || c.xi_on == 1},
        {"rhoz", &f.rhoz, c.scalar_on == 1},
        {"p", &f.p, true},
    };
    NonFinite out;
    for (const Named& n : fields) {
        if (!n.used || n.field->size() != f.size() || all_finite(*n.field)) continue;
        for (std::size_t k = 0; k < f.size(); ++k)
            if (!std::isfinite((*n.field)[k])) {
                out.field = n.name;
                out.i = static_cast<int>(k % static_cast<std::size_t>(f.nx));
                out.j = static_cast<int>(k / static_cast<std::size_t>(f.nx));
                return out;
            }
    }
    return out;
}

}  // namespace kb

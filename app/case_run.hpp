// The case-run steps with the kit's random numbers, as the program draws them.
#pragma once

#include "compressible/case_run.hpp"
#include "platform/kit.hpp"

namespace kb {

inline void start_fields(Case& c, Fields& f, int ic_loaded) {
    start_fields(c, f, ic_loaded, random_int);
}
inline Issues restart_fields(Case& c, Fields& f, int step, bool perturb,
                             CarriedState* carried = nullptr, Sealed* sealed = nullptr) {
    return restart_fields(c, f, step, perturb, random_int, carried, sealed);
}
inline Issues load_case_quietly(const std::string& folder, const std::string& project,
                                QuietCase& q) {
    return load_case_quietly(folder, project, q, random_int);
}

}  // namespace kb

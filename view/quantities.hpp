// The quantities the colour field can show, by their number (dispvar, the keys, render
// --quantity): one row each, written once.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"

namespace kb {

// Bits of Quantity::modes.
inline constexpr unsigned kLowspeedModes = 0x7, kCompressibleMode = 0x8, kEveryMode = 0xF;

struct Quantity {
    int id;
    // Panel label and SI unit ("" for none); the compressible mode's where it shows another
    // quantity under the same number (null: the same).
    const char *label, *unit, *label3, *unit3;
    unsigned modes;  // where the quantity means something (bit m: mode m)
    bool per_mass;   // the field is a density, shown divided by rho
    // The field shown (a state array, or a derived one left in scratch).
    const double* (*field)(const Case& c, Fields& f);

    const char* label_in(const Case& c) const { return c.compressible() && label3 ? label3 : label; }
};

inline constexpr int kQuantityCount = 15;
// The row of quantity `id`, or null for a number that shows no field.
const Quantity* quantity(int id);

}  // namespace kb

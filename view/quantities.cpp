/*
 * Ties each quantity number to its label, units, valid modes and the function that supplies its
 * array. The small functions give every source the same signature: some hand out an array kept in
 * Fields, others call a routine that derives one. Nothing is divided by rho here; the per_mass
 * flag leaves that to the caller.
 */
#include "view/quantities.hpp"

#include "compressible/diagnostics.hpp"

namespace kb {

namespace {

const double* rho(const Case&, Fields& f) { return f.rho.data(); }
// This is momentum density; it becomes u only once divided by rho, which row 2 requests through
// per_mass.
const double* rhou(const Case&, Fields& f) { return f.rhou.data(); }
const double* rhov(const Case&, Fields& f) { return f.rhov.data(); }
const double* speed(const Case&, Fields& f) { return flow_speed(f); }
const double* temperature(const Case&, Fields& f) { return f.T.data(); }
// The choice must match Quantity::label_in, which tests c.compressible() too, or row 7 would label
// one quantity and show the other.
const double* rate_or_mach(const Case& c, Fields& f) {
    return c.compressible() ? mach_number(c, f) : f.omega.data();
}
const double* scalar(const Case&, Fields& f) { return f.rhoz.data(); }
// rhox holds rho xi in the low-speed modes and the total energy density in mode 3.
const double* xi_or_energy(const Case&, Fields& f) { return f.rhox.data(); }
const double* pressure_source(const Case&, Fields& f) { return f.prhs.data(); }
// Fixing the equation as a template argument yields plain functions that fit the table's pointer
// type.
template <Equation E>
const double* rhs(const Case& c, Fields& f) { return euler_rhs(c, f, E); }

// Each quantity keeps the number it has always had: case files and keys refer to them.
const Quantity kQuantities[kQuantityCount] = {
    {1, "rho (kg/m^3)", "kg/m^3", nullptr, nullptr, kEveryMode, false, rho},
    {2, "u (m/s)", "m/s", nullptr, nullptr, kEveryMode, true, rhou},
    {3, "v (m/s)", "m/s", nullptr, nullptr, kEveryMode, true, rhov},
    {4, "spd (m/s)", "m/s", nullptr, nullptr, kEveryMode, false, speed},
    {5, "vort (1/s)", "1/s", nullptr, nullptr, kEveryMode, false, vorticity},
    {6, "temp (K)", "K", nullptr, nullptr, kEveryMode, false, temperature},
    {7, "rate (kg/m^3s)", "kg/(m^3 s)", "Ma", "", 0x6 | kCompressibleMode, false, rate_or_mach},
    {8, "scalar", "", nullptr, nullptr, kEveryMode, true, scalar},
    {9, "p-p0 (Pa)", "Pa", nullptr, nullptr, kEveryMode, false, pressure_deviation},
    {10, "xi_air", "", "E/rho (J/kg)", "J/kg", 0x2 | kCompressibleMode, true, xi_or_energy},
    {11, "prs2(kg/m^3s^2)", "kg/(m^3 s^2)", nullptr, nullptr, kLowspeedModes, false,
     pressure_source},
    {12, "rb", "kg/(m^3 s)", nullptr, nullptr, kCompressibleMode, false, rhs<Equation::Mass>},
    {13, "ub", "kg/(m^2 s^2)", nullptr, nullptr, kCompressibleMode, false, rhs<Equation::MomentumX>},
    {14, "vb", "kg/(m^2 s^2)", nullptr, nullptr, kCompressibleMode, false, rhs<Equation::MomentumY>},
    {15, "db", "W/m^3", nullptr, nullptr, kCompressibleMode, false, rhs<Equation::Energy>},
};

}  // namespace

// The lookup goes by position, so rows must stay in id order without gaps: 1 reads index 0, 15
// reads index 14, and 0 or 16 gives null. The modes are not checked here; row 10, meant for modes
// 1 and 3, is returned in any mode.
const Quantity* quantity(int id) {
    return id >= 1 && id <= kQuantityCount ? &kQuantities[id - 1] : nullptr;
}

}  // namespace kb

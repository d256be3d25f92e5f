#include "compressible/sealed_euler.hpp"

#include <cmath>
#include <cstddef>

#include "core/parallel.hpp"
#include "solver/operators.hpp"

namespace kb {

namespace {

using idx = std::ptrdiff_t;

// The floor of the smoothness measures, as a share of the mean square of the three values.
// Against 1e-6 the weights of a smooth flow still follow its rounding-level wiggles and the
// vortex loses its order; at 1e-2 a smooth stencil is near the ideal weights while a jump
// (a change of the values' own size) still gets a weight hundreds of times smaller.
constexpr double kRelativeFloor = 1e-2;
// Keeps the weights defined where all three values are 0 (a flux that vanishes).
constexpr double kAbsoluteFloor = 1e-150;

// One cell in the frame of a face: density, momentum normal and tangential to the face,
// total energy and pressure.
struct Cell {
    double r, mn, mt, E, p;
};

// The arrays of one direction: mn and mt are the momenta normal and along its faces.
struct Src {
    const double *r, *mn, *mt, *E, *p, *bc, *obj;
    double w_obj;  // the object's velocity normal to the faces
    bool solid(idx k) const { return bc[k] == CELL_WALL || obj[k] == CELL_OBJECT; }
    double wall_speed(idx k) const { return obj[k] == CELL_OBJECT ? w_obj : 0.0; }
    Cell load(idx k) const { return {r[k], mn[k], mt[k], E[k], p[k]}; }
};

// The fluid cell seen through the wall: the same gas with its normal velocity reflected
// about the wall's.
Cell mirror(const Cell& q, double w) {
    const double mn = 2.0 * q.r * w - q.mn;
    return {q.r, mn, q.mt, q.E + 0.5 * (mn * mn - q.mn * q.mn) / q.r, q.p};
}

// Stencil cell k beyond the fluid cell `near`: off a bounded line it repeats near, in a
// solid it is near's mirror.
Cell beyond(const Src& s, idx k, idx near) {
    if (k < 0) return s.load(near);
    if (s.solid(k)) return mirror(s.load(near), s.wall_speed(k));
    return s.load(k);
}

struct Vec4 {
    double q[4];
};

Vec4 flux(const Cell& c) {
    const double un = c.mn / c.r;
    return {{c.mn, c.mn * un + c.p, c.mt * un, (c.E + c.p) * un}};
}

// Steger-Warming split with the smoothed eigenvalues of the unsealed scheme.
void sw_split(double g, const Cell& c, Vec4& A, Vec4& B) {
    const double g1 = g - 1.0;
    const double u = c.mn / c.r, v = c.mt / c.r;
    const double cs = std::sqrt(g * c.p / c.r);
    const double e = 0.01 * cs * cs;
    const double l1 = u - cs, l2 = u, l3 = u + cs;
    const double r1 = std::sqrt(l1 * l1 + e), r2 = std::sqrt(l2 * l2 + e),
                 r3 = std::sqrt(l3 * l3 + e);
    const double k = c.r * 0.25 / g;
    const double p1 = l1 + r1, p2 = l2 + r2, p3 = l3 + r3;
    const double m1 = l1 - r1, m2 = l2 - r2, m3 = l3 - r3;
    auto put = [&](int eq, double a1, double a2, double a3) {
        // the two acoustic terms first: a mirrored cell then gives the mirrored parts exactly
        A.q[eq] = k * ((a1 * p1 + a3 * p3) + a2 * p2);
        B.q[eq] = k * ((a1 * m1 + a3 * m3) + a2 * m2);
    };
    put(0, 1.0, 2.0 * g1, 1.0);
    put(1, u - cs, 2.0 * g1 * u, u + cs);
    put(2, v, 2.0 * g1 * v, v);
    const double H = (c.E + c.p) / c.r;
    put(3, H - u * cs, g1 * (u * u + v * v), H + u * cs);
}

// Lax-Friedrichs split with the cell's own fastest speed, as the unsealed scheme splits.
void lf_split(double g, const Cell& c, Vec4& A, Vec4& B) {
    const Vec4 F = flux(c);
    const double a = std::abs(c.mn / c.r) + std::sqrt(g * c.p / c.r);
    const double U[4] = {c.r, c.mn, c.mt, c.E};
    for (int e = 0; e < 4; ++e) {
        A.q[e] = (F.q[e] + a * U[e]) * 0.5;
        B.q[e] = (F.q[e] - a * U[e]) * 0.5;
    }
}

// Flux through the face between cells a and b (b after a along the line); am before a and
// bp after b, -1 off a bounded line.
Vec4 face_flux(double g, int opset, const Src& s, idx am, idx a, idx b, idx bp) {
    const bool sa = s.solid(a), sb = s.solid(b);
    if (sa && sb) return {{0.0, 0.0, 0.0, 0.0}};
    if (sa || sb) {
        const Cell q = s.load(sa ? b : a);
        const double w = s.wall_speed(sa ? a : b);
        const double un = (q.mn / q.r - w) * (sa ? -1.0 : 1.0);
        const double pw = wall_pressure(g, q.r, q.p, un);
        return {{0.0, pw, 0.0, pw * w}};
    }
    const Cell ca = s.load(a), cb = s.load(b);
    Vec4 out;
    if (opset == 3 || opset == 4) {
        const Cell cm = beyond(s, am, a), cp = beyond(s, bp, b);
        Vec4 Am, Bm, Aa, Ba, Ab, Bb, Ap, Bp;
        auto split = opset == 3 ? sw_split : lf_split;
        split(g, cm, Am, Bm);
        split(g, ca, Aa, Ba);
        split(g, cb, Ab, Bb);
        split(g, cp, Ap, Bp);
        for (int e = 0; e < 4; ++e)
            out.q[e] = weno_face_plus_scaled(Am.q[e], Aa.q[e], Ab.q[e]) +
                       weno_face_minus_scaled(Ba.q[e], Bb.q[e], Bp.q[e]);
    } else if (opset == 2) {
        const Vec4 Fm = flux(beyond(s, am, a)), Fa = flux(ca), Fb = flux(cb),
                   Fp = flux(beyond(s, bp, b));
        for (int e = 0; e < 4; ++e)
            out.q[e] = (7.0 * (Fa.q[e] + Fb.q[e]) - (Fm.q[e] + Fp.q[e])) / 12.0;
    } else {
        const Vec4 Fa = flux(ca), Fb = flux(cb);
        for (int e = 0; e < 4; ++e) out.q[e] = 0.5 * (Fa.q[e] + Fb.q[e]);
    }
    return out;
}

}  // namespace

double wall_pressure(double gamma, double r, double p, double un) {
    const double cs = std::sqrt(gamma * p / r);
    if (!(un > 0.0)) {
        const double base = 1.0 + 0.5 * (gamma - 1.0) * un / cs;
        return base > 0.0 ? p * std::pow(base, 2.0 * gamma / (gamma - 1.0)) : 0.0;
    }
    // The shock's star pressure lies above the acoustic estimate, and the jump relation is
    // concave in it: Newton's steps from there rise monotonically to the root.
    const double A = 2.0 / ((gamma + 1.0) * r), B = (gamma - 1.0) / (gamma + 1.0) * p;
    double P = p + r * cs * un;
    for (int it = 0; it < 40; ++it) {
        const double q = std::sqrt(A / (P + B));
        const double fv = (P - p) * q - un;
        const double d = q * (1.0 - 0.5 * (P - p) / (P + B));
        const double step = fv / d;
        P -= step;
        if (!(std::abs(step) > 1e-15 * P)) break;
    }
    return P;
}

double weno_face_plus_scaled(double am, double a0, double ap) {
    const double dl = a0 - am, dr = ap - a0;
    const double eps = kRelativeFloor * ((am * am + ap * ap) + a0 * a0) / 3.0 + kAbsoluteFloor;
    const double sl = dl * dl + eps, sr = dr * dr + eps;
    const double al = sr * sr, ar = 2.0 * sl * sl;
    const double s = 0.5 / (al + ar);
    return s * (al * (3.0 * a0 - am) + ar * (a0 + ap));
}

double weno_face_minus_scaled(double bm, double b0, double bp) {
    const double dl = b0 - bm, dr = bp - b0;
    const double eps = kRelativeFloor * ((bm * bm + bp * bp) + b0 * b0) / 3.0 + kAbsoluteFloor;
    const double sl = dl * dl + eps, sr = dr * dr + eps;
    const double al = 2.0 * sr * sr, ar = sl * sl;
    const double s = 0.5 / (al + ar);
    return s * (al * (bm + b0) + ar * (3.0 * b0 - bp));
}

void sealed_euler_rhs(const Case& c, Fields& f) {
    const int nx = c.nx, ny = c.ny;
    if (nx < 2 || ny < 2) return;
    const bool wrap_x = wraps_x_if_1_or_3(c.periodic), wrap_y = wraps_y_if_2_or_3(c.periodic);
    const double g = c.gamma;
    const int opset = c.opset;
    const Src sx{f.rho.data(), f.rhou.data(), f.rhov.data(), f.rhox.data(), f.p.data(),
                 f.bc_code.data(), f.obj_code.data(), c.uobj};
    const Src sy{f.rho.data(), f.rhov.data(), f.rhou.data(), f.rhox.data(), f.p.data(),
                 f.bc_code.data(), f.obj_code.data(), c.vobj};
    double* out[4] = {f.rhs_rho.data(), f.rhs_rhou.data(), f.rhs_rhov.data(), f.rhs_rhox.data()};
    // y faces: the face above row j, normal momentum first as Vec4 holds it
    double* G[4] = {f.work1.data(), f.work2.data(), f.work3.data(), f.work4.data()};
    double *ddx_energy = f.prhs.data(), *ddy_energy = f.work9.data();
    const double inv_dx = 1.0 / c.dx, inv_dy = 1.0 / c.dy;
    const double *rho = f.rho.data();
    const std::size_t row_faces = static_cast<std::size_t>(nx) * 4;

    auto x_pass = [&](int j0, int j1) {
        double* F = thread_scratch(row_faces);  // F[4 i + e]: face between i and i+1
        for (int j = j0; j < j1; ++j) {
            const idx r0 = static_cast<idx>(j) * nx;
            for (int i = 0; i < nx; ++i) {
                if (i == nx - 1 && !wrap_x) break;
                const idx a = r0 + i, b = r0 + (i + 1) % nx;
                const idx am = i > 0 ? a - 1 : wrap_x ? r0 + nx - 1 : -1;
                const idx bp = i + 2 < nx ? r0 + i + 2 : wrap_x ? r0 + (i + 2) % nx : -1;
                const Vec4 v = face_flux(g, opset, sx, am, a, b, bp);
                for (int e = 0; e < 4; ++e) F[4 * i + e] = v.q[e];
            }
            for (int i = 0; i < nx; ++i) {
                const idx k = r0 + i;
                const bool end = !wrap_x && (i == 0 || i == nx - 1);
                const int l = i == 0 ? nx - 1 : i - 1;
                double d[4] = {0.0, 0.0, 0.0, 0.0};
                if (!end && !sx.solid(k))
                    for (int e = 0; e < 4; ++e) d[e] = (F[4 * i + e] - F[4 * l + e]) * inv_dx;
                out[0][k] = -d[0];
                out[1][k] = -d[1];
                out[2][k] = -d[2];
                out[3][k] = -d[3];
                ddx_energy[k] = d[3];
            }
            if (j == ny - 1 && !wrap_y) continue;
            const int jn = (j + 1) % ny, jnn = (j + 2) % ny, jp = (j + ny - 1) % ny;
            for (int i = 0; i < nx; ++i) {
                const idx a = r0 + i, b = static_cast<idx>(jn) * nx + i;
                const idx am = j > 0 || wrap_y ? static_cast<idx>(jp) * nx + i : -1;
                const idx bp = j + 2 < ny || wrap_y ? static_cast<idx>(jnn) * nx + i : -1;
                const Vec4 v = face_flux(g, opset, sy, am, a, b, bp);
                for (int e = 0; e < 4; ++e) G[e][a] = v.q[e];
            }
        }
    };
    auto y_pass = [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const bool end = !wrap_y && (j == 0 || j == ny - 1);
            const idx r0 = static_cast<idx>(j) * nx;
            const idx below = static_cast<idx>((j + ny - 1) % ny) * nx;
            for (int i = 0; i < nx; ++i) {
                const idx k = r0 + i, kb = below + i;
                if (end || sx.solid(k) || (!wrap_x && (i == 0 || i == nx - 1))) {
                    for (double* o : out) o[k] = 0.0;
                    ddx_energy[k] = 0.0;
                    ddy_energy[k] = 0.0;
                    continue;
                }
                // G holds normal (y) momentum before tangential (x)
                const double d0 = (G[0][k] - G[0][kb]) * inv_dy;
                const double dv = (G[1][k] - G[1][kb]) * inv_dy;
                const double du = (G[2][k] - G[2][kb]) * inv_dy;
                const double d3 = (G[3][k] - G[3][kb]) * inv_dy;
                const double buoy = rho[k] - c.rho_ref;
                out[0][k] -= d0;
                out[1][k] += c.gx * buoy - du;
                out[2][k] += c.gy * buoy - dv;
                out[3][k] -= d3;
                ddy_energy[k] = d3;
            }
        }
    };
    parallel_rows_two_phase(nx, ny, x_pass, y_pass);
}

}  // namespace kb

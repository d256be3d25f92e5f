#include "compressible/sealed_euler.hpp"

#include <cmath>
#include <cstddef>

#include "core/parallel.hpp"
#include "solver/operators.hpp"

namespace kb {

namespace {

using idx = std::ptrdiff_t;

// The floor of the smoothness measures, as a share of the sum of squares of the three values,
// is this over the square of the cells along the line. Taken relative, the weights do not
// change with the units; shrinking with the cell as the measures of a smooth flow do, it keeps
// the weights near ideal at smooth extrema at every resolution (a fixed share either wastes
// the vortex's accuracy or lets shocks overshoot), while a jump, whose measure does not
// shrink, still takes over.
constexpr double kRelativeFloor = 0.8;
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
    double w_obj, w_obj_t;  // the object's velocity normal and along the faces
    int nx, ny;
    bool wrap_x, wrap_y, x_faces;
    bool solid(idx k) const { return bc[k] == CELL_WALL || obj[k] == CELL_OBJECT; }
    double wall_speed(idx k) const { return obj[k] == CELL_OBJECT ? w_obj : 0.0; }
    double wall_speed_t(idx k) const { return obj[k] == CELL_OBJECT ? w_obj_t : 0.0; }
    Cell load(idx k) const { return {r[k], mn[k], mt[k], E[k], p[k]}; }

    // Direction from the solid into fluid cell k in the frame of the faces (normal, along),
    // from the first moment of the solid cells within three cells; off a bounded grid the
    // edge cells repeat. Zero when the moment vanishes.
    void surface_normal(idx k, double& n_n, double& n_t) const {
        const int i = static_cast<int>(k % nx), j = static_cast<int>(k / nx);
        auto fold = [](int q, int n, bool wrap) {
            if (wrap) return (q % n + n) % n;
            return q < 0 ? 0 : q >= n ? n - 1 : q;
        };
        int gx = 0, gy = 0;
        for (int dj = -3; dj <= 3; ++dj)
            for (int di = -3; di <= 3; ++di) {
                if (di * di + dj * dj > 9) continue;
                const idx q = static_cast<idx>(fold(j + dj, ny, wrap_y)) * nx +
                              fold(i + di, nx, wrap_x);
                if (solid(q)) gx -= di, gy -= dj;
            }
        const double len = std::sqrt(static_cast<double>(gx * gx + gy * gy));
        n_n = len > 0.0 ? (x_faces ? gx : gy) / len : 0.0;
        n_t = len > 0.0 ? (x_faces ? gy : gx) / len : 0.0;
    }
};

// The fluid cell seen through the wall: the same gas with its velocity relative to the
// wall's reflected about the wall's normal (n_n, n_t).
Cell mirror(const Cell& q, double w, double wt, double n_n, double n_t) {
    const double un = (q.mn / q.r - w) * n_n + (q.mt / q.r - wt) * n_t;
    const double mn = q.mn - 2.0 * q.r * un * n_n, mt = q.mt - 2.0 * q.r * un * n_t;
    return {q.r, mn, mt, q.E + 0.5 * ((mn * mn - q.mn * q.mn) + (mt * mt - q.mt * q.mt)) / q.r,
            q.p};
}

// The wall's normal at fluid cell k beside a solid face whose normal from the solid to the
// gas is `into` along the faces: the slope of the painted solid if it faces this way, the
// face's own otherwise.
void wall_normal(const Src& s, idx k, double into, double& n_n, double& n_t) {
    s.surface_normal(k, n_n, n_t);
    if (!(n_n * into > 0.2)) n_n = into, n_t = 0.0;
}

// Stencil cell k beyond the fluid cell `near` (into: the direction from k to near along the
// faces): off a bounded line it repeats near, in a solid it is near's mirror.
Cell beyond(const Src& s, idx k, idx near, double into) {
    if (k < 0) return s.load(near);
    if (s.solid(k)) {
        double n_n, n_t;
        wall_normal(s, near, into, n_n, n_t);
        return mirror(s.load(near), s.wall_speed(k), s.wall_speed_t(k), n_n, n_t);
    }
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
Vec4 face_flux(double g, int opset, double rel, const Src& s, idx am, idx a, idx b, idx bp) {
    const bool sa = s.solid(a), sb = s.solid(b);
    if (sa && sb) return {{0.0, 0.0, 0.0, 0.0}};
    if (sa || sb) {
        // A painted slope is a staircase: its faces take the pressure of the gas meeting
        // the slope, not each step, or every riser stops the stream along it.
        const idx fluid = sa ? b : a, solid = sa ? a : b;
        const Cell q = s.load(fluid);
        const double w = s.wall_speed(solid), wt = s.wall_speed_t(solid);
        const double into = sa ? 1.0 : -1.0;  // the face normal from the solid to the gas
        double n_n, n_t;
        wall_normal(s, fluid, into, n_n, n_t);
        const double un = -((q.mn / q.r - w) * n_n + (q.mt / q.r - wt) * n_t);
        const double pw = wall_pressure(g, q.r, q.p, un);
        return {{0.0, pw, 0.0, pw * w}};
    }
    const Cell ca = s.load(a), cb = s.load(b);
    Vec4 out;
    if (opset == 3 || opset == 4) {
        const Cell cm = beyond(s, am, a, 1.0), cp = beyond(s, bp, b, -1.0);
        Vec4 Am, Bm, Aa, Ba, Ab, Bb, Ap, Bp;
        auto split = opset == 3 ? sw_split : lf_split;
        split(g, cm, Am, Bm);
        split(g, ca, Aa, Ba);
        split(g, cb, Ab, Bb);
        split(g, cp, Ap, Bp);
        for (int e = 0; e < 4; ++e)
            out.q[e] = weno_face_plus_scaled(Am.q[e], Aa.q[e], Ab.q[e], rel) +
                       weno_face_minus_scaled(Ba.q[e], Bb.q[e], Bp.q[e], rel);
    } else if (opset == 2) {
        const Vec4 Fm = flux(beyond(s, am, a, 1.0)), Fa = flux(ca), Fb = flux(cb),
                   Fp = flux(beyond(s, bp, b, -1.0));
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

double weno_face_plus_scaled(double am, double a0, double ap, double rel) {
    const double dl = a0 - am, dr = ap - a0;
    const double eps = rel * ((am * am + ap * ap) + a0 * a0) + kAbsoluteFloor;
    const double bl = dl * dl, br = dr * dr, tau = std::abs(bl - br);
    const double zl = tau / (bl + eps), zr = tau / (br + eps);
    const double al = 1.0 + zl * zl, ar = 2.0 * (1.0 + zr * zr);
    const double s = 0.5 / (al + ar);
    return s * (al * (3.0 * a0 - am) + ar * (a0 + ap));
}

double weno_face_minus_scaled(double bm, double b0, double bp, double rel) {
    const double dl = b0 - bm, dr = bp - b0;
    const double eps = rel * ((bm * bm + bp * bp) + b0 * b0) + kAbsoluteFloor;
    const double bl = dl * dl, br = dr * dr, tau = std::abs(bl - br);
    const double zl = tau / (bl + eps), zr = tau / (br + eps);
    const double al = 2.0 * (1.0 + zl * zl), ar = 1.0 + zr * zr;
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
                 f.bc_code.data(), f.obj_code.data(), c.uobj, c.vobj, nx, ny, wrap_x, wrap_y,
                 true};
    const Src sy{f.rho.data(), f.rhov.data(), f.rhou.data(), f.rhox.data(), f.p.data(),
                 f.bc_code.data(), f.obj_code.data(), c.vobj, c.uobj, nx, ny, wrap_x, wrap_y,
                 false};
    double* out[4] = {f.rhs_rho.data(), f.rhs_rhou.data(), f.rhs_rhov.data(), f.rhs_rhox.data()};
    // y faces: the face above row j, normal momentum first as Vec4 holds it
    double* G[4] = {f.work1.data(), f.work2.data(), f.work3.data(), f.work4.data()};
    double *ddx_energy = f.prhs.data(), *ddy_energy = f.work9.data();
    const double inv_dx = 1.0 / c.dx, inv_dy = 1.0 / c.dy;
    const double rel_x = kRelativeFloor / (double(nx) * nx), rel_y = kRelativeFloor / (double(ny) * ny);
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
                const Vec4 v = face_flux(g, opset, rel_x, sx, am, a, b, bp);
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
                const Vec4 v = face_flux(g, opset, rel_y, sy, am, a, b, bp);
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

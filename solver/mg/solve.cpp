// The outer solve: allocation, the iteration x += M (b - A x) with a V-cycle as M, and
// conjugate gradients preconditioned by a symmetric cycle where the iteration stalls.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#include "solver/mg/cycle.hpp"
#include "solver/mg/finest.hpp"
#include "solver/mg/level.hpp"
#include "solver/mg/pieces.hpp"
#include "solver/mg/tuning.hpp"
#include "solver/multigrid.hpp"

namespace kb {
namespace {

// The levels, halving each direction (rounded up) down to one of at most kDirectCells cells.
void add_levels(Multigrid& mg, int nx, int ny) {
    int cx = nx, cy = ny;
    for (;;) {
        MgLevel L;
        L.nx = cx;
        L.ny = cy;
        L.stride = (cx + 2 + mg::kLineFloats - 1) / mg::kLineFloats * mg::kLineFloats;
        const std::size_t m = mg::level_size(L);
        for (auto* v : {&L.ce, &L.cn, &L.d}) v->assign(m, 0.0);
        L.x.assign(m + mg::kLanes, 0.0f);  // slack for the prolongation's wide loads
        L.b.assign(m, 0.0f);
        for (auto* v : {&L.fd, &L.finvd}) v->assign(m, 0.0f);
        for (auto& h : L.held) h.assign(m, 0.0);
        L.inner.assign(static_cast<std::size_t>(cx / mg::kLanes) * cy, 0);
        L.uniform = mg.levels.empty();
        if (!L.uniform)
            for (auto* v : {&L.fce, &L.fcn}) v->assign(m, 0.0f);
        mg.levels.push_back(std::move(L));
        if (static_cast<long long>(cx) * cy <= mg::kDirectCells) break;
        cx = (cx + 1) / 2;
        cy = (cy + 1) / 2;
    }
}

// Room for the pieces, the conjugate-gradient vectors, the coarsest level's inverse and the
// transfer codes.
void add_room(Multigrid& mg, int nx, int ny) {
    const std::size_t n = static_cast<std::size_t>(nx) * ny;
    const std::size_t m = mg::level_size(mg.levels[0]);
    mg.piece.assign(n, -1);
    mg.stack.assign(n, 0);
    // (a row holds at most half its count of runs, rounded up)
    const std::size_t runs = static_cast<std::size_t>(ny) * ((nx + 1) / 2);
    for (auto* v : {&mg.run_from, &mg.run_to, &mg.run_piece}) v->assign(runs, 0);
    mg.run_sum.assign(runs, 0.0);
    mg.row_runs.assign(static_cast<std::size_t>(ny) + 1, 0);
    mg.piece_sum.assign(n, 0.0);
    mg.piece_count.assign(n, 0.0);
    mg.piece_floating.assign(n, 0);
    for (auto* v : {&mg.cx, &mg.cr, &mg.cp}) v->assign(m, 0.0);
    mg.rowsum.assign(2 * static_cast<std::size_t>(ny), 0.0);
    const MgLevel& last = mg.levels.back();
    const std::size_t cells = static_cast<std::size_t>(last.nx) * last.ny;
    mg.direct_stride = static_cast<int>((cells + mg::kLanes - 1) / mg::kLanes * mg::kLanes);
    const std::size_t ds = static_cast<std::size_t>(mg.direct_stride);
    mg.direct_inverse.assign(ds * ds, 0.0f);
    mg.direct_b.assign(2 * ds, 0.0f);
    mg.direct_cell.assign(cells, 0);
    mg.direct_row.assign(mg::level_size(last), -1);
    mg.direct_work.assign(cells * cells, 0.0);
    mg.direct_upper.assign(cells * cells, 0.0);
    mg.direct_column.assign(cells, 0.0);
    for (auto* v : {&mg.direct_piece, &mg.direct_first, &mg.direct_last}) v->assign(cells, 0);
    mg.transfer.resize(mg.levels.size() - 1);
    mg.whole.resize(mg.levels.size() - 1);
    for (std::size_t l = 0; l + 1 < mg.levels.size(); ++l) {
        const MgLevel& L = mg.levels[l];
        mg.transfer[l].assign(static_cast<std::size_t>(L.nx) * L.ny, 0);
        mg.whole[l].assign(static_cast<std::size_t>(mg::blocks(L.nx)) * L.ny, 0);
    }
}

// Where the problem stands: the iterate X, the right-hand side r (the residual, under
// conjugate gradients), |b| and the cycle's scale, the per-row sums.
struct Iterate {
    double *X, *r, *p, *rows;
    double bnorm, scale;
    bool cold;  // a start from zero: X is unwritten until the first correction
};

// Forward cycles while each cuts the residual by kStall at least; true when they stalled.
// A cycle cuts the error whatever its size, so the iteration is x += M (b - A x), with the
// forward cycle as M and the residual made in double each time (the one reported). A piece
// known up to a constant: the cycle's constant part does nothing to the residual; drop it,
// so that the solution keeps a zero mean.
bool iterate(Multigrid& mg, const Iterate& it, double tol, int max_cycles, double& rel,
             MgReport& rep, MgPoll poll) {
    const int ny = mg.levels[0].ny;
    while (!rep.converged && rep.cycles < max_cycles) {
        mg::vcycle(mg, 0, mg::kForwardCycle);
        if (mg.any_floating) mg::remove_floating_means(mg, mg.levels[0].x.data());
        mg::correct_and_residual(mg, it.X, it.r, it.bnorm, it.scale, it.rows,
                                 it.cold && rep.cycles == 0);
        ++rep.cycles;
        if (poll.fn) poll.fn(poll.context);
        const double last = rel;
        rel = std::sqrt(mg::sum_rows(it.rows, ny)) / it.bnorm;
        rep.residual = rel;
        rep.converged = rel <= tol;
        if (!std::isfinite(rel)) return false;
        if (!rep.converged && !(rel <= mg::kStall * last)) return true;
    }
    return false;
}

// Conjugate gradients, preconditioned by the symmetric cycle, from X.
void conjugate_gradients(Multigrid& mg, const Iterate& it, double tol, int max_cycles,
                         MgReport& rep, MgPoll poll) {
    MgLevel& F = mg.levels[0];
    mg::residual_in_place(mg, it.X, it.r, it.scale, it.rows);
    // z = M r into the fine level's x, and r . z
    auto precondition = [&]() {
        mg::vcycle(mg, 0, mg::kSymmetricCycle);
        // (the constant part would build up in the directions until A p is mostly
        // rounding and the iteration broke down short of a tight tolerance)
        if (mg.any_floating) mg::remove_floating_means(mg, F.x.data());
        return mg::dot(mg, it.r, F.x.data(), it.rows);
    };
    double rz = precondition(), beta = 0;
    for (bool first = true; rep.cycles < max_cycles; first = false) {
        mg::direction_apply(mg, F.x.data(), beta, first, it.p, it.rows);
        const double pq = mg::sum_rows(it.rows, F.ny);
        if (!(pq > 0.0) || !std::isfinite(pq)) break;
        const double alpha = rz / pq;
        const double rr = mg::cg_step(mg, it.X, it.p, it.r, alpha, it.scale, it.rows);
        ++rep.cycles;
        ++rep.cg_cycles;
        if (poll.fn) poll.fn(poll.context);
        const double rel = std::sqrt(rr) / it.bnorm;
        rep.residual = rel;
        rep.converged = rel <= tol;
        if (rep.converged || !std::isfinite(rel)) break;
        const double rz_new = precondition();
        beta = rz_new / rz;
        rz = rz_new;
    }
}

}  // namespace

bool multigrid_allocate(Multigrid& mg, int nx, int ny, bool wrap_x, bool wrap_y) {
    mg = Multigrid{};
    if (nx <= 0 || ny <= 0) return false;
    mg.wrap_x = wrap_x;
    mg.wrap_y = wrap_y;
    try {
        add_levels(mg, nx, ny);
        add_room(mg, nx, ny);
    } catch (const std::bad_alloc&) {
        mg = Multigrid{};
        return false;
    } catch (const std::length_error&) {
        mg = Multigrid{};
        return false;
    }
    return true;
}

void multigrid_apply(const Multigrid& mg, const double* x, double* y) {
    const MgLevel& F = mg.levels[0];
    std::vector<double> v(F.d.size(), 0.0), w(F.d.size(), 0.0);
    for (int j = 0; j < F.ny; ++j)  // the unknowns only, as the solve holds them
        for (int i = 0; i < F.nx; ++i) {
            const std::size_t c = static_cast<std::size_t>(j) * F.nx + i;
            v[mg::pad(F, i, j)] = mg.piece[c] >= 0 ? x[c] : 0.0;
        }
    mg::apply_level(mg, v.data(), w.data());
    for (int j = 0; j < F.ny; ++j)
        std::copy_n(w.data() + mg::pad(F, 0, j), F.nx, y + static_cast<std::size_t>(j) * F.nx);
}

MgReport multigrid_solve(Multigrid& mg, double* x, const double* b, double tol, int max_cycles,
                         MgPoll poll) {
    MgReport rep;
    if (mg.levels.empty()) return rep;
    MgLevel& F = mg.levels[0];
    const int nx = F.nx, ny = F.ny;
    double *rows = mg.rowsum.data(), *rows2 = rows + ny;
    Iterate it{mg.cx.data(), mg.cr.data(), mg.cp.data(), rows, 0, 0, false};

    // Right-hand side and start on the unknowns only. (A start from zero, the usual case,
    // needs no product, and its iterate is first written by the first correction.)
    mg::load_problem(mg, x, b, it.r, rows, rows2);
    it.cold = mg::sum_rows(rows, ny) == 0.0;
    if (!it.cold) mg::take_start(mg, x, it.X);
    double bb = mg::sum_rows(rows2, ny);
    if (mg.any_floating) {
        mg::remove_floating_means(mg, it.r);
        bb = mg::dot(mg, it.r, it.r, rows);
    }
    it.bnorm = std::sqrt(bb);
    if (it.bnorm == 0.0) {
        std::fill(x, x + static_cast<std::size_t>(nx) * ny, 0.0);
        return rep;
    }
    // The cycle sees the residual scaled by 1 / |b|, inside single precision's range
    // whatever the units; the iteration scales its correction back, and conjugate
    // gradients do not mind a constant factor in the preconditioner.
    it.scale = 1.0 / it.bnorm;
    double rel =
        std::sqrt(mg::start_residual(mg, it.cold ? nullptr : it.X, it.r, it.scale, rows)) /
        it.bnorm;
    rep.residual = rel;
    rep.converged = rel <= tol;
    // A layout on which the forward cycle falls short goes on by conjugate gradients from
    // where the iteration got to.
    if (iterate(mg, it, tol, max_cycles, rel, rep, poll) && rep.cycles < max_cycles)
        conjugate_gradients(mg, it, tol, max_cycles, rep, poll);
    if (it.cold && rep.cycles == 0) {  // (no cycle wrote the iterate: it is still 0)
        std::fill(x, x + static_cast<std::size_t>(nx) * ny, 0.0);
        return rep;
    }
    if (mg.any_floating) mg::remove_floating_means(mg, it.X);
    mg::give_solution(mg, it.X, x);
    return rep;
}

}  // namespace kb

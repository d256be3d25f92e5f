// The finest level's operations in double, for the outer iteration and conjugate gradients:
// products, residuals, corrections and reductions over its rows. Each fills a per-row sum
// (`rows`, one per row) added in row order, so every result has the same bits on any number
// of threads.
#pragma once

#include "solver/multigrid.hpp"

namespace kb::mg {

double sum_rows(const double* rows, int ny);

// The unknowns of b (compact) into r (padded); rows: sum of |x| over the unknowns, rows2: r . r.
void load_problem(const Multigrid& mg, const double* x, const double* b, double* r,
                  double* rows, double* rows2);
// The unknowns of x (compact) into X (padded), and back.
void take_start(const Multigrid& mg, const double* x, double* X);
void give_solution(const Multigrid& mg, const double* X, double* x);

// a . b over the finest level.
double dot(const Multigrid& mg, const double* a, const double* b, double* rows);
double dot(const Multigrid& mg, const double* a, const float* b, double* rows);

// The residual b - A X (X null: a start from zero, b as it is) times `scale` into the cycle's
// right-hand side; returns its squared 2-norm.
double start_residual(Multigrid& mg, double* X, const double* b, double scale, double* rows);
// r -= A X, and r times `scale` into the cycle's right-hand side; returns r . r.
double residual_in_place(Multigrid& mg, double* X, double* r, double scale, double* rows);

// X += factor z (z the cycle's correction), then the residual b - A X as start_residual puts
// it, its r . r in rows. `from_zero`: X holds nothing yet, and is set rather than read.
void correct_and_residual(Multigrid& mg, double* X, const double* b, double factor,
                          double scale, double* rows, bool from_zero);

// p = z + beta p (p = z on the `first` direction), then each row's p . A p in rows.
void direction_apply(const Multigrid& mg, const float* z, double beta, bool first, double* p,
                     double* rows);
// X += alpha p, r -= alpha A p, r times `scale` into the cycle's right-hand side; returns r . r.
double cg_step(Multigrid& mg, double* X, const double* p, double* r, double alpha, double scale,
               double* rows);

// y = A v over the finest level (the pad of v is refreshed first).
void apply_level(const Multigrid& mg, double* v, double* y);

}  // namespace kb::mg

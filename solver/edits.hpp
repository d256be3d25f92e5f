// Changes to the cells of a running case: painted, erased or moved solids, inflows and sources.
#pragma once

#include "core/case.hpp"
#include "core/fields.hpp"
#include "solver/projection.hpp"

namespace kb {

enum class EditOp { Paint, Erase, MoveObject };

// A rectangle of cells i0..i1, j0..j1 (corners included, clipped to the grid; j = 0 at the
// bottom) painted with `code` or erased to fluid, or the object moved by (di, dj) cells.
struct CellEdit {
    EditOp op = EditOp::Paint;
    double code = CELL_WALL;
    int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    int di = 0, dj = 0;
};

// Applies the edit between two steps: the cell codes change, cells that turn fluid take the
// mean of the fluid cells beside them (or the fluid at rest), solids take their kind's state,
// and the sealed operator is rebuilt on the next step. Returns how many cells changed code;
// 0 leaves the fields exactly as they were. work1..work3 are scratch.
int apply_cell_edit(const Case& c, Fields& f, Sealed& sealed, const CellEdit& e);

}  // namespace kb

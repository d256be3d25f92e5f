// Cells edited between steps: codes, the state given to the changed cells, the sealed
// operator following the new solids.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sealed_fixture.hpp"
#include "solver/edits.hpp"
#include "solver/projection.hpp"

namespace {

using kbtest::Sim;

// A 24 x 12 channel at 1 m/s: walls on the bottom and top rows, inflow on the left column.
void make_channel(Sim& m, double line98) {
    kbtest::setup(m, 24, 12, 0.05, 0.05, 1.0, 0.01);
    m.c.line98 = line98;
    m.c.u1 = 1.0;
    for (int i = 0; i < m.c.nx; ++i) {
        m.f.bc_code[m.at(i, 0)] = kb::CELL_WALL;
        m.f.bc_code[m.at(i, m.c.ny - 1)] = kb::CELL_WALL;
    }
    for (int j = 1; j < m.c.ny - 1; ++j) m.f.bc_code[m.at(0, j)] = kb::CELL_INFLOW1;
    for (int j = 1; j < m.c.ny - 1; ++j)
        for (int i = 1; i < m.c.nx; ++i) m.f.rhou[m.at(i, j)] = 1.0;
    kbtest::start(m);
}

kb::CellEdit rect(kb::EditOp op, double code, int i0, int j0, int i1, int j1) {
    kb::CellEdit e;
    e.op = op;
    e.code = code;
    e.i0 = i0, e.j0 = j0, e.i1 = i1, e.j1 = j1;
    return e;
}

// The wall painted into a running channel stops the flow through it from the next step,
// under both treatments: no momentum in it and, sealed, no mass through its faces.
TEST(CellEdits, PaintedWallHoldsFromTheNextStep) {
    for (double line98 : {0.0, 1.0}) {
        SCOPED_TRACE(line98);
        Sim m;
        make_channel(m, line98);
        const bool sealed = line98 == 1.0;
        if (sealed) kbtest::run_steps(m, 20);
        else
            for (int n = 0; n < 20; ++n) {
                kb::lowspeed_step(m.c, m.f, m.s);
                kb::apply_boundary_conditions(m.c, m.f, true);
            }
        // rows 1..6 of the ten fluid rows, columns 12..13; corners given in any order
        ASSERT_EQ(kb::apply_cell_edit(m.c, m.f, m.s, rect(kb::EditOp::Paint, kb::CELL_WALL, 13, 6, 12, 1)), 12);
        for (int j = 1; j <= 6; ++j)
            for (int i = 12; i <= 13; ++i) {
                EXPECT_EQ(m.f.bc_code[m.at(i, j)], kb::CELL_WALL);
                EXPECT_EQ(m.f.rhou[m.at(i, j)], 0.0);
            }
        if (sealed) kbtest::run_steps(m, 1);
        else {
            kb::lowspeed_step(m.c, m.f, m.s);
            kb::apply_boundary_conditions(m.c, m.f, true);
        }
        for (int j = 1; j <= 6; ++j)
            for (int i = 12; i <= 13; ++i) {
                const std::size_t k = m.at(i, j);
                EXPECT_EQ(m.f.rhou[k], 0.0) << i << ", " << j;
                EXPECT_EQ(m.f.rhov[k], 0.0) << i << ", " << j;
                if (!sealed) continue;
                EXPECT_EQ(m.s.fx[k], 0.0) << i << ", " << j;
                EXPECT_EQ(m.s.fx[m.at(i - 1, j)], 0.0) << i << ", " << j;
                EXPECT_EQ(m.s.fy[m.at(i, 6)], 0.0) << i;
            }
        if (sealed) {
            EXPECT_LT(kb::sealed_divergence(m.c, m.f, m.s), 1e-6);
        }
    }
}

// Erased cells take the mean of the fluid beside them, an erased block fills from its rim
// inward, and cells no fluid reaches are at rest.
TEST(CellEdits, ErasedCellsTakeTheirNeighboursState) {
    Sim m;
    kbtest::setup(m, 8, 8, 0.1, 0.1, 1.0, 0.0);
    kb::Fields& f = m.f;
    for (std::size_t k = 0; k < f.size(); ++k) {
        f.rho[k] = 1.0 + 0.01 * k;
        f.rhou[k] = 0.5 * k;
        f.T[k] = 300 + k;
    }
    // a 3 x 3 wall block at 2..4, 2..4; its cells hold what a wall holds
    for (int j = 2; j <= 4; ++j)
        for (int i = 2; i <= 4; ++i) {
            f.bc_code[m.at(i, j)] = f.obj_code[m.at(i, j)] = kb::CELL_WALL;
            f.rhou[m.at(i, j)] = 0;
        }
    const kb::Field before_rho = f.rho, before_rhou = f.rhou;
    ASSERT_EQ(kb::apply_cell_edit(m.c, f, m.s, rect(kb::EditOp::Erase, 0, 2, 2, 4, 4)), 9);
    // a corner cell: two fluid neighbours
    const std::size_t k = m.at(2, 2);
    EXPECT_DOUBLE_EQ(f.rho[k], 0.5 * (before_rho[m.at(1, 2)] + before_rho[m.at(2, 1)]));
    EXPECT_DOUBLE_EQ(f.rhou[k], 0.5 * (before_rhou[m.at(1, 2)] + before_rhou[m.at(2, 1)]));
    // an edge cell: one; the centre: the four edge cells of the first front
    const std::size_t e = m.at(3, 2);
    EXPECT_DOUBLE_EQ(f.rho[e], before_rho[m.at(3, 1)]);
    const std::size_t mid = m.at(3, 3);
    EXPECT_DOUBLE_EQ(f.rho[mid], 0.25 * (f.rho[m.at(2, 3)] + f.rho[m.at(4, 3)] + f.rho[m.at(3, 2)] +
                                         f.rho[m.at(3, 4)]));
    EXPECT_EQ(f.rho_hist0[mid], f.rho[mid]);
    EXPECT_EQ(f.bc_code[mid], kb::CELL_FLUID);

    // All solid, then one cell erased: nothing to take from, so at rest.
    std::fill(f.bc_code.begin(), f.bc_code.end(), kb::CELL_WALL);
    std::fill(f.obj_code.begin(), f.obj_code.end(), kb::CELL_WALL);
    f.rhou[m.at(5, 5)] = 3;
    ASSERT_EQ(kb::apply_cell_edit(m.c, f, m.s, rect(kb::EditOp::Erase, 0, 5, 5, 5, 5)), 1);
    EXPECT_EQ(f.rhou[m.at(5, 5)], 0.0);
    EXPECT_TRUE(std::isfinite(f.rho[m.at(5, 5)]));
}

// An edit that changes no cell leaves every field as it was, the sealed state included;
// a rectangle past the grid is clipped to it.
TEST(CellEdits, NoChangeNoEffectAndRectanglesAreClipped) {
    Sim m;
    make_channel(m, 1.0);
    kbtest::run_steps(m, 3);
    const kb::Fields before = m.f;
    EXPECT_EQ(kb::apply_cell_edit(m.c, m.f, m.s, rect(kb::EditOp::Paint, kb::CELL_WALL, 0, 0, 500, 0)), 0);
    EXPECT_EQ(kb::apply_cell_edit(m.c, m.f, m.s, rect(kb::EditOp::Erase, 0, 400, 400, 900, 900)), 0);
    EXPECT_EQ(m.f.rhou, before.rhou);
    EXPECT_EQ(m.f.obj_code, before.obj_code);
    EXPECT_TRUE(m.s.kinds_ready);
    EXPECT_TRUE(m.s.faces_ready);
    EXPECT_EQ(kb::apply_cell_edit(m.c, m.f, m.s, rect(kb::EditOp::Paint, kb::CELL_SCALAR_SOURCE, 20, 5, 99, 5)), 4);
    EXPECT_FALSE(m.s.kinds_ready);
}

// A moved object takes its codes along; the cells it leaves are fluid again.
TEST(CellEdits, MovedObjectTakesItsCells) {
    Sim m;
    make_channel(m, 1.0);
    for (int j = 4; j <= 5; ++j)
        for (int i = 8; i <= 9; ++i) m.f.bc_code[m.at(i, j)] = m.f.obj_code[m.at(i, j)] = kb::CELL_OBJECT;
    kb::apply_boundary_conditions(m.c, m.f, false);
    kbtest::run_steps(m, 2);
    kb::CellEdit e;
    e.op = kb::EditOp::MoveObject;
    e.di = 3;
    e.dj = -1;
    EXPECT_EQ(kb::apply_cell_edit(m.c, m.f, m.s, e), 8);
    for (int j = 0; j < m.c.ny; ++j)
        for (int i = 0; i < m.c.nx; ++i) {
            const bool object = i >= 11 && i <= 12 && j >= 3 && j <= 4;
            const std::size_t k = m.at(i, j);
            EXPECT_EQ(m.f.obj_code[k] == kb::CELL_OBJECT, object) << i << ", " << j;
            EXPECT_EQ(m.f.bc_code[k] == kb::CELL_OBJECT, object) << i << ", " << j;
        }
    EXPECT_GT(m.f.rhou[m.at(8, 5)], 0.0);  // left behind: fluid from its neighbours
    kbtest::run_steps(m, 2);
    for (int j = 3; j <= 4; ++j)
        for (int i = 11; i <= 12; ++i) EXPECT_EQ(m.f.rhou[m.at(i, j)], 0.0);
}

}  // namespace

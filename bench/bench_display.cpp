// Redraw of a 512 x 256 field at scale 2 on the headless kit.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "platform/kit.hpp"
#include "core/fields.hpp"
#include "view/case_defaults.hpp"
#include "view/display.hpp"
#include "view/view_state.hpp"

namespace {

// Times draw_display alone: the fields, the window and the fonts are set up once before the loop.
// The benchmark's argument picks the displayed variable.
void BM_DrawDisplay(benchmark::State& state) {
    using namespace kb;
    Case c;
    c.nx = 512;
    c.ny = 256;
    c.scale = 2;
    c.dx = c.dy = 0.01;
    c.opset = 1;
    c.np = 1000;
    c.nend = 10;
    c.dispvar = static_cast<int>(state.range(0));
    c.showbc = 1;
    Fields f;
    kb::ViewState view;
    if (!allocate_fields(f, c.nx, c.ny, c.np, c.nend) || !kb::size_view_planes(view, c.nx, c.ny)) {
        state.SkipWithError("no memory");
        return;
    }
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            // Cells are stored row by row: i = 3, j = 2 is 3 + 2 * 512 = 1027.
            const std::size_t k = i + static_cast<std::size_t>(j) * c.nx;
            f.rho[k] = 1.0 + 0.1 * std::sin(0.05 * i);
            f.rhou[k] = std::cos(0.03 * j);
            f.rhov[k] = std::sin(0.02 * i);
            f.bc_code[k] = (j == 0 || j == c.ny - 1) ? CELL_WALL : CELL_FLUID;
            f.obj_code[k] = 0;
        }
    // The window comes to 1028 x 544 pixels: two per cell, plus 4 across and 32 down.
    RunState run;
    run.field_x0 = 0;
    run.win_w = c.scale * c.nx + 4;
    run.win_h = c.scale * c.ny + 32;
    run.bg_colour = make_colour(12, 12, 24);
    run.step = 5;
    kit_use_headless(true);
    set_screen_mode(run.win_w, run.win_h, 16, 60);
    if (kit_init() != 0) {
        state.SkipWithError("kit_init failed");
        return;
    }
    set_font_size(12);
    set_font_thickness(4);
    for (auto _ : state) {
        draw_display(c, f, view, run);
        // Reading a pixel back makes the loop use what was drawn.
        benchmark::DoNotOptimize(surface_pixel(10, 10));
    }
    // Items are grid cells, 131072 a redraw, not window pixels.
    state.SetItemsProcessed(state.iterations() * c.nx * c.ny);
    // The library calls this function again for each argument, and each call starts the kit anew.
    kit_end();
}
// 1: density as stored; 5: vorticity with its smoothing.
BENCHMARK(BM_DrawDisplay)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

// The kit's cost per frame: painting a 1024 x 512 field and saving it as a figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/kit.hpp"

namespace {

// Opens a headless 1024 x 512 screen, which the benchmarks below paint with boxes, cross with
// lines or write to disk. Each calls this before its timed loop, so opening the screen is not part
// of the figures.
void start() {
    kb::kit_use_headless(true);
    kb::set_screen_mode(1024, 512, 16, 60);
    kb::kit_init();
}

// One box per grid cell, the way a colour map is painted.
void paint_cells(int cell) {
    // The colour parts stay within 0 to 255: at x = 1023, y = 511 they are 255, 255 and 1534 / 6 =
    // 255.
    for (int y = 0; y < 512; y += cell)
        for (int x = 0; x < 1024; x += cell)
            kb::draw_box(x, y, x + cell, y + cell, kb::make_colour(x / 4, y / 2, (x + y) / 6), 1);
}

void BM_FillFrameByCells(benchmark::State& state) {
    start();
    const int cell = static_cast<int>(state.range(0));
    for (auto _ : state) {
        paint_cells(cell);
        benchmark::DoNotOptimize(kb::surface_pixel(7, 7));
    }
    // Counted in pixels whatever the box size, so the rates for cells of 1, 4 and 16 compare
    // directly.
    state.SetItemsProcessed(state.iterations() * 1024 * 512);
}
BENCHMARK(BM_FillFrameByCells)->Arg(1)->Arg(4)->Arg(16);

void BM_ThickLines(benchmark::State& state) {
    start();
    for (auto _ : state) {
        for (int k = 0; k < 1000; ++k)
            kb::draw_line(k % 1000, k % 500, (k * 7) % 1000, (k * 3) % 500, 0xFFFF, 2);
        benchmark::DoNotOptimize(kb::surface_pixel(7, 7));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThickLines);

void BM_SaveFrame(benchmark::State& state) {
    start();
    paint_cells(4);
    const std::string path =
        (std::filesystem::temp_directory_path() / "kb_bench_frame.bmp").string();
    for (auto _ : state) {
        if (kb::save_screen_rect_bmp(0, 0, 1024, 512, path.c_str()) != 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    // Also reached after a failed save, since the break only leaves the loop.
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * (54 + 1024LL * 512 * 3));
}
BENCHMARK(BM_SaveFrame)->Unit(benchmark::kMillisecond);

}  // namespace

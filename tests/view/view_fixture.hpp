// A small case on a headless surface, for drawing tests that read back pixels.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "core/run_state.hpp"
#include "core/case.hpp"
#include "platform/kit.hpp"
#include "core/fields.hpp"
#include "view/case_defaults.hpp"
#include "view/view_state.hpp"

namespace kb::test {

// Fresh headless kit (input state cleared) with a surface of w x h pixels and the run font.
inline void open_surface(int w, int h) {
    kit_end();
    kit_use_headless(true);
    set_screen_mode(w, h, 16, 60);
    ASSERT_EQ(kit_init(), 0);
    set_font_size(12);
    set_font_thickness(4);
    set_font_style(0);
}

// A scratch file name of this process (test programs may run side by side).
inline std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
}

// Restarts the kit on a w x h surface (no key or button left held) and plays the input
// script from frame 0; the events of frame 0 are delivered before returning.
inline void play_script(const std::string& script, int w = surface_width(), int h = surface_height()) {
    open_surface(w, h);
    const std::string path = temp_path("input_script.txt");
    std::ofstream(path) << script;
    std::string err;
    ASSERT_EQ(kit_load_input_script(path.c_str(), &err), 0) << err;
    pump_messages();
}

struct ViewCase {
    Case c;
    Fields f;
    ViewState view;
    RunState run;

    // An nx x ny grid at the given scale, fluid at rest with unit density, window sized
    // the way the driver sizes it.
    ViewCase(int nx, int ny, int scale, int np = 1000) {
        c.nx = nx;
        c.ny = ny;
        c.scale = scale;
        c.lx = nx * 0.1;
        c.ly = ny * 0.1;
        c.dx = 0.1;
        c.dy = 0.1;
        c.dt = 0.01;
        c.nstages = 1;
        c.opset = 1;
        c.np = np;
        c.nend = 10;
        c.vecint = 16;
        c.vechead = 2;
        c.preset = 100;
        c.psize = 1;
        EXPECT_TRUE(allocate_fields(f, nx, ny, np, c.nend));
        EXPECT_TRUE(size_view_planes(view, nx, ny));
        for (Field* a : {&f.rho, &f.rhou, &f.rhov, &f.p, &f.rhoz, &f.rhox, &f.T, &f.omega,
                         &f.rhs_rho, &f.rhs_rhou, &f.rhs_rhov, &f.rhs_rhox, &f.rhs_rhoz,
                         &f.pcorr, &f.prhs, &f.rho_hist0, &f.rho_hist1, &f.rho_hist2,
                         &f.bc_code, &f.obj_code, &f.ic_code, &f.disp_work})
            a->assign(a->size(), 0.0);
        f.rho.assign(f.size(), 1.0);
        const int w = scale * nx;
        run.field_x0 = w < 512 ? (512 - w) / 2 : 0;
        run.win_w = w + 2 * run.field_x0 + 4;
        run.win_h = scale * ny + 32;
        run.bg_colour = make_colour(12, 12, 24);
        run.step = 5;  // not the first step: no seeding pass unless a test asks for it
        view.quantity_label.clear();
        open_surface(run.win_w, run.win_h);
    }

    int x0() const { return 2 + run.field_x0; }
    // Top-left pixel of grid cell (i, j), j counted from the bottom.
    int cell_x(int i) const { return x0() + c.scale * i; }
    int cell_y(int j) const { return 2 + c.scale * (c.ny - 1 - j); }
    std::size_t at(int i, int j) const { return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * c.nx; }
};

inline std::uint16_t rgb(int r, int g, int b) { return static_cast<std::uint16_t>(make_colour(r, g, b)); }

// Pixels in x1..x2-1, y1..y2-1 that differ from the given colour.
inline int pixels_not(int x1, int y1, int x2, int y2, std::uint16_t colour) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (surface_pixel(x, y) != colour) ++n;
    return n;
}

// Leftmost column in x1..x2-1 with a pixel other than the colour in rows y1..y2-1; -1 if none.
inline int first_ink_column(int x1, int y1, int x2, int y2, std::uint16_t colour) {
    for (int x = x1; x < x2; ++x)
        for (int y = y1; y < y2; ++y)
            if (surface_pixel(x, y) != colour) return x;
    return -1;
}

}  // namespace kb::test

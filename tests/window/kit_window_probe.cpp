// Helper for kit_window.sh. "show DIR": opens a real kit window, draws a known pattern,
// saves the back buffer as DIR/buffer.bmp and reports on stdout what input reaches the kit.
// "close WINDOW_ID": asks that window to close the way a window manager's close button does.
// "panels DIR": headless, saves the figure of every quantity of every mode as
// DIR/m<mode>-q<quantity>.bmp and prints "<file> <label>" for each. "grow": see grow().
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kit.hpp"
#include "view/case_defaults.hpp"
#include "view/display.hpp"
#include "view/panel.hpp"

namespace {

// The software GL driver that the window's renderer loads is unloaded again when the kit
// ends, and the blocks it still holds then read as leaks of an unknown module under the
// leak checker. Kept loaded, they stay reachable from its data, as in any process that
// exits with it loaded.
void keep_gl_drivers_loaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

int show(const std::string& dir) {
    kb::kit_use_headless(false);
    kb::set_window_title("kit window probe");
    kb::set_screen_mode(160, 100, 16, 60);
    kb::set_window_resizable(1, 1);
    if (kb::kit_init() != 0) {
        std::printf("init failed: %s\n", kb::kit_error());
        return 2;
    }
    // Quadrants of pure colours, an outline, a thick line and some text.
    kb::draw_box(0, 0, 80, 50, kb::make_colour(255, 0, 0), 1);
    kb::draw_box(80, 0, 160, 50, kb::make_colour(0, 255, 0), 1);
    kb::draw_box(0, 50, 80, 100, kb::make_colour(0, 0, 255), 1);
    kb::draw_box(80, 50, 160, 100, kb::make_colour(255, 255, 255), 1);
    kb::draw_box(10, 10, 150, 90, kb::make_colour(0, 0, 0), 0);
    kb::draw_line(20, 80, 140, 20, kb::make_colour(255, 255, 0), 3);
    kb::draw_circle(40, 70, 8, kb::make_colour(0, 255, 255), 1);
    kb::set_font_size(16);
    kb::draw_text(90, 60, "Kb 4", kb::make_colour(0, 0, 0), 0);
    if (kb::save_screen_rect_bmp(0, 0, 160, 100, (dir + "/buffer.bmp").c_str()) != 0) {
        std::printf("save failed\n");
        return 2;
    }
    kb::present_frame();
    keep_gl_drivers_loaded();
    std::printf("ready\n");
    std::fflush(stdout);
    bool q_seen = false;
    int last_x = -1, last_y = -1;
    const long long end = kb::now_ms() + 30000;
    while (kb::now_ms() < end) {
        if (kb::pump_messages() == -1) {
            std::printf("closed\n");
            kb::kit_end();
            return 0;
        }
        if (kb::key_down(kb::KEY_Q) && !q_seen) {
            q_seen = true;
            std::printf("key Q\n");
        }
        int x = 0, y = 0;
        kb::get_mouse_position(&x, &y);
        if (x != last_x || y != last_y) {
            std::printf("mouse %d %d\n", x, y);
            last_x = x;
            last_y = y;
        }
        std::fflush(stdout);
        kb::present_frame();
        kb::wait_ms(10);
    }
    std::printf("timeout\n");
    kb::kit_end();
    return 3;
}

// "grow": a 516 x 288 window grown to 644 x 288 and shown once, all white; the shell
// checks that this one frame fills the new width.
int grow() {
    kb::kit_use_headless(false);
    kb::set_window_title("kit window probe");
    kb::set_screen_mode(516, 288, 16, 60);
    if (kb::kit_init() != 0) {
        std::printf("init failed: %s\n", kb::kit_error());
        return 2;
    }
    kb::present_frame();
    for (int k = 0; k < 20; ++k) {
        kb::pump_messages();
        kb::wait_ms(10);
    }
    kb::set_screen_mode(644, 288, 16, 60);
    kb::draw_box(0, 0, 644, 288, kb::make_colour(255, 255, 255), 1);
    kb::present_frame();
    keep_gl_drivers_loaded();
    std::printf("presented\n");
    std::fflush(stdout);
    const long long end = kb::now_ms() + 20000;
    while (kb::now_ms() < end) {
        if (kb::pump_messages() == -1) break;
        kb::wait_ms(10);
    }
    kb::kit_end();
    return 0;
}

// Sends a request and does not destroy the window, so the program that owns it sees the message
// and can shut down in its own way. Returns 0 once the message is sent, which does not mean that
// the window has closed.
int close_window(unsigned long id) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = id;
    // With False the atom is created if it does not exist yet, so a name lookup does not come back
    // empty.
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 means that the data is read as longs: first the protocol, then a time stamp.
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(display, id, False, NoEventMask, &ev);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}

int panels(const std::string& dir) {
    kb::kit_use_headless(true);
    if (kb::kit_init() != 0) return 2;
    for (int mode = 0; mode <= 3; ++mode) {
        for (int q = 1; q <= 15; ++q) {
            kb::Case c;
            kb::Fields f;
            kb::ViewState view;
            kb::RunState run;
            c.mode = mode;
            c.nx = 64;
            c.ny = 16;
            c.scale = 4;
            c.lx = 6.4;
            c.ly = 1.6;
            c.dx = c.dy = 0.1;
            c.dt = 1e-4;
            c.nstages = 1;
            c.opset = 1;
            c.scheme = mode == 3 ? 4 : 1;
            c.gamma = 1.4;
            c.cmap = 2;
            c.dispvar = q;
            c.np = 10;
            c.nend = 10;
            if (!kb::allocate_fields(f, c.nx, c.ny, c.np, c.nend) ||
                !kb::size_view_planes(view, c.nx, c.ny))
                return 2;
            for (std::size_t k = 0; k < f.size(); ++k) {
                const double x = static_cast<double>(k % 64) / 64;
                f.rho[k] = 1.0 + 0.1 * x;
                f.rhou[k] = x;
                f.rhov[k] = 0.5 * x;
                f.p[k] = 1e5 * (1 + x);
                f.T[k] = 300 + 100 * x;
                f.rhoz[k] = f.rhox[k] = x;
            }
            run.pressure.residual = 3.2e-5;
            const int w = c.scale * c.nx;
            run.field_x0 = (512 - w) / 2;
            run.win_w = w + 2 * run.field_x0 + 4;
            run.win_h = c.scale * c.ny + 32;
            run.step = 7;
            run.sim_time = 0.1234;
            run.bg_colour = kb::make_colour(12, 12, 24);
            kb::set_screen_mode(run.win_w, run.win_h, 16, 60);
            kb::set_font_size(12);
            kb::set_font_thickness(4);
            kb::set_font_style(0);
            kb::draw_display(c, f, view, run);
            const std::string name = dir + "/m" + std::to_string(mode) + "-q" + std::to_string(q) + ".bmp";
            if (kb::save_screen_rect_bmp(0, 0, run.win_w, run.win_h, name.c_str()) != 0) return 2;
            std::printf("%s %s\n", name.c_str(), view.quantity_label.c_str());
        }
    }
    kb::kit_end();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "show") return show(argv[2]);
    if (argc > 1 && std::string(argv[1]) == "grow") return grow();
    if (mode == "close") return close_window(std::strtoul(argv[2], nullptr, 0));
    if (mode == "panels") return panels(argv[2]);
    std::fprintf(stderr, "usage: kit_window_probe show DIR | close WINDOW_ID | panels DIR\n");
    return 2;
}

// Start-up, the backend seam, frames, message pumping and the clock.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>

#include "platform/kit.hpp"
#include "platform/kit_internal.hpp"
#include "resources/resources.hpp"

namespace kb {

namespace {

// No window at all: frames are only counted, waits return at once, input is scripted.
class HeadlessBackend final : public detail::Backend {
public:
    int open(int, int, std::string*) override { return 0; }
    void close() override {}
    // The picture itself is dropped; presenting only moves the script's frame clock on.
    void present(const detail::Surface&) override { detail::script_frame_presented(); }
    void pump() override { detail::script_pump(); }
    void sleep(int) override {}
    void resize(int, int) override {}
    void set_title(const char*) override {}
    void set_icon(int) override {}
    void get_position(int* x, int* y) override {
        *x = x_;
        *y = y_;
    }
    void set_position(int x, int y) override {
        x_ = x;
        y_ = y;
    }
    bool minimised() override { return false; }
    void text_input(bool) override {}

private:
    int x_ = 0, y_ = 0;
};

// Settings made before kit_init wait here until the window backend is made from them. Outside the
// span from kit_init to kit_end, backend is null and the calls below do without it.
struct Kit {
    bool headless = true;
    bool started = false;
    std::unique_ptr<detail::Backend> backend;
    std::string error;
    std::string title = "Kestrelbay";
    int icon = kIconRunning;
    bool resizable = true;
    long long frames = 0;
    std::mt19937 rng{12345};
};

// Built on first use, so settings can be made before kit_init.
Kit& kit() {
    static Kit k;
    return k;
}

detail::Backend* backend() { return kit().backend.get(); }

}  // namespace

namespace detail {

void backend_text_input(bool on) {
    if (backend()) backend()->text_input(on);
}

}  // namespace detail

void kit_use_headless(bool headless) {
    // Fixed once started: wait_ms reads this flag to choose between sleeping and virtual time, so
    // it has to match the backend in use.
    if (!kit().started) kit().headless = headless;
}
bool kit_headless() { return kit().headless; }


// 8192 x 8192 is exactly 64 << 20 pixels and passes; 8193 x 8192 does not. The buffer is sized
// even without a backend, and kit_init then opens at that size.
void set_screen_mode(int w, int h, int, int) {
    // Sizes no figure could hold are refused rather than allocated.
    if (w < 1 || h < 1 || w > 32768 || h > 32768 || static_cast<long long>(w) * h > (64LL << 20))
        return;
    detail::resize_surface(w, h);
    if (backend()) backend()->resize(w, h);
}

void set_window_title(const char* text) {
    kit().title = text ? text : "";
    if (backend()) backend()->set_title(kit().title.c_str());
}

void set_window_icon(int id) {
    kit().icon = id;
    if (backend()) backend()->set_icon(id);
}

// Read only when kit_init makes the window backend.
void set_window_resizable(int resizable, int) { kit().resizable = resizable != 0; }

int kit_init() {
    Kit& k = kit();
    if (k.started) return 0;
    k.error.clear();
    if (k.headless) {
        k.backend = std::make_unique<HeadlessBackend>();
    } else {
        k.backend = detail::make_window_backend(k.title, k.icon, k.resizable);
        // Headless runs keep the fixed starting seed, so random_int repeats its sequence from one
        // process to the next.
        k.rng.seed(static_cast<unsigned>(std::time(nullptr)));
    }
    const detail::Surface& s = detail::surface();
    // On failure started stays false, so kit_init can be tried again, and the message outlives the
    // dropped backend.
    if (k.backend->open(s.w, s.h, &k.error) != 0) {
        k.backend.reset();
        return -1;
    }
    // Drops held keys and a closed flag left by an earlier run; otherwise the first pump_messages
    // could return -1.
    detail::input() = detail::InputState{};
    k.frames = 0;
    k.started = true;
    return 0;
}

const char* kit_error() { return kit().error.c_str(); }

// Calling this twice, or before kit_init, is allowed. It also drops the input script, so a script
// for the next run has to be loaded afterwards.
void kit_end() {
    Kit& k = kit();
    if (k.backend) k.backend->close();
    k.backend.reset();
    k.started = false;
    detail::close_fonts();
    detail::script_clear();
}

void get_window_position(int* x, int* y) {
    int px = 0, py = 0;
    if (backend()) backend()->get_position(&px, &py);
    if (x) *x = px;
    if (y) *y = py;
}

void set_window_position(int x, int y) {
    if (backend()) backend()->set_position(x, y);
}

int window_minimised() { return backend() && backend()->minimised() ? 1 : 0; }


void present_frame() {
    ++kit().frames;
    detail::input_presented();
    if (backend()) backend()->present(detail::surface());
}

void present_region(int x1, int y1, int x2, int y2) {
    ++kit().frames;
    detail::input_presented();
    // The headless backend inherits the base version, which calls present, so a region counts as a
    // scripted frame too.
    if (backend()) backend()->present_region(detail::surface(), x1, y1, x2, y2);
}

long long frames_presented() { return kit().frames; }

int pump_messages() {
    if (backend()) backend()->pump();
    // Read after pumping, so a close delivered by this pump is reported at once.
    return detail::input().closed ? -1 : 0;
}

void wait_ms(int ms) {
    if (!backend() || kit().headless) {
        // No sleep, but the input clock moves on, so held keys repeat as they would.
        if (ms > 0) detail::input().virtual_ms += ms;
        pump_messages();
        return;
    }
    const long long end = now_ms() + ms;
    // The test comes last, so a wait of 0 still pumps once. Short naps keep messages flowing: 12
    // ms becomes naps of about 5, 5 and 2, with a pump before each.
    do {
        pump_messages();
        const long long left = end - now_ms();
        if (left > 0) backend()->sleep(static_cast<int>(std::min(left, 5LL)));
    } while (now_ms() < end);
}

// The origin is arbitrary, so only differences mean anything; setting the system time does not
// disturb them.
long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void get_local_date_time(DateTime* out) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    *out = DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

int random_int(int max) {
    // Returns without drawing from the generator, so the sequence does not advance.
    if (max <= 0) return 0;
    return std::uniform_int_distribution<int>(0, max)(kit().rng);
}

void exit_closed() {
    // std::exit does not unwind the callers' stack, so the kit is shut down explicitly first.
    kit_end();
    std::exit(1);
}

void pump_or_exit() {
    if (pump_messages() == -1) exit_closed();
}

}  // namespace kb

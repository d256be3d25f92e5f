// State shared by the kit's own source files; nothing outside platform/ includes this.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kb::detail {

// The off-screen RGB565 buffer every drawing call writes into.
struct Surface {
    int w = kStartupWidth;
    int h = kStartupHeight;
    std::vector<std::uint16_t> px;
};
Surface& surface();
// Sizes the buffer to w x h and clears it to black.
void resize_surface(int w, int h);

// Keys and buttons as events report them, and the sample the program reads. A sample is
// taken at the first read after a pump, so every read between two pumps agrees. A press
// stays down in the samples until some read has seen it, and past the end of its pass
// once, so a tap shorter than a pass is never lost between two readers of one pass.
struct InputState {
    std::array<std::uint8_t, 256> keys{};     // held now
    std::array<std::uint8_t, 256> hit{};      // pressed since the last sample
    std::array<std::uint8_t, 256> ignored{};  // swallowed until released
    std::array<long long, 256> press_ms{};
    std::array<std::uint8_t, 256> down{};     // the sample
    // Pressed since the last presented frame: every read of one pass agrees that this is a
    // new press, even when the pass waits (and samples again) between its reads.
    std::array<std::uint8_t, 256> fresh{};
    std::array<std::uint8_t, 256> seen{};     // a read has reported the fresh press
    std::array<std::uint8_t, 256> carried{};  // the fresh press outlived one pass unread
    int buttons = 0, button_hit = 0, button_ignored = 0;
    std::array<long long, 3> button_press_ms{};
    int sampled_buttons = 0, fresh_buttons = 0, seen_buttons = 0, carried_buttons = 0;
    bool stale = true;
    long long sample_ms = 0;
    long long virtual_ms = 0;  // headless: the sum of the waits asked for
    // The window's focus, for telling a click that activates it from one meant for it.
    long long focus_gained_ms = -1000000;
    int mouse_x = 0;
    int mouse_y = 0;
    bool closed = false;
};
InputState& input();
// Events from the window or the input script; t is the input clock at the event.
void key_event(int code, bool pressed, long long t);
void button_event(int bit, bool pressed, long long t);  // bit 1 left, 2 right, 4 middle
void focus_event(bool gained, long long t);
void input_pumped();  // the next read takes a new sample
void input_presented();  // a pass has ended: its new presses are no longer new
long long input_clock_ms();  // real milliseconds, or headless virtual ones

// Text-entry feed, shared by the window events and the input script.
void entry_char(char c);
void entry_key(int code);  // Enter, Backspace and Escape act on the active entry

// SDL scancode -> DirectInput scan code (0 for keys without one).
int scan_code_from_sdl(int sdl_scancode);

// Headless input script.
void script_pump();
void script_frame_presented();
void script_clear();

// One loaded image: 0xAARRGGBB pixels, row 0 at the top.
struct Image {
    int w = 0;
    int h = 0;
    std::vector<std::uint32_t> px;
};
const Image* find_image(int handle);
int store_image(Image img);

// Text state is dropped with the kit.
void close_fonts();
int font_height();  // line height of the current font in pixels

// Window backend starts or stops its text input (the headless one ignores it).
void backend_text_input(bool on);

// The seam between the window and the headless backends.
class Backend {
public:
    virtual ~Backend() = default;
    virtual int open(int w, int h, std::string* err) = 0;
    virtual void close() = 0;
    virtual void present(const Surface& s) = 0;
    virtual void present_region(const Surface& s, int, int, int, int) { present(s); }
    virtual void pump() = 0;
    virtual void sleep(int ms) = 0;
    virtual void resize(int w, int h) = 0;
    virtual void set_title(const char* text) = 0;
    virtual void set_icon(int id) = 0;
    virtual void get_position(int* x, int* y) = 0;
    virtual void set_position(int x, int y) = 0;
    virtual bool minimised() = 0;
    virtual void text_input(bool on) = 0;
};
std::unique_ptr<Backend> make_window_backend(const std::string& title, int icon,
                                             bool resizable);

}  // namespace kb::detail

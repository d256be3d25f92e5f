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

struct InputState {
    std::array<std::uint8_t, 256> keys{};
    // A key released before the program looked at it stays held until it is read once (or
    // briefly expires), so a quick tap between two samples is not lost.
    std::array<std::uint8_t, 256> seen{}, release_pending{};
    int mouse_x = 0;
    int mouse_y = 0;
    int buttons = 0;
    bool closed = false;
};
InputState& input();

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

// The window, drawing, text, image, input and clock kit.
// One process-wide instance; two backends (SDL2 window, headless) behind the same calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/images.hpp"

namespace kb {

// Drawing value as returned by make_colour: an RGB565 pixel (r>>3, g>>2, b>>3 packed).
using Colour = std::uint32_t;

// The surface the program opens on, before a case sizes the window.
inline constexpr int kStartupWidth = 516, kStartupHeight = 288;

struct DateTime {
    int year, month, day, hour, minute, second;
};

// ---- start-up and window ----------------------------------------------------
// Choose the backend before kit_init; headless is the default for tests.
void kit_use_headless(bool headless);
bool kit_headless();
// Loads a timed input script (headless input). Returns 0, or -1 with a message in err.
int kit_load_input_script(const char* path, std::string* err);
// True once every event of the input script has been delivered (or there is none).
bool kit_input_exhausted();

// A change to the case's cells asked for by the input script, handed to the program at its
// frame. Cells are grid indices (j = 0 at the bottom); the rectangle includes both corners.
enum class CellEditOp { Paint, Erase, MoveObject };
enum class CellKind { Wall, Inflow1, Inflow2, Inflow3, Source, Object };
struct CellEditRecord {
    long long frame = 0;
    CellEditOp op = CellEditOp::Paint;
    CellKind kind = CellKind::Wall;
    int i0 = 0, j0 = 0, i1 = 0, j1 = 0;  // Paint, Erase
    int di = 0, dj = 0;                  // MoveObject
};
// Appends the edits delivered since the last call, in script order; false when there were none.
bool kit_take_cell_edits(std::vector<CellEditRecord>* out);

void set_screen_mode(int w, int h, int bits, int hz);
void set_window_title(const char* text);
void set_window_icon(int id);
void set_window_resizable(int resizable, int stretch);
int kit_init();  // 0, or -1 on failure (no display for the window backend)
const char* kit_error();  // text of the last kit_init failure
void kit_end();
void get_window_position(int* x, int* y);
void set_window_position(int x, int y);
int window_minimised();
void present_frame();
// Shows only the box x1..x2-1, y1..y2-1 of the back buffer; the window keeps the rest of
// what it shows (a menu over the last frame while the back buffer holds no picture).
void present_region(int x1, int y1, int x2, int y2);
int pump_messages();  // -1 once the window was closed, else 0
void wait_ms(int ms);
long long now_ms();
void get_local_date_time(DateTime* out);
int random_int(int max);  // uniform 0 ... max inclusive
// Ends the program the way a closed window does: kit_end, exit status 1.
[[noreturn]] void exit_closed();
// pump_messages, ending the program when the window was closed.
void pump_or_exit();

// ---- back buffer and drawing ------------------------------------------------
Colour make_colour(int r, int g, int b);
void clear_screen();
void draw_box(int x1, int y1, int x2, int y2, Colour c, int fill);
void draw_line(int x1, int y1, int x2, int y2, Colour c, int thickness);
void draw_circle(int x, int y, int r, Colour c, int fill);
void draw_pixel(int x, int y, Colour c);
void set_transparent_colour(int r, int g, int b);
int draw_picture(int x, int y, int picture, int transparent);
// Rectangle x1..x2-1, y1..y2-1 as an uncompressed 24-bit BMP (temporary name, then rename).
int save_screen_rect_bmp(int x1, int y1, int x2, int y2, const char* path);

// Introspection for tests and figures.
int surface_width();
int surface_height();
std::uint16_t surface_pixel(int x, int y);  // RGB565, 0 outside
long long frames_presented();

// ---- text -------------------------------------------------------------------
void set_font_size(int pixels);
void set_font_thickness(int n);
void set_font_style(int style);  // 0 plain, 1 edge colour, 3 anti-aliased with edge colour
void set_font_name(const char* name);  // nullptr: default face
void draw_text(int x, int y, const char* text, Colour c, Colour edge);
void draw_text_format(int x, int y, Colour c, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int text_width(const char* text, int length);

// ---- images: platform/images.hpp ---------------------------------------------

// ---- input ------------------------------------------------------------------
enum KeyCode : int {
    KEY_ESCAPE = 1, KEY_1 = 2, KEY_2 = 3, KEY_3 = 4, KEY_4 = 5, KEY_5 = 6, KEY_6 = 7,
    KEY_7 = 8, KEY_8 = 9, KEY_9 = 10, KEY_0 = 11, KEY_Q = 16, KEY_W = 17, KEY_R = 19,
    KEY_T = 20, KEY_P = 25, KEY_RETURN = 28, KEY_LCONTROL = 29, KEY_G = 34, KEY_K = 37,
    KEY_LSHIFT = 42, KEY_B = 48, KEY_RSHIFT = 54, KEY_SPACE = 57, KEY_RCONTROL = 157,
    KEY_UP = 200, KEY_PGUP = 201, KEY_LEFT = 203, KEY_RIGHT = 205, KEY_DOWN = 208,
    KEY_PGDN = 209, KEY_DELETE = 211,
};
// Input is sampled: the first read after a pump takes a sample that every later read until
// the next pump agrees with. A key pressed and released between two samples is down in
// exactly one sample.
int key_down(int code);  // 1 while held (or tapped since the previous sample)
// 1 while a press is new (seen by a sample since the last presented frame), then again at
// every sample once the key has been held for the repeat delay (400 ms): the test for
// actions that must not double on one press.
int key_pressed(int code);
int any_input(int kinds);
int mouse_buttons();  // bit 0 left, bit 1 right, bit 2 middle; a click that activated the
                      // window is not reported
int mouse_pressed(int mask);  // the buttons of mask that key_pressed would report
// Keys and buttons held now are ignored until released; taps not yet sampled are dropped.
void ignore_held_input();
// The same for one key: one that lost to another key of its group stays quiet until released,
// so letting go of the winner first does not make it act.
void ignore_key(int code);
void get_mouse_position(int* x, int* y);

int make_text_entry(int max_len, int escape_cancels, int single_byte, int, int);
void activate_text_entry(int entry);
void set_text_entry_colours(Colour text, Colour cursor, Colour selection);
void draw_text_entry(int x, int y, int entry);
int text_entry_state(int entry);  // 0 editing, 1 confirmed with Enter
void get_text_entry_string(char* buffer, int entry);  // buffer of at least max_len + 1 bytes
void delete_text_entry(int entry);

}  // namespace kb

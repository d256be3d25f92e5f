// Placeholder kit: every call is a no-op until the real backends land.
#include "platform/kit.hpp"

#include <cstdarg>
#include <cstdlib>
#include <ctime>

namespace kb {

void kit_use_headless(bool) {}
bool kit_headless() { return true; }
int kit_load_input_script(const char*, std::string*) { return 0; }
bool kit_input_exhausted() { return true; }
void set_windowed(int) {}
void set_screen_mode(int, int, int, int) {}
void set_window_title(const char*) {}
void set_window_icon(int) {}
void set_window_resizable(int, int) {}
void set_run_when_inactive(int) {}
void allow_multiple_instances(int) {}
void set_kit_log(int) {}
int kit_init() { return 0; }
const char* kit_error() { return ""; }
void kit_end() {}
void get_window_position(int* x, int* y) { *x = *y = 0; }
void set_window_position(int, int) {}
int window_minimised() { return 0; }
void set_draw_target_back_buffer() {}
void present_frame() {}
int pump_messages() { return 0; }
void wait_ms(int) {}
long long now_ms() { return 0; }
void get_local_date_time(DateTime* out) { *out = DateTime{2026, 1, 1, 0, 0, 0}; }
int random_int(int max) { return max > 0 ? std::rand() % (max + 1) : 0; }
void exit_closed() { kit_end(); std::exit(1); }
void pump_or_exit() { if (pump_messages() == -1) exit_closed(); }
Colour make_colour(int r, int g, int b) {
    return static_cast<Colour>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xF8) >> 3));
}
void clear_screen() {}
void draw_box(int, int, int, int, Colour, int) {}
void draw_line(int, int, int, int, Colour, int) {}
void draw_circle(int, int, int, Colour, int) {}
void draw_pixel(int, int, Colour) {}
void set_transparent_colour(int, int, int) {}
int draw_picture(int, int, int, int) { return -1; }
int save_screen_rect_bmp(int, int, int, int, const char*) { return -1; }
int surface_width() { return 0; }
int surface_height() { return 0; }
std::uint16_t surface_pixel(int, int) { return 0; }
long long frames_presented() { return 0; }
void set_font_size(int) {}
void set_font_thickness(int) {}
void set_font_style(int) {}
void set_font_name(const char*) {}
void draw_text(int, int, const char*, Colour, Colour) {}
void draw_text_format(int, int, Colour, const char*, ...) {}
int text_width(const char*, int) { return 0; }
int load_image(const char*) { return -1; }
int load_picture(const char*, int) { return -1; }
int load_resource_picture(int) { return -1; }
int get_image_size(int, int*, int*) { return -1; }
int read_image_pixel(int, int, int, int*, int*, int*, int*) { return -1; }
void free_image(int) {}
int key_down(int) { return 0; }
int any_input(int) { return 0; }
int mouse_buttons() { return 0; }
void get_mouse_position(int* x, int* y) { *x = *y = 0; }
int make_text_entry(int, int, int, int, int) { return -1; }
void activate_text_entry(int) {}
void set_text_entry_colours(Colour, Colour, Colour) {}
void draw_text_entry(int, int, int) {}
int text_entry_state(int) { return 0; }
void get_text_entry_string(char* buffer, int) { buffer[0] = 0; }
void delete_text_entry(int) {}

}  // namespace kb

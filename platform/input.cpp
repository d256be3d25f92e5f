// Keyboard, mouse and text-entry state, filled by the window events or by the input script.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit.hpp"
#include "platform/kit_internal.hpp"

namespace kb {

namespace detail {

// The one state behind the events and the reads. Events write keys, hit, buttons and button_hit;
// take_sample turns them into down and sampled_buttons, which the reads report.
InputState& input() {
    static InputState state;
    return state;
}

// Linear search from SDL scancodes to the kit's key codes. Several extended keys are their plain
// partner plus 128: keypad Enter is 28 + 128 = 156 and right Ctrl 29 + 128 = 157. An unmapped key
// gives 0, which key_event drops.
int scan_code_from_sdl(int sdl) {
    struct Pair {
        int sdl, code;
    };
    static const Pair table[] = {
        {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_2, 3},
        {SDL_SCANCODE_3, 4}, {SDL_SCANCODE_4, 5}, {SDL_SCANCODE_5, 6}, {SDL_SCANCODE_6, 7},
        {SDL_SCANCODE_7, 8}, {SDL_SCANCODE_8, 9}, {SDL_SCANCODE_9, 10}, {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_MINUS, 12}, {SDL_SCANCODE_EQUALS, 13}, {SDL_SCANCODE_BACKSPACE, 14},
        {SDL_SCANCODE_TAB, 15}, {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_W, 17},
        {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_R, 19}, {SDL_SCANCODE_T, 20},
        {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_I, 23},
        {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_P, 25}, {SDL_SCANCODE_LEFTBRACKET, 26},
        {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_D, 32},
        {SDL_SCANCODE_F, 33}, {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35},
        {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37}, {SDL_SCANCODE_L, 38},
        {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41},
        {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_X, 45}, {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_V, 47},
        {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_N, 49}, {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_COMMA, 51}, {SDL_SCANCODE_PERIOD, 52}, {SDL_SCANCODE_SLASH, 53},
        {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_CAPSLOCK, 58}, {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F2, 60}, {SDL_SCANCODE_F3, 61}, {SDL_SCANCODE_F4, 62},
        {SDL_SCANCODE_F5, 63}, {SDL_SCANCODE_F6, 64}, {SDL_SCANCODE_F7, 65},
        {SDL_SCANCODE_F8, 66}, {SDL_SCANCODE_F9, 67}, {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
        {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73},
        {SDL_SCANCODE_KP_MINUS, 74}, {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_5, 76},
        {SDL_SCANCODE_KP_6, 77}, {SDL_SCANCODE_KP_PLUS, 78}, {SDL_SCANCODE_KP_1, 79},
        {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_3, 81}, {SDL_SCANCODE_KP_0, 82},
        {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_F11, 87}, {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_PRINTSCREEN, 183},
        {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_PAUSE, 197}, {SDL_SCANCODE_HOME, 199},
        {SDL_SCANCODE_UP, 200}, {SDL_SCANCODE_PAGEUP, 201}, {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_END, 207}, {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210},
        {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_LGUI, 219}, {SDL_SCANCODE_RGUI, 220},
        {SDL_SCANCODE_APPLICATION, 221},
    };
    for (const Pair& p : table)
        if (p.sdl == sdl) return p.code;
    return 0;
}

namespace {

// A held key acts once, then again only when the hold is clearly meant: keyboards start
// their own repeat about this late.
constexpr long long kRepeatDelayMs = 400;
// A button press this close to the window gaining focus is the click that activated it.
constexpr long long kActivationMs = 100;

// Runs at the first read after a pump; further reads return early, so they agree on what is down
// until the next pump. For each key, hit means pressed since the last sample, fresh means a press
// still counted as new, seen means a read has reported it, and carried means it was already kept
// for an extra pass.
void take_sample() {
    InputState& in = input();
    if (!in.stale) return;
    in.stale = false;
    in.sample_ms = input_clock_ms();
    for (size_t k = 0; k < in.keys.size(); ++k) {
        if (in.hit[k] && !in.ignored[k]) {
            // A new press gets its own extra pass, unless it merges with an earlier one that is
            // still unread. In that case carried stays set, so quick taps cannot keep an unread
            // press alive for ever.
            if (!in.fresh[k] || in.seen[k]) in.carried[k] = 0;
            in.fresh[k] = 1;
            in.seen[k] = 0;
        }
        // A key tapped and released between two reads still shows as down until some read reports
        // it.
        const bool unseen = in.fresh[k] && !in.seen[k];
        in.down[k] = (in.keys[k] || in.hit[k] || unseen) && !in.ignored[k];
        in.hit[k] = 0;
    }
    const int hit = in.button_hit & ~in.button_ignored;
    // The same steps as for the keys, done on all buttons at once as bit masks.
    in.carried_buttons &= ~(hit & (~in.fresh_buttons | in.seen_buttons));
    in.fresh_buttons |= hit;
    in.seen_buttons &= ~hit;
    const int unseen = in.fresh_buttons & ~in.seen_buttons;
    in.sampled_buttons = (in.buttons | in.button_hit | unseen) & ~in.button_ignored;
    in.button_hit = 0;
}

// A read reports the fresh press of what it looked at.
void mark_seen(size_t k) {
    InputState& in = input();
    if (in.fresh[k] && in.down[k]) in.seen[k] = 1;
}

// Maps the button bits 1, 2 and 4 to slots 0, 1 and 2 of button_press_ms.
int button_index(int bit) { return bit == 1 ? 0 : bit == 2 ? 1 : 2; }

}  // namespace

// t must come from input_clock_ms, because key_pressed subtracts it from sample_ms. A release
// leaves hit set, so a press and release between two samples is not lost. Either a new press or a
// release ends the ignored state.
void key_event(int code, bool pressed, long long t) {
    if (code <= 0 || code > 255) return;
    InputState& in = input();
    const size_t k = static_cast<size_t>(code);
    if (pressed) {
        if (in.keys[k]) return;  // the keyboard's own repeat
        in.keys[k] = 1;
        in.hit[k] = 1;
        in.ignored[k] = 0;
        in.press_ms[k] = t;
    } else {
        in.keys[k] = 0;
        in.ignored[k] = 0;
    }
}

void button_event(int bit, bool pressed, long long t) {
    if (bit != 1 && bit != 2 && bit != 4) return;
    InputState& in = input();
    if (pressed) {
        if (in.buttons & bit) return;
        in.buttons |= bit;
        in.button_ignored &= ~bit;
        in.button_press_ms[static_cast<size_t>(button_index(bit))] = t;
        // With focus gained at 5000, a press at 5060 is ignored until its release, while one at
        // 5100 counts.
        if (t - in.focus_gained_ms < kActivationMs) in.button_ignored |= bit;
        else in.button_hit |= bit;
    } else {
        in.buttons &= ~bit;
        in.button_ignored &= ~bit;
    }
}

void focus_event(bool gained, long long t) {
    InputState& in = input();
    if (!gained) {
        // Keys released while another window had the focus never report key-up.
        in.keys.fill(0);
        // Presses not yet sampled are dropped too, and stale makes the next read work out down
        // again from the cleared keys.
        in.hit.fill(0);
        in.ignored.fill(0);
        in.buttons = in.button_hit = in.button_ignored = 0;
        in.stale = true;
        return;
    }
    // button_event compares later presses with this time; the loop below handles the opposite
    // order, where the press arrived first.
    in.focus_gained_ms = t;
    // The press may have come in just before the focus: it still only activated the window.
    for (int bit : {1, 2, 4}) {
        const long long at = in.button_press_ms[static_cast<size_t>(button_index(bit))];
        if ((in.button_hit & bit) && t - at < kActivationMs) {
            in.button_hit &= ~bit;
            // A button that is already up needs no mark; dropping its hit is enough.
            if (in.buttons & bit) in.button_ignored |= bit;
        }
    }
}

// Call after a batch of events has been fed in; without it the reads keep answering from the old
// sample.
void input_pumped() { input().stale = true; }

void input_presented() {
    InputState& in = input();
    // A press no read has reported yet stays new for one more pass: the code that wants it
    // may have read before the press was sampled.
    for (size_t k = 0; k < in.keys.size(); ++k) {
        // An unread press passes the first call with fresh and carried both 1; the second call
        // finds carried set and clears both. A press that was read loses fresh at the first call,
        // and from then on key_pressed waits for the repeat delay.
        const bool keep = in.fresh[k] && !in.seen[k] && !in.carried[k] && !in.ignored[k];
        in.fresh[k] = keep;
        in.carried[k] = keep;
        in.seen[k] = 0;
    }
    const int keep = in.fresh_buttons & ~in.seen_buttons & ~in.carried_buttons & ~in.button_ignored;
    in.fresh_buttons = in.carried_buttons = keep;
    in.seen_buttons = 0;
}

// Headless runs measure holds by virtual_ms, so the repeat delay follows that value and not the
// real clock.
long long input_clock_ms() { return kit_headless() ? input().virtual_ms : now_ms(); }

}  // namespace detail

namespace {

constexpr int kBackspace = 14;

// A slot with live false is free for make_text_entry to reuse.
struct Entry {
    bool live = false;
    int max_len = 0;
    bool escape_cancels = false;
    std::string text;
    int state = 0;  // 0 editing, 1 confirmed, -1 cancelled
};

// active is an index into entries, or -1 when no entry takes the typing. The colours are shared by
// all entries.
struct EntryState {
    std::vector<Entry> entries;
    int active = -1;
    Colour text_colour = 0xFFFF, cursor_colour = 0xFFFF;
};

EntryState& es() {
    static EntryState state;
    return state;
}

// Null for a bad or deleted handle. The pointer points into the vector, so it must not be kept
// across make_text_entry, which may grow it.
Entry* entry_at(int handle) {
    auto& v = es().entries;
    if (handle < 0 || static_cast<size_t>(handle) >= v.size() || !v[handle].live) return nullptr;
    return &v[handle];
}

// An entry that was confirmed or cancelled stays active but takes no more characters or keys, so
// its text is frozen.
Entry* active_entry() {
    Entry* e = entry_at(es().active);
    return e && e->state == 0 ? e : nullptr;
}

}  // namespace

namespace detail {

void entry_char(char c) {
    Entry* e = active_entry();
    const auto u = static_cast<unsigned char>(c);
    if (!e || u < 0x20 || u > 0x7E) return;  // printable single-byte characters only
    if (static_cast<int>(e->text.size()) < e->max_len) e->text.push_back(c);
}

// Return confirms even an empty text. Escape does nothing unless the entry was made with
// escape_cancels.
void entry_key(int code) {
    Entry* e = active_entry();
    if (!e) return;
    if (code == KEY_RETURN) e->state = 1;
    else if (code == kBackspace && !e->text.empty()) e->text.pop_back();
    else if (code == KEY_ESCAPE && e->escape_cancels) e->state = -1;
}

}  // namespace detail

// Stays 1 for as long as the key is held, with no repeat delay. The read counts as reporting the
// press, so it is not carried into another pass, but key_pressed can still return 1 for it until
// input_presented.
int key_down(int code) {
    if (code < 0 || code > 255) return 0;
    detail::take_sample();
    detail::mark_seen(static_cast<size_t>(code));
    return detail::input().down[static_cast<size_t>(code)];
}

int key_pressed(int code) {
    if (code < 0 || code > 255) return 0;
    detail::take_sample();
    const detail::InputState& in = detail::input();
    const size_t k = static_cast<size_t>(code);
    if (!in.down[k]) return 0;
    detail::mark_seen(k);
    // For a press at 1000 that is no longer fresh, a sample at 1200 gives 0, and one at 1400 or
    // later gives 1 on every read while the key is held. fresh is not cleared here, so several
    // callers in one pass all see the press.
    return in.fresh[k] || in.sample_ms - in.press_ms[k] >= detail::kRepeatDelayMs ? 1 : 0;
}

// kinds is a mask: 1 asks for keys, 4 for mouse buttons, and the result holds the bits that were
// found. Held input counts as well as new, and every press that contributes is marked seen.
int any_input(int kinds) {
    detail::take_sample();
    const detail::InputState& in = detail::input();
    int result = 0;
    if (kinds & 1) {
        for (int k = 1; k < 256; ++k)
            if (in.down[static_cast<size_t>(k)] && k != 58 && k != 112 && k != 148) {
                result |= 1;  // Caps Lock, Kana and Kanji do not count
                detail::mark_seen(static_cast<size_t>(k));
            }
    }
    if ((kinds & 4) && in.sampled_buttons) {
        result |= 4;
        detail::input().seen_buttons |= in.fresh_buttons & in.sampled_buttons;
    }
    return result;
}

void ignore_key(int code) {
    if (code < 0 || code > 255) return;
    detail::take_sample();
    detail::InputState& in = detail::input();
    const size_t k = static_cast<size_t>(code);
    // Only a held key is marked, and it stays silent until it is released. A key already up just
    // has its pending press forgotten, so its next press works normally.
    if (in.keys[k]) in.ignored[k] = 1;
    in.hit[k] = in.down[k] = in.fresh[k] = in.seen[k] = in.carried[k] = 0;
}

// ignore_key for all keys and buttons together: what is held now must be let go before it is
// reported again.
void ignore_held_input() {
    detail::take_sample();
    detail::InputState& in = detail::input();
    for (size_t k = 0; k < in.keys.size(); ++k) {
        if (in.keys[k]) in.ignored[k] = 1;
        in.hit[k] = in.down[k] = in.fresh[k] = in.seen[k] = in.carried[k] = 0;
    }
    in.button_ignored |= in.buttons;
    in.button_hit = in.sampled_buttons = in.fresh_buttons = 0;
    in.seen_buttons = in.carried_buttons = 0;
}

// Only mouse_pressed reports a click as taken: this read does not say which button its
// caller looks at, so it leaves the others' clicks new.
int mouse_buttons() {
    detail::take_sample();
    return detail::input().sampled_buttons;
}

// Applies the rule of key_pressed to each button in mask. With mask 3, bit 1 fresh and bit 2 held
// for 150 ms, the result is 1. Buttons outside the mask are not marked seen, so their clicks stay
// new for another caller.
int mouse_pressed(int mask) {
    detail::take_sample();
    detail::InputState& in = detail::input();
    int result = 0;
    for (int bit : {1, 2, 4}) {
        if (!(mask & bit) || !(in.sampled_buttons & bit)) continue;
        in.seen_buttons |= in.fresh_buttons & bit;
        const long long at = in.button_press_ms[static_cast<size_t>(detail::button_index(bit))];
        if ((in.fresh_buttons & bit) || in.sample_ms - at >= detail::kRepeatDelayMs) result |= bit;
    }
    return result;
}

// The position is the latest one stored, not part of the sample, and either pointer may be null.
void get_mouse_position(int* x, int* y) {
    if (x) *x = detail::input().mouse_x;
    if (y) *y = detail::input().mouse_y;
}

// Handles are slot indexes from 0, and the first free slot is reused, so a deleted entry's handle
// may later name a new one. max_len is clamped: -5 becomes 0, which accepts no characters. The
// entry gets no typing until activate_text_entry.
int make_text_entry(int max_len, int escape_cancels, int, int, int) {
    Entry e;
    e.live = true;
    e.max_len = std::clamp(max_len, 0, 4096);
    e.escape_cancels = escape_cancels != 0;
    auto& v = es().entries;
    for (size_t k = 0; k < v.size(); ++k)
        if (!v[k].live) {
            v[k] = e;
            return static_cast<int>(k);
        }
    v.push_back(e);
    return static_cast<int>(v.size()) - 1;
}

void activate_text_entry(int entry) {
    // A bad handle deactivates whatever was active. The entry's state is not reset, so a confirmed
    // one does not become editable again.
    es().active = entry_at(entry) ? entry : -1;
    detail::backend_text_input(es().active >= 0);
}

void set_text_entry_colours(Colour text, Colour cursor, Colour) {
    es().text_colour = text;
    es().cursor_colour = cursor;
}

void draw_text_entry(int x, int y, int entry) {
    const Entry* e = entry_at(entry);
    if (!e) return;
    draw_text(x, y, e->text.c_str(), es().text_colour, 0);
    // The cursor appears only on the active entry while it is being edited. For x = 10 and a text
    // 30 wide, its box runs from 41 to 43.
    if (entry != es().active || e->state != 0) return;
    const int cx = x + text_width(e->text.c_str(), static_cast<int>(e->text.size()));
    draw_box(cx + 1, y, cx + 3, y + detail::font_height(), es().cursor_colour, 1);
}

// -1 means cancelled, but also a bad or deleted handle.
int text_entry_state(int entry) {
    const Entry* e = entry_at(entry);
    return e ? e->state : -1;
}

// The buffer comes without a size, so the caller must provide max_len + 1 bytes for the text and
// its terminating zero. A bad handle yields an empty string.
void get_text_entry_string(char* buffer, int entry) {
    if (!buffer) return;
    const Entry* e = entry_at(entry);
    const std::string text = e ? e->text : std::string();
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

void delete_text_entry(int entry) {
    Entry* e = entry_at(entry);
    if (!e) return;
    *e = Entry{};
    // Otherwise active would still name this slot, and the next entry made in it would receive
    // typing without being activated.
    if (es().active == entry) {
        es().active = -1;
        detail::backend_text_input(false);
    }
}

}  // namespace kb

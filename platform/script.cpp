// Headless input: timed events from a script file, keyed to a frame clock.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/kit.hpp"
#include "platform/kit_internal.hpp"

namespace kb {

namespace {

enum class Cmd { Key, Down, Up, Type, Mouse, Button, Close, Edit };

// One parsed script line. cmd decides which fields count: Key uses key and hold, Down and Up use
// key, Mouse uses x and y, Button keeps its mask in x, Type uses text and Edit uses edit.
struct Event {
    long long frame = 0;
    Cmd cmd = Cmd::Key;
    int key = 0;
    long long hold = 1;
    int x = 0, y = 0;
    std::string text;
    CellEditRecord edit;
};

// A key-up still to come, queued by a Key event. Down queues none, so its key stays held until an
// Up line.
struct Release {
    long long frame;
    int key;
};

// events is sorted by frame, and next indexes the first one not yet delivered.
struct Script {
    std::vector<Event> events;
    size_t next = 0;
    std::vector<Release> releases;
    long long clock = 0;       // frames presented, plus one per 1000 idle pumps
    long long idle_pumps = 0;  // pumps since the last present
    bool hang_reported = false;
    std::vector<CellEditRecord> edits;  // delivered, not yet taken
};

Script& sc() {
    static Script script;
    return script;
}

// Waits without a present advance the clock this often, so scripted keys reach screens
// that only pump; with nothing left to deliver, this many idle pumps mean nobody will
// ever answer, and the window is reported closed.
constexpr long long kPumpsPerFrame = 1000;
// By this count the idle pumps alone have moved the clock 100 frames.
constexpr long long kHangPumps = 100000;
// Frame numbers and holds beyond this (about 46 hours at 60 frames a second) are refused:
// a headless run would spin through them.
constexpr long long kMaxFrame = 10000000;

// Ignores case and tries names, then letters, then numbers. So "5" is KEY_5, code 6, while "05" is
// scan code 5. Anything else gives -1.
int key_from_name(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    struct Named {
        const char* name;
        int code;
    };
    static const Named names[] = {
        {"escape", KEY_ESCAPE}, {"enter", KEY_RETURN}, {"space", KEY_SPACE},
        {"lshift", KEY_LSHIFT}, {"rshift", KEY_RSHIFT}, {"lctrl", KEY_LCONTROL},
        {"rctrl", KEY_RCONTROL}, {"up", KEY_UP}, {"down", KEY_DOWN}, {"left", KEY_LEFT},
        {"right", KEY_RIGHT}, {"pageup", KEY_PGUP}, {"pagedown", KEY_PGDN},
        {"delete", KEY_DELETE}, {"backspace", 14}, {"1", KEY_1}, {"2", KEY_2}, {"3", KEY_3},
        {"4", KEY_4}, {"5", KEY_5}, {"6", KEY_6}, {"7", KEY_7}, {"8", KEY_8}, {"9", KEY_9},
        {"0", KEY_0},
    };
    for (const Named& n : names)
        if (name == n.name) return n.code;
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        // Letters by their place on the keyboard rows.
        static const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
        // Codes run on along each row from its first key: r has index 3 in the top row, so 16 + 3
        // = 19, which is KEY_R.
        static const int first[] = {16, 30, 44};
        for (int r = 0; r < 3; ++r)
            if (const char* p = std::strchr(rows[r], name[0])) return first[r] + static_cast<int>(p - rows[r]);
    }
    // A scan code number.
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char ch) { return std::isdigit(ch); }) &&
        name.size() <= 3) {
        // Three digits at most, so stoi cannot overflow. 255 is the last index of the key arrays
        // in InputState.
        const int code = std::stoi(name);
        if (code >= 1 && code <= 255) return code;
    }
    return -1;
}

// Splits a line into frame, command and arguments. On false, *why holds the reason, to which the
// loader adds path and line number, and *ev may be partly filled.
bool parse_line(const std::string& raw, Event* ev, std::string* why) {
    std::istringstream in(raw);
    std::string frame_word, cmd;
    in >> frame_word >> cmd;
    long long frame = -1;
    try {
        size_t used = 0;
        frame = std::stoll(frame_word, &used);
        // stoll stops at the first character that does not fit: "12x" gives 12 with used = 2, and
        // the length check refuses it.
        if (used != frame_word.size()) frame = -1;
    } catch (...) {
        frame = -1;
    }
    if (frame < 0) {
        *why = "expected a frame number, found \"" + frame_word + "\"";
        return false;
    }
    if (frame > kMaxFrame) {
        *why = "frame " + frame_word + " is past the last frame a script can use (" +
               std::to_string(kMaxFrame) + ")";
        return false;
    }
    ev->frame = frame;
    if (cmd == "type") {
        // The text runs to the end of the line, after one separating blank.
        const size_t at = raw.find("type") + 4;
        ev->cmd = Cmd::Type;
        // Taken from the raw line before comments are cut, so the text may contain '#'. Only one
        // blank is skipped: two blanks before "hi" type " hi".
        ev->text = at < raw.size() ? raw.substr(at + 1) : std::string();
        return true;
    }
    // Other commands may carry a trailing comment.
    std::string rest;
    std::getline(in, rest);
    if (const size_t hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    std::istringstream args(rest);
    std::vector<std::string> words;
    for (std::string w; args >> w;) words.push_back(w);
    // True only if the whole word is a number within lo to hi. words[k] is not bounds-checked, so
    // arity has to be called first.
    auto number = [&](size_t k, long long lo, long long hi, long long* out) {
        try {
            size_t used = 0;
            *out = std::stoll(words[k], &used);
            return used == words[k].size() && *out >= lo && *out <= hi;
        } catch (...) {
            return false;
        }
    };
    auto arity = [&](size_t lo, size_t hi) {
        if (words.size() >= lo && words.size() <= hi) return true;
        *why = "wrong number of arguments for \"" + cmd + "\"";
        return false;
    };
    if (cmd == "key" || cmd == "down" || cmd == "up") {
        if (!arity(1, cmd == "key" ? 2 : 1)) return false;
        ev->cmd = cmd == "key" ? Cmd::Key : cmd == "down" ? Cmd::Down : Cmd::Up;
        ev->key = key_from_name(words[0]);
        if (ev->key < 0) {
            *why = "unknown key \"" + words[0] + "\"";
            return false;
        }
        // Without a second word hold stays 1, and the key comes up one frame after its press.
        if (words.size() == 2 && !number(1, 1, kMaxFrame, &ev->hold)) {
            *why = "expected a number of frames from 1 to " + std::to_string(kMaxFrame) +
                   ", found \"" + words[1] + "\"";
            return false;
        }
        return true;
    }
    if (cmd == "mouse") {
        long long x = 0, y = 0;
        if (!arity(2, 2)) return false;
        if (!number(0, -1000000, 1000000, &x) || !number(1, -1000000, 1000000, &y)) {
            *why = "expected mouse coordinates";
            return false;
        }
        ev->cmd = Cmd::Mouse;
        ev->x = static_cast<int>(x);
        ev->y = static_cast<int>(y);
        return true;
    }
    if (cmd == "button") {
        long long mask = 0;
        if (!arity(1, 1)) return false;
        if (!number(0, 0, 7, &mask)) {
            *why = "expected a button mask 0 to 7";
            return false;
        }
        ev->cmd = Cmd::Button;
        // The mask is the full set of buttons held from now on, not a change to it.
        ev->x = static_cast<int>(mask);
        return true;
    }
    if (cmd == "paint" || cmd == "erase") {
        const bool paint = cmd == "paint";
        // erase names no kind, so its four indices start at word 0 instead of word 1, and e.kind
        // keeps its default.
        if (!arity(paint ? 5 : 4, paint ? 5 : 4)) return false;
        CellEditRecord& e = ev->edit;
        e.op = paint ? CellEditOp::Paint : CellEditOp::Erase;
        if (paint) {
            static const std::pair<const char*, CellKind> kinds[] = {
                {"wall", CellKind::Wall},       {"inflow1", CellKind::Inflow1},
                {"inflow2", CellKind::Inflow2}, {"inflow3", CellKind::Inflow3},
                {"source", CellKind::Source},   {"object", CellKind::Object}};
            const auto* k = std::find_if(std::begin(kinds), std::end(kinds),
                                         [&](const auto& p) { return words[0] == p.first; });
            if (k == std::end(kinds)) {
                *why = "unknown cell kind \"" + words[0] +
                       "\" (wall, inflow1, inflow2, inflow3, source or object)";
                return false;
            }
            e.kind = k->second;
        }
        long long v[4];
        for (size_t a = 0; a < 4; ++a)
            if (!number(a + (paint ? 1 : 0), 0, 1000000, &v[a])) {
                *why = "expected cell indices from 0 to 1000000";
                return false;
            }
        // The corners are stored in the order written; they are not sorted here.
        e.i0 = static_cast<int>(v[0]);
        e.j0 = static_cast<int>(v[1]);
        e.i1 = static_cast<int>(v[2]);
        e.j1 = static_cast<int>(v[3]);
        ev->cmd = Cmd::Edit;
        return true;
    }
    if (cmd == "move-object") {
        long long di = 0, dj = 0;
        if (!arity(2, 2)) return false;
        if (!number(0, -1000000, 1000000, &di) || !number(1, -1000000, 1000000, &dj)) {
            *why = "expected a move in cells";
            return false;
        }
        ev->edit.op = CellEditOp::MoveObject;
        ev->edit.di = static_cast<int>(di);
        ev->edit.dj = static_cast<int>(dj);
        ev->cmd = Cmd::Edit;
        return true;
    }
    if (cmd == "close") {
        if (!arity(0, 0)) return false;
        ev->cmd = Cmd::Close;
        return true;
    }
    *why = cmd.empty() ? "missing command" : "unknown command \"" + cmd + "\"";
    return false;
}

// A key has two receivers, the sampled key state and the active text entry, so a scripted Enter
// can also confirm typed text.
void press(int key) {
    detail::key_event(key, true, detail::input_clock_ms());
    detail::entry_key(key);
}

void release(int key) { detail::key_event(key, false, detail::input_clock_ms()); }

void apply(const Event& ev) {
    Script& s = sc();
    detail::InputState& in = detail::input();
    switch (ev.cmd) {
    case Cmd::Key:
        press(ev.key);
        // Counted from the scheduled frame, not from delivery: a key at frame 10 held for 5 comes
        // up at 15 even if its press was delivered at 12.
        s.releases.push_back({ev.frame + ev.hold, ev.key});
        break;
    case Cmd::Down: press(ev.key); break;
    case Cmd::Up: release(ev.key); break;
    case Cmd::Type:
        // Characters go straight to the text entry; no key is marked as pressed.
        for (char ch : ev.text) detail::entry_char(ch);
        break;
    case Cmd::Mouse:
        in.mouse_x = ev.x;
        in.mouse_y = ev.y;
        break;
    case Cmd::Button:
        // Only bits that differ become events: with left held, mask 6 releases left and presses
        // right and middle.
        for (int bit : {1, 2, 4})
            if ((in.buttons & bit) != (ev.x & bit))
                detail::button_event(bit, (ev.x & bit) != 0, detail::input_clock_ms());
        break;
    case Cmd::Close: in.closed = true; break;
    case Cmd::Edit:
        s.edits.push_back(ev.edit);
        // The script's own frame, which can lie before the clock when delivery came late.
        s.edits.back().frame = ev.frame;
        break;
    }
}

}  // namespace

namespace detail {

void script_clear() { sc() = Script{}; }

void script_frame_presented() {
    ++sc().clock;
    // A present shows the program is not stuck, so the count towards the hang limit starts again.
    sc().idle_pumps = 0;
}

// Moves the clock if need be, delivers what is due, marks the sample stale and last decides
// whether the program is hanging.
void script_pump() {
    Script& s = sc();
    if (++s.idle_pumps % kPumpsPerFrame == 0) ++s.clock;
    // A screen that only pumps has been waiting long enough: nothing but the script's next
    // event or release can change what it waits for, so that moment comes now.
    if (s.idle_pumps >= kHangPumps && !kit_input_exhausted()) {
        // Something is still to come here, so next ends below LLONG_MAX. With the clock at 100, an
        // event at 500 and a release at 300, the clock jumps to 300 and the event waits its turn.
        long long next = s.next < s.events.size() ? s.events[s.next].frame : LLONG_MAX;
        for (const Release& r : s.releases) next = std::min(next, r.frame);
        if (next > s.clock) s.clock = next;
        // Gives the program a full new count to react to what is delivered below before it can be
        // called hanging.
        s.idle_pumps = 0;
    }
    // Releases first, so that a key pressed again on its release frame stays down.
    auto due = [&](const Release& r) {
        if (r.frame > s.clock) return false;
        release(r.key);
        return true;
    };
    // remove_if calls due once for each element, so each key-up is sent once. Releases queued by
    // the events below wait for the next pump, so a key delivered late is still down in between.
    s.releases.erase(std::remove_if(s.releases.begin(), s.releases.end(), due), s.releases.end());
    while (s.next < s.events.size() && s.events[s.next].frame <= s.clock) apply(s.events[s.next++]);
    // Comes after the deliveries, so that the next read samples them.
    input_pumped();
    // Also true with no script loaded: a headless loop that pumps 100000 times without presenting
    // gets its window closed.
    if (kit_input_exhausted() && s.idle_pumps >= kHangPumps && !input().closed) {
        input().closed = true;
        if (!s.hang_reported)
            std::fprintf(stderr, "kestrelbay: waiting for input that no script will give; "
                                 "closing the window\n");
        s.hang_reported = true;
    }
}

}  // namespace detail

// Events are gathered locally and installed only once the whole file has parsed, so a failed load
// leaves the current script running.
int kit_load_input_script(const char* path, std::string* err) {
    std::ifstream file(path ? path : "");
    if (!file) {
        if (err) *err = std::string("cannot open the input script ") + (path ? path : "");
        return -1;
    }
    std::vector<Event> events;
    std::string line;
    // Blank and comment lines are counted too, so the number in a message matches the file.
    for (int number = 1; std::getline(file, line); ++number) {
        // getline keeps the carriage return of a CRLF line end, which would otherwise become part
        // of typed text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        Event ev;
        std::string why;
        if (!parse_line(line, &ev, &why)) {
            if (err) *err = std::string(path) + " line " + std::to_string(number) + ": " + why;
            return -1;
        }
        events.push_back(std::move(ev));
    }
    // Lines may stand in any frame order. The sort is stable so that lines for one frame, such as
    // a mouse move and then a button, are delivered as written.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.frame < b.frame; });
    // Also resets the clock and drops pending releases and edits, so the new script's frames count
    // from this load.
    detail::script_clear();
    sc().events = std::move(events);
    return 0;
}

bool kit_take_cell_edits(std::vector<CellEditRecord>* out) {
    Script& s = sc();
    if (s.edits.empty()) return false;
    out->insert(out->end(), s.edits.begin(), s.edits.end());
    // Emptied so that each edit is handed out once.
    s.edits.clear();
    return true;
}

// Key-ups still pending count as undelivered, but edits waiting to be taken do not.
bool kit_input_exhausted() {
    const Script& s = sc();
    return s.next >= s.events.size() && s.releases.empty();
}

}  // namespace kb

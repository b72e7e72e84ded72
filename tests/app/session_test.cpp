// Long random sessions of the whole program on the headless machine, and a
// soak of a million polls.
//
// The script is driven from the headless display's pump hook, one poll at a
// time: every pass of the editor's loop reads one character, so the first
// platform entry after a character is taken from the keyboard is the poll's
// own mouse read. There the script checks the program against a model of the
// editor written here from the design (cell states and colours, control
// edges, the pointer, the rest of the screen, the saved file), then pushes at
// most one mouse event and the next character. What the poll read is taken
// from the driver at the next entry, and must be either the state before the
// event or the state after it, so the check does not depend on how the
// machine batches what it applies.
//
// POINTSMITH_SESSION_SEED=<n> replays one seed; POINTSMITH_SESSION_STEPS and
// POINTSMITH_SOAK_POLLS change the lengths.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "editor/grid.h"
#include "headless.h"
#include "heap_control.h"
#include "input.h"
#include "machine.h"
#include "input_script.h"
#include "mouse/mouse.h"
#include "mouse_driver.h"
#include "tests/support/pictures.h"
#include "tests/support/records.h"
#include "tests/support/screen.h"
#include "toolkit/draw.h"
#include "video.h"

namespace {

const std::int16_t lock_at_load = pointer_lock;

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = SESSION_SCREEN_HEIGHT;
constexpr int KEY_ESC = 27;
constexpr int CONTROL_COUNT = 264;
constexpr int FIRST_CELL = 8;
constexpr int PARK_X = 10;
constexpr int PARK_Y = 300;

long setting(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtol(text, nullptr, 10);
}

// ------------------------------------------------------------- the model

// A control's rectangle on screen; the interior is strictly inside.
struct rect {
    int left, top, right, bottom;
};

// The dialog's controls in list order: close box, the seven buttons, the
// 256 cells row by row.
std::vector<rect> dialog_controls() {
    std::vector<rect> controls = {{305, 105, 320, 120}};
    const int buttons[7][4] = {{0, 176, 87, 20},  {88, 176, 87, 20}, {0, 197, 43, 20},  {44, 197, 43, 20},
                               {88, 197, 43, 20}, {132, 197, 43, 20}, {0, 218, 175, 20}};
    for (const auto& b : buttons) controls.push_back({304 + b[0], 126 + b[1], 304 + b[0] + b[2], 126 + b[1] + b[3]});
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
            controls.push_back({304 + 11 * column, 126 + 11 * row, 314 + 11 * column, 136 + 11 * row});
    return controls;
}
const std::vector<rect> CONTROLS = dialog_controls();

enum : int { TRANSPARENT = 0, CURSOR = 1, MASK = 2 };

// Device colour of a logical colour under a scheme, for the colours used here.
int device(int logical, int scheme) {
    switch (logical) {
    case 4: return scheme == 0 ? 8 : 4;
    case 7: return scheme == 0 ? 7 : 0;
    case 8: return scheme == 0 ? 8 : 7;
    case 15: return 15;
    default: return -1;
    }
}

struct mouse_reading {
    int x = 0, y = 0, buttons = 0;
    bool operator==(const mouse_reading&) const = default;
};

struct editor_model {
    int state[16][16] = {};  // [column][row]
    int face[16][16] = {};   // logical colour each cell was last painted in
    bool pressed[CONTROL_COUNT] = {};
    bool mask_mode = false;
    bool ended = false;
    bool pressing_hand = false;  // the pointer as last chosen by a redraw
    bool saved = false;          // the last poll saved
    long saves = 0, toggles = 0, shifts = 0;

    editor_model() {
        for (auto& column : face)
            for (int& colour : column) colour = 7;
    }

    void shift(int dx, int dy) {
        int moved[16][16];
        for (int c = 0; c < 16; ++c)
            for (int r = 0; r < 16; ++r) moved[(c + dx + 16) % 16][(r + dy + 16) % 16] = state[c][r];
        for (int c = 0; c < 16; ++c)
            for (int r = 0; r < 16; ++r)
                if (moved[c][r] != state[c][r]) {
                    state[c][r] = moved[c][r];
                    face[c][r] = moved[c][r] == TRANSPARENT ? 7 : moved[c][r] == CURSOR ? 15 : 8;
                }
        ++shifts;
    }

    void poll(const mouse_reading& m) {
        const bool left = (m.buttons & 1) != 0;
        bool redrawn = false;
        int last = -1;
        saved = false;
        for (int i = 0; i < CONTROL_COUNT; ++i) {
            const rect& r = CONTROLS[static_cast<std::size_t>(i)];
            const bool inside = left && r.left < m.x && m.x < r.right && r.top < m.y && m.y < r.bottom;
            if (inside == pressed[i]) continue;
            redrawn = true;
            pressed[i] = inside;
            if (!inside) continue;
            last = i;
            if (i == 3) shift(-1, 0);
            if (i == 4) shift(1, 0);
            if (i == 5) shift(0, -1);
            if (i == 6) shift(0, 1);
            if (i == 7) {
                saved = true;
                ++saves;
            }
        }
        if (last == 0) ended = true;
        if (last == 1) mask_mode = true;
        if (last == 2) mask_mode = false;
        if (last >= FIRST_CELL) {
            const int c = (last - FIRST_CELL) % 16;
            const int r = (last - FIRST_CELL) / 16;
            const int own = mask_mode ? MASK : CURSOR;
            state[c][r] = state[c][r] == own ? TRANSPARENT : own;
            face[c][r] = state[c][r] == TRANSPARENT ? 7 : state[c][r] == CURSOR ? 15 : 4;
            ++toggles;
        }
        if (redrawn) pressing_hand = left;
    }

    // The bytes of ptr_shp.c for the picture.
    std::string export_bytes() const {
        std::string text;
        const struct {
            const char* name;
            int one;
        } arrays[] = {{"mouse_mask", TRANSPARENT}, {"mouse_cursor", CURSOR}};
        for (const auto& a : arrays) {
            text += std::string("unsigned int ") + a.name + "[]{\r\n";
            for (int r = 0; r < 16; ++r) {
                unsigned word = 0;
                std::string bits;
                for (int c = 0; c < 16; ++c) {
                    const bool one = state[c][r] == a.one;
                    word = word << 1 | (one ? 1u : 0u);
                    bits += one ? '1' : '0';
                }
                char line[64];
                std::snprintf(line, sizeof line, "\t0x%04x%s\t\t\t/* %s */\r\n", word, r < 15 ? "," : "", bits.c_str());
                text += line;
            }
            text += "};\r\n";
        }
        return text;
    }
};

// Reads a saved file back into cell states; false when it does not parse.
bool parse_export(const std::string& text, int states[16][16]) {
    std::istringstream in(text);
    std::string line;
    unsigned words[2][16] = {};
    for (int a = 0; a < 2; ++a) {
        if (!std::getline(in, line) || line.find("[]{") == std::string::npos) return false;
        for (int r = 0; r < 16; ++r) {
            if (!std::getline(in, line)) return false;
            unsigned word = 0;
            char bits[17] = {};
            if (std::sscanf(line.c_str(), "\t0x%4x%*[,]\t\t\t/* %16[01] */", &word, bits) != 2 &&
                std::sscanf(line.c_str(), "\t0x%4x\t\t\t/* %16[01] */", &word, bits) != 2)
                return false;
            for (int c = 0; c < 16; ++c)
                if ((bits[c] == '1') != (((word >> (15 - c)) & 1) != 0)) return false;
            words[a][r] = word;
        }
        if (!std::getline(in, line) || line != "};\r") return false;
    }
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 16; ++r) {
            const bool mask = (words[0][r] >> (15 - c)) & 1;
            const bool cursor = (words[1][r] >> (15 - c)) & 1;
            if (mask && cursor) return false;
            states[c][r] = mask ? TRANSPARENT : cursor ? CURSOR : MASK;
        }
    return true;
}

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// -------------------------------------------------------------- the script

enum class event_kind { move, buttons };
struct mouse_event {
    event_kind kind;
    int x, y, buttons;
};

struct session_state {
    std::mt19937_64 random{1};
    int scheme = 0;
    bool check = true;          // compare after every poll (the soak only counts)
    long steps_left = 0;
    std::vector<mouse_event> script;  // events that come before random ones
    bool ending = false;        // the final save is under way
    bool driving = false;
    bool esc_pushed = false;
    bool after_poll_point = false;
    int keys_seen = 0;
    bool in_flight = false;
    bool file_to_check = false;
    int keys_queued = 0;  // characters pushed and not yet read
    std::size_t log_seen = 0;    // driver calls logged at the last pump
    bool after_key_test = false; // the last pump was a key test's
    std::string saved_export;  // the model's file and picture at the last save
    int saved_states[16][16] = {};
    mouse_reading current{};   // what the driver holds, as far as the script knows
    mouse_reading expected{};  // what it holds once the event in flight is applied
    editor_model model;
    std::vector<int> snapshot;  // the screen's unchanging pixels, taken at the second poll
    std::array<std::uint32_t, 16> palette{};  // the driver's, as graphics opened
    long polls = 0;
    long polls_in_segment = 0;
    std::string failure;
    // The soak's measurements.
    long heap_at_start = -1;
    int allocations_at_start = -1;
    long resident_at_start_kib = -1;
    long logged_calls = 0;
};
session_state session;

long resident_kib() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages >> pages;
    return pages * ::sysconf(_SC_PAGESIZE) / 1024;
}

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

void fail(const std::string& what) {
    if (!session.failure.empty()) return;
    session.failure = "poll " + std::to_string(session.polls_in_segment) + ": " + what;
}

int random_in(int low, int high) {
    return low + static_cast<int>(session.random() % static_cast<std::uint64_t>(high - low + 1));
}

mouse_event random_event() {
    int x = 0, y = 0;
    const int where = random_in(0, 99);
    if (where < 60) {
        x = random_in(296, 497);
        y = random_in(96, 382);
    } else if (where < 85) {
        x = random_in(0, SCREEN_WIDTH - 1);
        y = random_in(0, SCREEN_HEIGHT - 1);
    } else if (where < 95) {
        x = random_in(-20, SCREEN_WIDTH + 20);
        y = random_in(-20, SCREEN_HEIGHT + 20);
    } else {
        x = random_in(-100000, 100000);
        y = random_in(-100000, 100000);
    }
    if (random_in(0, 99) < 55) return {event_kind::move, x, y, 0};
    return {event_kind::buttons, x, y, random_in(0, 7)};
}

// Characters are pushed only once the last ones are read: each pass reads
// one, so a flood drains before the next; the mouse events go on meanwhile.
void push_key(int key) {
    input_push_key(key);
    ++session.keys_queued;
}

void push_random_keys() {
    if (session.keys_queued > 0) return;
    const int count = random_in(0, 99) < 5 ? random_in(2, 30) : 1;
    for (int i = 0; i < count; ++i) {
        if (random_in(0, 9) == 0) {
            static constexpr int EXTENDED[] = {72, 80, 75, 77, 71, 79, 73, 81, 82, 83, 59, 60, 61, 62, 63,
                                               64, 65, 66, 67, 68, 133, 134};
            push_key(0);
            push_key(EXTENDED[random_in(0, static_cast<int>(std::size(EXTENDED)) - 1)]);
            continue;
        }
        int key = random_in(0, 254);
        if (key >= KEY_ESC) ++key;  // every byte but Esc
        push_key(key);
    }
}

// ------------------------------------------------------------ the checks

// Which part of which control a pixel is: edge A (top row, left column),
// edge B (right column, bottom row), interior; or background, or a pixel
// that never changes once drawn.
constexpr int BACKGROUND = -1;
constexpr int UNCHANGING = -2;
std::vector<int> pixel_roles() {
    std::vector<int> roles(static_cast<std::size_t>(SCREEN_WIDTH * SCREEN_HEIGHT), BACKGROUND);
    auto at = [&](int x, int y) -> int& { return roles[static_cast<std::size_t>(y * SCREEN_WIDTH + x)]; };
    for (int y = 0; y <= 25; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) at(x, y) = UNCHANGING;
    for (int y = 100; y <= 378; ++y)
        for (int x = 300; x <= 493; ++x) at(x, y) = UNCHANGING;
    for (int i = 0; i < CONTROL_COUNT; ++i) {
        const rect& r = CONTROLS[static_cast<std::size_t>(i)];
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) {
                int part = 2;
                if (y == r.top || x == r.left) part = 0;
                else if (y == r.bottom || x == r.right) part = 1;
                at(x, y) = part == 2 && i < FIRST_CELL ? UNCHANGING : i * 4 + part;
            }
    }
    return roles;
}
const std::vector<int> ROLES = pixel_roles();

struct pointer_box {
    int left, top;
    bool covers(int x, int y) const { return x >= left && x < left + 16 && y >= top && y < top + 16; }
};

pointer_box current_pointer_box() {
    return {mouse_driver_x() - mouse_driver_hot_x(), mouse_driver_y() - mouse_driver_hot_y()};
}

// The device colour that a pixel of a role should show; -1 for unchanging.
int expected_colour(int role) {
    const editor_model& m = session.model;
    if (role == BACKGROUND) return 0;
    if (role == UNCHANGING) return -1;
    const int control = role / 4;
    const int part = role % 4;
    if (part == 2) {
        const int cell = control - FIRST_CELL;
        return device(m.face[cell % 16][cell / 16], session.scheme);
    }
    const bool light = (part == 0) != m.pressed[control];
    return device(light ? 15 : 8, session.scheme);
}

// What the screen shows under the pointer; -1 where that is not known.
int colour_under(int x, int y) {
    const int role = ROLES[static_cast<std::size_t>(y * SCREEN_WIDTH + x)];
    const int want = expected_colour(role);
    if (want >= 0 || session.snapshot.empty()) return want;
    return session.snapshot[static_cast<std::size_t>(y * SCREEN_WIDTH + x)];
}

// Checks one pixel: outside the pointer what lies there, inside it the hand
// the model expects drawn over that ('.' the screen, '#' 0, 'O' 15).
void check_pixel(int x, int y, const pointer_box& box, bool with_pointer = false) {
    if (box.covers(x, y) && !with_pointer) return;
    const int role = ROLES[static_cast<std::size_t>(y * SCREEN_WIDTH + x)];
    int want = colour_under(x, y);
    if (box.covers(x, y)) {
        const test_support::pointer_picture& hand =
            mouse_driver_hot_x() == 2 ? test_support::PRESS_PICTURE : test_support::HAND_PICTURE;
        const char bit = hand[static_cast<std::size_t>(y - box.top)][x - box.left];
        if (bit == '#') want = 0;
        if (bit == 'O') want = 15;
    }
    if (want < 0) return;
    const int got = video_pixel(x, y);
    if (got != want) {
        std::string what = role >= 0 ? "control " + std::to_string(role / 4) + " part " + std::to_string(role % 4)
                                     : role == BACKGROUND ? "background" : "an unchanging pixel";
        fail("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") of " + what + " is " +
             std::to_string(got) + ", expected " + std::to_string(want));
    }
}

void check_program() {
    const editor_model& m = session.model;
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 16; ++r) {
            const int held = display_grid[c][r];
            if (held != TRANSPARENT && held != CURSOR && held != MASK)
                fail("cell (" + std::to_string(c) + ", " + std::to_string(r) + ") holds " + std::to_string(held));
            else if (held != m.state[c][r])
                fail("cell (" + std::to_string(c) + ", " + std::to_string(r) + ") holds state " +
                     std::to_string(held) + ", the model " + std::to_string(m.state[c][r]));
        }
    if (mouse_driver_visibility() != 0) fail("the pointer is not shown between passes");
    // An event queued behind a button change can be applied after the poll's
    // own read, by a redraw's; the next poll reads it. A redraw that read it
    // may have chosen the other hand.
    const mouse_reading at{mouse_driver_x(), mouse_driver_y(), mouse_driver_buttons()};
    const bool applied_late = session.in_flight && at == session.expected;
    if (!(at == session.current) && !applied_late)
        fail("the driver holds (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ") buttons " +
             std::to_string(at.buttons) + ", the script (" + std::to_string(session.current.x) + ", " +
             std::to_string(session.current.y) + ") buttons " + std::to_string(session.current.buttons));
    const int hot_x = m.pressing_hand ? 2 : 4;
    const bool either_hand = applied_late && (mouse_driver_hot_x() == 2 || mouse_driver_hot_x() == 4);
    if ((mouse_driver_hot_x() != hot_x && !either_hand) || mouse_driver_hot_y() != 1)
        fail(std::string("the pointer is not the ") + (m.pressing_hand ? "pressing hand" : "hand"));

    const pointer_box box = current_pointer_box();
    const bool everything = session.polls_in_segment % 128 == 1;
    if (everything) {
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) check_pixel(x, y, box, true);
        const video_memory& v = video();
        if (!session.snapshot.empty() && v.palette != session.palette)
            fail("the palette behind video memory changed");
        for (std::size_t i = static_cast<std::size_t>(SCREEN_WIDTH * SCREEN_HEIGHT); i < v.pixels.size(); ++i)
            if (v.pixels[i] != 0) {
                fail("video memory beyond the screen was written at offset " + std::to_string(i));
                break;
            }
    } else {
        for (int i = 0; i < CONTROL_COUNT; ++i) {
            const rect& r = CONTROLS[static_cast<std::size_t>(i)];
            check_pixel(r.left, r.top, box);
            check_pixel(r.right, r.top, box);
            check_pixel(r.left, r.bottom, box);
            check_pixel(r.right, r.bottom, box);
            check_pixel(r.right, (r.top + r.bottom) / 2, box);
            if (i >= FIRST_CELL) {
                check_pixel(r.left + 1, r.top + 1, box);
                check_pixel(r.left + 5, r.top + 5, box);
                check_pixel(r.right - 1, r.bottom - 1, box);
            }
        }
    }
}

void take_snapshot() {
    const pointer_box box = current_pointer_box();
    session.snapshot.assign(static_cast<std::size_t>(SCREEN_WIDTH * SCREEN_HEIGHT), -1);
    session.palette = video().palette;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (!box.covers(x, y) && ROLES[static_cast<std::size_t>(y * SCREEN_WIDTH + x)] == UNCHANGING)
                session.snapshot[static_cast<std::size_t>(y * SCREEN_WIDTH + x)] = video_pixel(x, y);
}

// The file must hold the picture as it was at the last save, byte for byte,
// and parse back to it.
void check_saved_file() {
    const std::string file = read_file("ptr_shp.c");
    const std::string& want = session.saved_export;
    if (want.size() != 1184) fail("the model's export is " + std::to_string(want.size()) + " bytes");
    if (file != want) {
        fail("ptr_shp.c (" + std::to_string(file.size()) + " bytes) differs from the model's export");
        return;
    }
    int states[16][16];
    if (!parse_export(file, states)) {
        fail("ptr_shp.c does not parse back");
        return;
    }
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 16; ++r)
            if (states[c][r] != session.saved_states[c][r]) fail("ptr_shp.c parses back to another picture");
}

// ------------------------------------------------------------- the hook

void after_the_poll() {
    session_state& s = session;
    const mouse_reading read{mouse_driver_x(), mouse_driver_y(), mouse_driver_buttons()};
    if (s.in_flight && read == s.expected) {
        s.current = s.expected;
        s.in_flight = false;
    }
    if (!(read == s.current) && s.check)
        fail("the poll read (" + std::to_string(read.x) + ", " + std::to_string(read.y) + ") buttons " +
             std::to_string(read.buttons) + ", neither before nor after the event");
    s.model.poll(read);
    ++s.polls;
    ++s.polls_in_segment;
    // The save runs inside the poll, after its redraws: the file is looked
    // at once the pass is over.
    if (s.model.saved && s.check) {
        s.file_to_check = true;
        s.saved_export = s.model.export_bytes();
        std::memcpy(s.saved_states, s.model.state, sizeof s.saved_states);
    }
    if (s.model.ended) {
        s.driving = false;
        input_push_key('x');  // read only if the program goes on after its close box
    }
}

void at_the_poll() {
    session_state& s = session;
    if (s.check) {
        if (s.file_to_check) check_saved_file();
        s.file_to_check = false;
        check_program();
        if (s.polls_in_segment == 1) take_snapshot();
    } else if (s.heap_at_start < 0 && s.polls_in_segment == 2) {
        s.heap_at_start = static_cast<long>(mallinfo2().uordblks);
        s.allocations_at_start = heap_allocation_count();
        if (s.resident_at_start_kib < 0) s.resident_at_start_kib = resident_kib();
    }
    // The driver's call log grows with every call; only tests read it, and
    // the soak counts what it would have cost.
    s.logged_calls += static_cast<long>(mouse_driver_log().size());
    mouse_driver_log_clear();
    s.log_seen = 0;
    if (!s.failure.empty()) {
        input_push_key(KEY_ESC);
        s.driving = false;
        s.esc_pushed = true;
        return;
    }
    if (s.steps_left > 0) --s.steps_left;
    if (s.steps_left == 0 && !s.ending) {
        s.ending = true;
        const rect save = CONTROLS[7];
        const int x = (save.left + save.right) / 2;
        const int y = (save.top + save.bottom) / 2;
        s.script.push_back({event_kind::buttons, PARK_X, PARK_Y, 0});
        s.script.push_back({event_kind::buttons, x, y, 1});
        s.script.push_back({event_kind::buttons, x, y, 0});
    }
    // A mouse event goes in only once the queue has handed over everything
    // before it: an event that changes nothing reads as applied while it
    // still waits, and two events in flight would leave the model unsure
    // which of them a poll saw.
    if (!s.in_flight && !input_pending()) {
        mouse_event e{};
        bool have = true;
        if (!s.script.empty()) {
            e = s.script.front();
            s.script.erase(s.script.begin());
        } else if (!s.ending) {
            e = random_event();
        } else {
            have = false;
        }
        if (have) {
            if (e.kind == event_kind::move) {
                input_push_move(e.x, e.y);
                s.expected = {clamp(e.x, 0, SCREEN_WIDTH - 1), clamp(e.y, 0, SCREEN_HEIGHT - 1), s.current.buttons};
            } else {
                input_push_buttons(e.buttons, e.x, e.y);
                s.expected = {clamp(e.x, 0, SCREEN_WIDTH - 1), clamp(e.y, 0, SCREEN_HEIGHT - 1), e.buttons & 7};
            }
            s.in_flight = true;
        } else if (s.script.empty()) {
            input_push_key(KEY_ESC);
            s.driving = false;
            s.esc_pushed = true;
            s.after_poll_point = true;
            return;
        }
    }
    push_random_keys();
    s.after_poll_point = true;
}

void pump_hook() {
    session_state& s = session;
    const int keys = keyboard_count();
    if (s.after_poll_point) {
        s.after_poll_point = false;
        after_the_poll();
    }
    // A character was read: the keyboard emptied since the last pump.
    if (s.keys_seen > 0 && keys == 0 && s.keys_queued > 0) --s.keys_queued;
    s.keys_seen = keys;
    // The poll is the first read after the key test: its own pump finds the
    // read just logged.
    const std::vector<mouse_driver_call>& log = mouse_driver_log();
    const bool new_call = log.size() > s.log_seen;
    s.log_seen = log.size();
    const bool poll_point = new_call && log.back().service == 3 && s.after_key_test;
    if (headless_pump_is_key_test())
        s.after_key_test = true;
    else if (new_call)
        s.after_key_test = false;
    if (!poll_point) return;
    if (s.driving) {
        at_the_poll();
    } else if (!s.esc_pushed) {
        fail("the program polled again after its close box was pressed");
        input_push_key(KEY_ESC);
        s.esc_pushed = true;
    }
}

// --------------------------------------------------------------- running

// Back to the state of a freshly loaded program.
void fresh_program() {
    machine_reset();
    test_support::free_toolkit_records();
    colour_scheme = 0;
    pointer_lock = lock_at_load;
    for (auto& column : display_grid)
        for (auto& cell : column) cell = CELL_TRANSPARENT;
    for (auto& column : work_grid)
        for (auto& cell : column) cell = CELL_TRANSPARENT;
    ::unlink("ptr_shp.c");
}

int run_program(int scheme) {
    char name[] = "POINTSMITH.EXE";
    char option[] = "/M";
    char* argv[] = {name, option, nullptr};
    return program_entry(scheme == 1 ? 2 : 1, argv);
}

// One run of the program from start-up to its end; returns the steps used.
long run_segment(long steps, bool check) {
    fresh_program();
    session_state& s = session;
    s.steps_left = steps;
    s.check = check;
    s.script = {{event_kind::move, PARK_X, PARK_Y, 0}};
    s.ending = false;
    s.driving = true;
    s.esc_pushed = false;
    s.after_poll_point = false;
    s.keys_seen = 0;
    s.in_flight = false;
    s.file_to_check = false;
    s.keys_queued = 0;
    s.log_seen = 0;
    s.after_key_test = false;
    s.current = {SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2, 0};
    s.model = editor_model{};
    s.snapshot.clear();
    s.polls_in_segment = 0;
    push_key('a');
    headless_set_pump_hook(pump_hook);
    const int status = run_program(s.scheme);
    headless_set_pump_hook(nullptr);
    if (status != 0) fail("the program ended with status " + std::to_string(status));
    if (!s.model.ended && !s.esc_pushed) fail("the program ended before the script did");
    if (headless_is_open() || headless_visibility_at_close() >= 0)
        fail("after the end graphics are open or the pointer was shown when they closed");
    if (check && s.model.saves > 0) check_saved_file();
    if (check && s.model.saves == 0 && ::access("ptr_shp.c", F_OK) == 0) fail("a file was saved without a save");
    return steps - s.steps_left;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/pointsmith-session-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        directory = name;
        ASSERT_EQ(::getcwd(previous, sizeof previous), previous);
        ASSERT_EQ(::chdir(directory.c_str()), 0);
        headless_set_idle_limit(200000);
    }
    void TearDown() override {
        headless_set_pump_hook(nullptr);
        headless_set_idle_limit(0);
        ::unlink("ptr_shp.c");
        static_cast<void>(::chdir(previous));
        ::rmdir(directory.c_str());
        test_support::free_toolkit_records();
        machine_reset();
    }
    std::string directory;
    char previous[4096] = {};
};

TEST_F(SessionTest, RandomSessionsMatchTheModelAfterEveryPoll) {
    const long replay = setting("POINTSMITH_SESSION_SEED", -1);
    const long steps = setting("POINTSMITH_SESSION_STEPS", 20000);
    std::vector<long> seeds = {1, 2, 3, 4};
    if (replay >= 0) seeds = {replay};
    for (const long seed : seeds) {
        session = session_state{};
        session.random.seed(static_cast<std::uint64_t>(seed));
        session.scheme = static_cast<int>(seed % 2);
        long left = steps;
        long segments = 0, saves = 0, toggles = 0, shifts = 0;
        while (left > 0 && session.failure.empty()) {
            left -= run_segment(left, true);
            ++segments;
            saves += session.model.saves;
            toggles += session.model.toggles;
            shifts += session.model.shifts;
        }
        EXPECT_EQ(session.failure, "") << "seed " << seed << " (scheme " << session.scheme << ", segment "
                                       << segments << "); replay with POINTSMITH_SESSION_SEED=" << seed;
        std::printf("seed %ld: %ld steps, %ld polls in %ld runs of the program, %ld toggles, %ld shifts, %ld saves\n",
                    seed, steps, session.polls, segments, toggles, shifts, saves);
    }
}

// A million polls with changing input: after start-up neither the program's
// heap nor the process's grows.
TEST_F(SessionTest, SoakOfAMillionPollsKeepsMemoryFlat) {
    const long polls = setting("POINTSMITH_SOAK_POLLS", 1000000);
    session = session_state{};
    session.random.seed(static_cast<std::uint64_t>(setting("POINTSMITH_SESSION_SEED", 7)));
    long runs = 0;
    long long heap_growth = 0;
    while (session.polls < polls && runs < 1000) {
        session.heap_at_start = -1;
        run_segment(polls - session.polls, false);
        ++runs;
        if (session.heap_at_start >= 0) {
            const long long growth = static_cast<long long>(mallinfo2().uordblks) - session.heap_at_start;
            EXPECT_EQ(heap_allocation_count(), session.allocations_at_start)
                << "run " << runs << ": the program allocated after start-up";
            if (growth > heap_growth) heap_growth = growth;
        }
    }
    EXPECT_GE(session.polls, polls);
#if defined(__SANITIZE_ADDRESS__)
    std::printf("soak: %ld polls in %ld runs; heap growth not measured under the address sanitizer\n", session.polls,
                runs);
#else
    // The machine's own bookkeeping may round up once (a queue block); a leak
    // of a byte a poll would be a megabyte.
    EXPECT_LT(heap_growth, 16 * 1024) << "bytes in use grew during a run";
    std::printf("soak: %ld polls in %ld runs, %d program allocations each, most heap growth after start-up %lld "
                "bytes, resident %ld KiB after the first start-up and %ld KiB at the end; the driver's call log, "
                "cleared at every poll, took %ld calls (%zu bytes each)\n",
                session.polls, runs, session.allocations_at_start, heap_growth, session.resident_at_start_kib,
                resident_kib(), session.logged_calls, sizeof(mouse_driver_call));
#endif
}

}  // namespace

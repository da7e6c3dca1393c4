// What the program's uinput keyboard sent, as recorded by quillon_test_evdev_keys, and the
// keys each keyboard layout must press for the characters of the line the tests send.
#pragma once

#include <string>
#include <vector>

namespace vmtest {

// What the device sends, then LF.
extern const char kLine[];

struct KeyEvent {
    int code = 0;   // a Linux KEY_* code
    int value = 0;  // 1 down, 0 up, 2 repeat
};

// The whole of a file the guest wrote; empty when there is none.
std::string ReadFile(const std::string& path);

// The events of a recording; `reported` false when a key event has no SYN_REPORT after it.
// On a line not understood, `error` says which.
std::vector<KeyEvent> ReadEvents(const std::string& path, bool* reported, std::string* error);

enum Modifiers : unsigned { kNone = 0, kShift = 1, kAltGr = 2, kOther = 4 };

// A key pressed with modifiers held around it.
struct Chord {
    int key = 0;
    unsigned modifiers = kNone;
};

std::string KeyName(int code);
std::string Describe(const Chord& chord);

// The chords of a recording. Each ordinary key must come up before the next goes down, and
// the modifiers may not change while it is down; in between, they may go down and up in any
// order. Every key has come up at the end. The first fault is written into `fault`.
std::vector<Chord> Chords(const std::vector<KeyEvent>& events, std::string* fault);

// The events without the Return keys before the first other key: the line the device sent
// before the one under test, empty, typed as Return, caught whole, in part or not at all.
std::vector<KeyEvent> WithoutFirstReturn(std::vector<KeyEvent> events);

struct Character {
    char c;
    std::vector<Chord> ways;  // every way the layout types it
};

struct Layout {
    const char* name;
    std::vector<Character> keys;  // kLine, then its LF
};

const std::vector<Layout>& Layouts();
// The layout called `name`; one with no keys if there is none.
const Layout& LayoutNamed(const std::string& name);

bool Matches(const Chord& typed, const Character& expected);

// The text the events type on an XKB keyboard with `layout` (evdev rules, pc105), as an
// xkbcommon client reads it, dead keys composed with the C.UTF-8 compose table; Return is
// "\r". On a layout or table that cannot be had, `error` says so.
std::string XkbText(const std::vector<KeyEvent>& events, const std::string& layout, std::string* error);

// What a Wayland client got, from the log of wev: the text of the keys pressed (their
// utf8), up to the Return that ends the line; Returns before any text are left out.
struct ClientKeys {
    std::string text;
    bool lineEnded = false;
    std::string after;  // the text of keys pressed after that Return
};
ClientKeys ReadWevKeys(const std::string& log);

}  // namespace vmtest

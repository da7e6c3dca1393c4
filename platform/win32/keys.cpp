// Quillon Windows backend: key output through SendInput, in the keyboard layout in use.
#include <vector>

// The backend's header first: it has the platform API call the system by its own names.
#include "platform/win32/backend.h"
#include "platform/common/key_sink.h"
#include "platform/common/never_sent_keys.h"
#include "platform/win32/test_hooks.h"

namespace qw {
void (*g_testInputHook)(const INPUT&) = nullptr;
SHORT (*g_testLayoutHook)(wchar_t) = nullptr;
}  // namespace qw

namespace {

// The sink a test installed: it receives the program's calls themselves, which then go no
// further.
std::mutex g_sinkLock;
std::shared_ptr<qp::KeySink> g_sink;

std::shared_ptr<qp::KeySink> InstalledSink() {
    std::lock_guard<std::mutex> g(g_sinkLock);
    return g_sink;
}

// The character the key gives on a US keyboard (the key table's keyboard), or 0 for a key
// that gives none (Return, Tab, the arrows ...).
wchar_t UsCharacter(BYTE vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<wchar_t>(shift ? vk : vk + 0x20);
    if (vk >= '0' && vk <= '9') return shift ? L")!@#$%^&*("[vk - '0'] : static_cast<wchar_t>(vk);
    struct Punctuation {
        BYTE vk;
        wchar_t plain, shifted;
    };
    static const Punctuation kPunctuation[] = {
        {VK_SPACE, L' ', L' '},      {VK_OEM_1, L';', L':'},      {VK_OEM_PLUS, L'=', L'+'},
        {VK_OEM_COMMA, L',', L'<'},  {VK_OEM_MINUS, L'-', L'_'},  {VK_OEM_PERIOD, L'.', L'>'},
        {VK_OEM_2, L'/', L'?'},      {VK_OEM_3, L'`', L'~'},      {VK_OEM_4, L'[', L'{'},
        {VK_OEM_5, L'\\', L'|'},     {VK_OEM_6, L']', L'}'},      {VK_OEM_7, L'\'', L'"'},
        // The extra key of 102-key keyboards repeats backslash and bar on the US layout.
        {VK_OEM_102, L'\\', L'|'},
    };
    for (const Punctuation& p : kPunctuation)
        if (p.vk == vk) return shift ? p.shifted : p.plain;
    return 0;
}

INPUT Key(WORD vk, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (vk == VK_RMENU ? KEYEVENTF_EXTENDEDKEY : 0);
    return in;
}

// The modifier keys of a chord (VkKeyScanExW's high byte: 1 Shift, 2 Ctrl, 4 Alt). Ctrl with
// Alt is AltGr, which goes out as Windows makes it: left Ctrl, then right Alt.
std::vector<WORD> ModifierKeys(BYTE mods) {
    std::vector<WORD> keys;
    if (mods & 1) keys.push_back(VK_SHIFT);
    if ((mods & 6) == 6) {
        keys.push_back(VK_LCONTROL);
        keys.push_back(VK_RMENU);
    } else {
        if (mods & 2) keys.push_back(VK_CONTROL);
        if (mods & 4) keys.push_back(VK_MENU);
    }
    return keys;
}

// Whether the key, with those modifier keys held, gives the character in the layout: the
// layout's tables can name a chord the receiver turns into nothing (under Wine, every AltGr
// chord typed through SendInput). 4: the keyboard's dead-key state is left alone.
bool KeyGives(WORD vk, const std::vector<WORD>& modifiers, wchar_t c, HKL layout) {
    BYTE state[256] = {};
    for (WORD m : modifiers) {
        state[m] = 0x80;
        if (m == VK_SHIFT) state[VK_LSHIFT] = 0x80;
        if (m == VK_LCONTROL) state[VK_CONTROL] = 0x80;
        if (m == VK_RMENU) state[VK_MENU] = 0x80;
    }
    WCHAR text[4] = {};
    UINT scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout);
    return ToUnicodeEx(vk, scan, state, text, 4, 4, layout) == 1 && text[0] == c;
}

INPUT Character(wchar_t c, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wScan = c;
    in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    return in;
}

void Send(const std::vector<INPUT>& events) {
    for (const INPUT& in : events) {
        if (qw::g_testInputHook != nullptr)
            qw::g_testInputHook(in);
        else
            SendInput(1, const_cast<INPUT*>(&in), sizeof in);
    }
}

// The layout of the window that gets the keys.
HKL TargetLayout() {
    HWND target = GetForegroundWindow();
    return GetKeyboardLayout(target != nullptr ? GetWindowThreadProcessId(target, nullptr) : 0);
}

// One key at a time; the Shift the program presses is held back here, since the layout in
// use decides which modifiers a character needs.
std::mutex g_keyLock;
bool g_shift = false;
BYTE g_downKey = 0;
std::vector<INPUT> g_upEvents;  // what the key's release sends

}  // namespace

// Differs from keybd_event: the keys are those of the US keyboard the key table is written
// for, typed as the characters they stand for there: each character goes out as the key
// and modifiers (Shift, AltGr as left Ctrl and right Alt) that give it in the layout of the
// window that has the focus, or, where that layout has no key for it, only a dead key, or a
// chord that does not give it back (ToUnicodeEx says), as the character itself. Keys that
// are no character go as they are, with the program's Shift. Never sent: the keys on the list both
// backends share (platform/common/never_sent_keys.h: no key, system keys, lone modifiers,
// lock keys), and CE's flags (KEYEVENTF_SILENT is 4, KEYEVENTF_UNICODE here). VK_SHIFT is
// the program's Shift: held as state, it goes out only with a key. A sink a test installed
// (InstallKeySink) takes the calls as they are instead.
void QuillonKeybdEvent(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo) {
    if (std::shared_ptr<qp::KeySink> sink = InstalledSink()) {
        sink->Send(qp::KeyEvent{bVk, bScan, dwFlags, dwExtraInfo});
        return;
    }
    if (qp::IsNeverSentKey(bVk)) return;
    bool up = (dwFlags & KEYEVENTF_KEYUP) != 0;
    std::lock_guard<std::mutex> g(g_keyLock);
    if (bVk == VK_SHIFT) {
        g_shift = !up;
        return;
    }
    if (up) {
        if (bVk == g_downKey) {
            Send(g_upEvents);
            g_upEvents.clear();
            g_downKey = 0;
        } else {
            Send({Key(bVk, true)});
        }
        return;
    }
    if (g_downKey != 0) Send(g_upEvents);  // a key pressed before the last one was released
    std::vector<INPUT> down;
    g_upEvents.clear();
    g_downKey = bVk;
    wchar_t c = UsCharacter(bVk, g_shift);
    HKL layout = TargetLayout();
    SHORT chord = c == 0 ? 0 : qw::g_testLayoutHook != nullptr ? qw::g_testLayoutHook(c) : VkKeyScanExW(c, layout);
    // A dead key (German '^') would wait for the next character instead of typing this one.
    bool dead = c != 0 && chord != -1 && (MapVirtualKeyExW(LOBYTE(chord), MAPVK_VK_TO_CHAR, layout) & 0x80000000u);
    WORD vk = c != 0 ? LOBYTE(chord) : bVk;
    std::vector<WORD> modifiers = ModifierKeys(c != 0 ? HIBYTE(chord) : (g_shift ? 1 : 0));
    // A layout a test stands in for is taken at its word.
    bool gives = c != 0 && chord != -1 && LOBYTE(chord) != 0xFF && !dead &&
                 (qw::g_testLayoutHook != nullptr || KeyGives(vk, modifiers, c, layout));
    if (c != 0 && !gives) {
        down.push_back(Character(c, false));
        g_upEvents.push_back(Character(c, true));
        Send(down);
        return;
    }
    for (WORD m : modifiers) down.push_back(Key(m, false));
    down.push_back(Key(vk, false));
    g_upEvents.push_back(Key(vk, true));
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) g_upEvents.push_back(Key(*m, true));
    Send(down);
}

std::shared_ptr<qp::KeySink> qp::InstallKeySink(std::shared_ptr<KeySink> sink) {
    std::lock_guard<std::mutex> g(g_sinkLock);
    std::shared_ptr<KeySink> previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

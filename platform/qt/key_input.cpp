// Quillon Qt backend: Qt's key input as the key messages of Windows.
#include <QKeyEvent>
#include <deque>
#include <mutex>
#include <string>

#include "platform/wince/backends.h"
#include "platform/wince/kernel.h"
#include "platform/qt/key_input.h"
#include "platform/qt/message_queue.h"
#include "platform/wince/keys.h"

namespace qp {
namespace {

// What Qt said of a key-down we posted; looked up by the message's own fields, since a MSG
// has no room for it. Key messages get times that differ by at least 1 ms, so no two
// records match the same message. Only the last few are kept: a program that never
// translates its messages cannot make this grow.
struct KeyRecord {
    MSG msg;
    std::u16string text;
    KeyModifiers mods;
};
const size_t kKeptRecords = 64;
std::mutex g_recordsLock;
std::deque<KeyRecord> g_records;
DWORD g_lastKeyTime = 0;

bool SameMessage(const MSG& a, const MSG& b) {
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam &&
           a.lParam == b.lParam && a.time == b.time;
}

bool FindRecord(const MSG& msg, bool take, KeyRecord* out) {
    std::lock_guard<std::mutex> g(g_recordsLock);
    for (auto it = g_records.begin(); it != g_records.end(); ++it)
        if (SameMessage(it->msg, msg)) {
            if (out) *out = *it;
            if (take) g_records.erase(it);
            return true;
        }
    return false;
}

struct KeyMap {
    int qt;
    BYTE vk;
};

const KeyMap kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR}, {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU}, {Qt::Key_Pause, VK_PAUSE}, {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE}, {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END}, {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP}, {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN}, {Qt::Key_Select, VK_SELECT}, {Qt::Key_Printer, VK_PRINT},
    {Qt::Key_Execute, VK_EXECUTE}, {Qt::Key_Print, VK_SNAPSHOT}, {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Help, VK_HELP}, {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Super_L, VK_LWIN}, {Qt::Key_Super_R, VK_RWIN}, {Qt::Key_Menu, VK_APPS},
    {Qt::Key_Sleep, VK_SLEEP}, {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL},
    // Punctuation at its US position, shifted or not.
    {Qt::Key_Semicolon, VK_OEM_1}, {Qt::Key_Colon, VK_OEM_1}, {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS}, {Qt::Key_Comma, VK_OEM_COMMA}, {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Question, VK_OEM_2}, {Qt::Key_QuoteLeft, VK_OEM_3}, {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_BraceLeft, VK_OEM_4}, {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_Bar, VK_OEM_5}, {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7}, {Qt::Key_QuoteDbl, VK_OEM_7},
    // Shifted digits.
    {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'}, {Qt::Key_ParenLeft, '9'}, {Qt::Key_ParenRight, '0'},
};

BYTE KeypadKey(int qtKey) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<BYTE>(VK_NUMPAD0 + (qtKey - Qt::Key_0));
    switch (qtKey) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period:
        case Qt::Key_Comma: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        case Qt::Key_Enter: return VK_RETURN;
        default: return 0;
    }
}

// The key message's lParam: repeat count 1, the scan code, the Alt context bit, the
// previous key state (an auto-repeat was down) and, for a release, the transition bit.
LPARAM KeyLParam(const QKeyEvent& e, bool down, bool alt) {
    DWORD lp = 1;
    lp |= (static_cast<DWORD>(e.nativeScanCode()) & 0xFF) << 16;
    if (alt) lp |= 1u << 29;
    if (!down || e.isAutoRepeat()) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    return static_cast<LPARAM>(lp);
}

}  // namespace

BYTE VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) {
        if (BYTE vk = KeypadKey(qtKey)) return vk;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<BYTE>('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<BYTE>('0' + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<BYTE>(VK_F1 + (qtKey - Qt::Key_F1));
    for (const KeyMap& k : kKeys)
        if (k.qt == qtKey) return k.vk;
    return 0;
}

void PostKeyMessage(HWND hwnd, const QKeyEvent& e, bool down) {
    Qt::KeyboardModifiers m = e.modifiers();
    KeyModifiers mods;
    mods.shift = (m & Qt::ShiftModifier) != 0;
    mods.control = (m & Qt::ControlModifier) != 0;
    mods.alt = (m & Qt::AltModifier) != 0;
    // Qt reports the modifier a modifier key itself changes only after the press.
    if (e.key() == Qt::Key_Alt) mods.alt = down;
    BYTE vk = VirtualKeyOf(e.key(), m);
    if (vk == 0 && e.text().isEmpty()) return;
    if (vk == 0) vk = 0xE7;  // VK_PACKET: a character without a key of its own
    // Windows makes system keys of what is pressed with Alt but not Ctrl (Ctrl+Alt is
    // AltGr), and of F10.
    bool sys = (mods.alt && !mods.control) || vk == VK_F1 + 9;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    MSG msg = {};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = vk;
    msg.lParam = KeyLParam(e, down, mods.alt);
    {
        std::lock_guard<std::mutex> g(g_recordsLock);
        DWORD now = GetTickCount();
        msg.time = static_cast<int32_t>(now - g_lastKeyTime) > 0 ? now : g_lastKeyTime + 1;
        g_lastKeyTime = msg.time;
        if (down) {
            KeyRecord record{msg, std::u16string(), mods};
            QString text = e.text();
            record.text.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
            g_records.push_back(std::move(record));
            while (g_records.size() > kKeptRecords) g_records.pop_front();
        }
    }
    PostQueuedMessage(msg, false);
}

KeyModifiers ModifiersOf(const MSG& msg) {
    KeyRecord r;
    if (FindRecord(msg, false, &r)) return r.mods;
    KeyModifiers m;
    m.alt = ((static_cast<DWORD>(msg.lParam) >> 29) & 1) != 0;
    return m;
}

}  // namespace qp

// Differs from Windows: the character comes from the text Qt gave with the key (the
// keyboard layout's own), so a key message the platform did not make gives none.
BOOL TranslateMessage(const MSG* lpMsg) {
    if (lpMsg == nullptr) return FALSE;
    if (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN) return FALSE;
    qp::KeyRecord r;
    if (!qp::FindRecord(*lpMsg, true, &r) || r.text.empty()) return FALSE;
    UINT charMessage = lpMsg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // Ahead of anything queued, in their order: the characters belong to this key.
    for (size_t i = r.text.size(); i-- > 0;) {
        MSG c = *lpMsg;
        c.message = charMessage;
        c.wParam = r.text[i];
        qp::PostQueuedMessage(c, true);
    }
    return TRUE;
}

// The Windows side of the test that both backends send the same keys for every byte: the
// events the backend hands SendInput (taken by the test hook), on the US layout Wine takes
// from the tests' X server; the character each key types is the layout's own answer
// (ToUnicodeEx with the modifiers held).
#include <gtest/gtest.h>

#include "keys/typist.h"
#include "platform/win32/test_hooks.h"
#include "tests/keys/keys_sent.h"

namespace keys_sent {
namespace {

std::vector<INPUT> g_inputs;

std::vector<SentKey> SendByteThroughSendInput(BYTE b) {
    g_inputs.clear();
    qw::g_testInputHook = [](const INPUT& in) { g_inputs.push_back(in); };
    TypeByte(b);
    qw::g_testInputHook = nullptr;

    std::vector<SentKey> sent;
    BYTE state[256] = {};
    HKL layout = GetKeyboardLayout(0);
    for (const INPUT& in : g_inputs) {
        EXPECT_EQ(in.type, static_cast<DWORD>(INPUT_KEYBOARD));
        const KEYBDINPUT& k = in.ki;
        bool up = (k.dwFlags & KEYEVENTF_KEYUP) != 0;
        if (k.dwFlags & KEYEVENTF_UNICODE) {
            sent.push_back({up, -1, k.wScan});
            continue;
        }
        SentKey key{up, k.wVk, 0};
        if (!up) {
            WCHAR text[8] = {};
            // 4: leave the keyboard's dead-key state alone
            int n = ToUnicodeEx(k.wVk, k.wScan, state, text, 8, 4, layout);
            if (n == 1) key.character = text[0];
        }
        BYTE pressed = up ? 0 : 0x80;
        state[k.wVk] = pressed;
        // The layout reads the generic modifier codes.
        if (k.wVk == VK_LSHIFT || k.wVk == VK_RSHIFT) state[VK_SHIFT] = pressed;
        if (k.wVk == VK_LCONTROL || k.wVk == VK_RCONTROL) state[VK_CONTROL] = pressed;
        if (k.wVk == VK_LMENU || k.wVk == VK_RMENU) state[VK_MENU] = pressed;
        sent.push_back(key);
    }
    return sent;
}

}  // namespace

std::vector<Sink> Sinks() { return {{"SendInput", SendByteThroughSendInput}}; }

}  // namespace keys_sent

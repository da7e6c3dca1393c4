// Quillon Windows backend: key output through SendInput.
#include "platform/win32/backend.h"

namespace {

// Keys that act on the system rather than the focused application: browser, volume, media
// and launch keys. A byte from a device never starts a program or changes the volume.
bool IsSystemKey(BYTE vk) { return vk >= 0xA6 && vk <= 0xB7; }

}  // namespace

namespace qw {
// Set by tests only: receives each event in place of SendInput.
void (*g_testInputHook)(const INPUT&) = nullptr;
}  // namespace qw

// Differs from keybd_event: the system keys are never sent, and flags other than
// KEYEVENTF_KEYUP and KEYEVENTF_EXTENDEDKEY are dropped (CE's KEYEVENTF_SILENT is 4, which
// is KEYEVENTF_UNICODE here). A key code 0 (a byte without a key) sends nothing.
void QuillonKeybdEvent(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo) {
    if (bVk == 0 || IsSystemKey(bVk)) return;
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = bVk;
    input.ki.wScan = bScan != 0 ? bScan : static_cast<WORD>(MapVirtualKeyW(bVk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = dwFlags & (KEYEVENTF_KEYUP | KEYEVENTF_EXTENDEDKEY);
    input.ki.dwExtraInfo = dwExtraInfo;
    if (qw::g_testInputHook != nullptr)
        qw::g_testInputHook(input);
    else
        SendInput(1, &input, sizeof input);
}

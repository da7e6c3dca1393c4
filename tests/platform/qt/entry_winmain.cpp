// Qt tests: the WinMain of a test program run by the platform's main. It shows what main
// handed over, runs a window's loop and says on stdout what reached the window.
#include <cstdio>
#include <string>

#include "platform/wince.h"

namespace {

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CLOSE) {
        std::printf("close\n");
        std::fflush(stdout);
    }
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int) {
    char cmd[256];
    wcstombs(cmd, lpCmdLine, sizeof cmd);
    std::printf("module %s\n", hInstance == QuillonModuleInstance() ? "program" : "other");
    std::printf("cmdline %s\n", cmd);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"EntryTest";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, u"EntryTest", u"Entry", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
    ShowWindow(h, SW_HIDE);
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::printf("quit %d\n", static_cast<int>(msg.wParam));
    std::fflush(stdout);
    return 5;  // what main must hand back as the exit code
}

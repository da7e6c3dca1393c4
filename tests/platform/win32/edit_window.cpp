// An EDIT window for the end-to-end runs under Wine: it takes the keyboard focus, takes it
// back until its first text comes (the program's window shows and hides as it starts), and
// prints on stdout "focus" and "blur" as the focus comes and goes, and "text <what it
// holds>" (backslash, CR and LF as \\, \r and \n) whenever its text changes. After the
// first text the focus is left alone: whoever takes it keeps it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HWND g_edit = nullptr;
constexpr int kEditId = 1;

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void SayText() {
    int n = GetWindowTextLengthW(g_edit);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(g_edit, &text[0], n + 1);
    text.resize(static_cast<size_t>(n));
    std::string shown = "text ";
    for (wchar_t c : text) {
        if (c == L'\\') shown += "\\\\";
        else if (c == L'\r') shown += "\\r";
        else if (c == L'\n') shown += "\\n";
        else if (c < 0x80) shown += static_cast<char>(c);
        else shown += "?";
    }
    Say(shown);
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            g_edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 0, 0,
                                     400, 300, hWnd, reinterpret_cast<HMENU>(kEditId), nullptr, nullptr);
            SetTimer(hWnd, 1, 50, nullptr);
            return 0;
        case WM_TIMER:
            // Whatever another program's window did, the focus comes back here.
            if (GetForegroundWindow() != hWnd) SetForegroundWindow(hWnd);
            if (GetFocus() != g_edit) SetFocus(g_edit);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == kEditId) {
                if (HIWORD(wParam) == EN_CHANGE) {
                    KillTimer(hWnd, 1);
                    SayText();
                }
                if (HIWORD(wParam) == EN_SETFOCUS) Say("focus");
                if (HIWORD(wParam) == EN_KILLFOCUS) Say("blur");
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"QuillonTestInput";
    RegisterClassW(&wc);
    HWND hWnd = CreateWindowExW(0, L"QuillonTestInput", L"Quillon test input", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                420, 340, nullptr, nullptr, instance, nullptr);
    if (hWnd == nullptr) return 1;
    SetForegroundWindow(hWnd);
    SetFocus(g_edit);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// The main window: its class, command bar, painted picture and hint, and the tap on the
// notification-area icon.
#include "shell/mainwnd.h"

#include "resources/resource.h"
#include "serial/port.h"
#include "shell/lifecycle.h"
#include "shell/shell.h"

namespace {

void OnCreate(HWND hWnd) {
    g_hBackground = LoadBitmapW(g_hInst, MAKEINTRESOURCEW(IDB_BACKGROUND));
    g_hCommandBar = CommandBar_Create(g_hInst, hWnd, 1);
    CommandBar_InsertMenubar(g_hCommandBar, g_hInst, IDR_MENU, 0);
    CommandBar_AddAdornments(g_hCommandBar, 0, 0);  // the close button alone
    g_fRunning = 1;
}

void OnDestroy() {
    CloseCommPort();
    DestroyWindow(g_hCommandBar);
    g_hCommandBar = nullptr;
    PostQuitMessage(0);
}

// The picture at 0, 0 in its own size (the window clips it), then the hint centred in the
// whole client area, the part under the command bar included, with the paint defaults.
void OnPaint(HWND hWnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    RECT rt;
    GetClientRect(hWnd, &rt);

    HDC hdcMem = CreateCompatibleDC(nullptr);
    HGDIOBJ hOld = SelectObject(hdcMem, g_hBackground);
    BITMAP bm;
    // Without the picture there is nothing to copy (and no size to copy it with).
    if (g_hBackground != nullptr && GetObjectW(g_hBackground, sizeof bm, &bm) != 0)
        BitBlt(hdc, 0, 0, bm.bmWidth, bm.bmHeight, hdcMem, 0, 0, SRCCOPY);

    WCHAR szHint[100];
    LoadStringW(g_hInst, IDS_HINT, szHint, 100);
    DrawTextW(hdc, szHint, static_cast<int>(wcslen(szHint)), &rt, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    if (hOld != nullptr) SelectObject(hdcMem, hOld);
    DeleteDC(hdcMem);
    EndPaint(hWnd, &ps);
}

// A tap shows the window on top of the others; the bridge goes on as it was.
void OnTrayNotify(HWND hWnd, LPARAM lParam) {
    if (lParam != WM_LBUTTONUP) return;
    SetWindowPos(hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    ShowWindow(hWnd, SW_SHOWNORMAL);
    PostMessageW(hWnd, WM_PAINT, 0, 0);
}

}  // namespace

ATOM RegisterWindowClass(HINSTANCE hInstance, LPCWSTR szWindowClass) {
    WNDCLASSW wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_QUILLON));
    wc.hCursor = nullptr;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = szWindowClass;
    return RegisterClassW(&wc);
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            OnCreate(hWnd);
            return 0;
        case WM_DESTROY:
        case WM_QUIT:
            OnDestroy();
            return 0;
        case WM_PAINT:
            OnPaint(hWnd);
            return 0;
        case WM_TRAYNOTIFY:
            OnTrayNotify(hWnd, lParam);
            return 0;
        case WM_COMMAND:
            return OnMainWindowCommand(hWnd, wParam, lParam);
        case WM_SETTINGSSTOREFREE:
            OnSettingsStoreFree(hWnd);
            return 0;
        default:
            return DefWindowProcW(hWnd, message, wParam, lParam);
    }
}

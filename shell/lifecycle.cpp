// The entry point and the instance lifecycle: start-up, the message loop, shutdown.
#include "shell/lifecycle.h"

#include <new>
#include <system_error>

#include "diag/diag.h"
#include "resources/resource.h"
#include "serial/port.h"
#include "serial/supervision.h"
#include "settings/persistence.h"
#include "settings/settings.h"
#include "shell/mainwnd.h"
#include "shell/shell.h"
#include "shell/tray.h"

namespace {

// The exit code of a start that failed; a second instance that handed over to the first
// leaves it 0, so a service manager tells the two apart.
int g_startExitCode = 0;

BOOL StartFailed(LPCWSTR what) {
    ReportStartFailure(what);
    g_startExitCode = 1;
    return FALSE;
}

// A start short of memory or threads ends with its one line, whichever step ran short.
BOOL Start(HINSTANCE hInstance, int nCmdShow) {
    try {
        return InitInstance(hInstance, nCmdShow);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return StartFailed(TEXT("memory ran out"));
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return StartFailed(TEXT("a thread cannot be created"));
    }
}

// UI thread: a SettingsStoreWatch runs and has not been answered.
bool g_storeWatched = false;

// Between two looks at a store that refused at once rather than after its own wait.
constexpr DWORD kStoreRetryMs = 500;

// Thread routine: waits until the registry store is no longer locked by another process (or
// fails for another reason), then posts WM_SETTINGSSTOREFREE to the main window.
DWORD WINAPI SettingsStoreWatch(LPVOID hWnd) {
    while (SettingsStoreIsLocked()) {
        if (!g_fRunning.load()) return 0;
        Sleep(kStoreRetryMs);
    }
    PostMessageW(static_cast<HWND>(hWnd), WM_SETTINGSSTOREFREE, 0, 0);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nCmdShow) {
    g_startExitCode = 0;
    if (!Start(hInstance, nCmdShow)) return g_startExitCode;
    HACCEL accelerators = LoadAcceleratorsW(g_hInst, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    MSG msg;
    // Any result but 0 (WM_QUIT), -1 included, goes on.
    while (GetMessageW(&msg, nullptr, 0, 0) != 0) {
        if (!TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return ExitInstance(hInstance, static_cast<int>(msg.wParam));
}

BOOL InitInstance(HINSTANCE hInstance, int) {
    g_hInst = hInstance;

    WCHAR className[100];
    LoadStringW(g_hInst, IDS_CLASS_NAME, className, 100);
    RegisterWindowClass(g_hInst, className);

    WCHAR title[100];
    LoadStringW(g_hInst, IDS_APP_TITLE, title, 100);
    wcscpy(g_szTitle, title);

    // The title and the class name are one word in two letter cases, and class names match
    // without regard to case: this finds the main window of a running instance.
    HWND running = FindWindowW(g_szTitle, nullptr);
    if (running != nullptr) {
        SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(running) | 0x01));
        return FALSE;
    }

    HWND hWnd = CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
    if (hWnd == nullptr) return StartFailed(TEXT("the main window cannot be created"));

    LoadSettings();

    g_hSendEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE sender = CreateThread(nullptr, 0, SendThread, hWnd, 0, nullptr);
    if (sender == nullptr) {
        DWORD error = GetLastError();
        DestroyWindow(hWnd);
        SetLastError(error);
        return StartFailed(TEXT("the send thread cannot be created"));
    }
    CloseHandle(sender);
    nclog(TEXT("InitInstance: SendThread created\r\n"));

    resumeCOMM();

    ShowWindow(hWnd, SW_HIDE);
    UpdateWindow(hWnd);

    // The icon comes up with the port-open picture whatever the first open did; a failed
    // open shows the port-closed one at the watchdog's next attempt, a cycle later. The
    // watchdog starts only now, so its first picture always follows the icon's.
    HICON icon = static_cast<HICON>(LoadImageW(g_hInst, MAKEINTRESOURCEW(IDI_PORTOPEN), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    AddTrayIcon(hWnd, icon);
    g_hWatchdogThread = CreateThread(nullptr, 0, CommWatchdog, WedgeSettings.portName, 0, nullptr);

    WatchSettingsStore(hWnd);

    if (g_hCommandBar != nullptr) CommandBar_Show(g_hCommandBar, TRUE);
    return TRUE;
}

void WatchSettingsStore(HWND hWnd) {
    if (g_storeWatched || SettingsWaitingForStore() == SettingsWaiting::Nothing) return;
    HANDLE watch = CreateThread(nullptr, 0, SettingsStoreWatch, hWnd, 0, nullptr);
    if (watch == nullptr) return;
    CloseHandle(watch);
    g_storeWatched = true;
}

void OnSettingsStoreFree(HWND hWnd) {
    g_storeWatched = false;
    switch (SettingsWaitingForStore()) {
        case SettingsWaiting::Nothing: break;
        case SettingsWaiting::Save:
            SaveSettings();
            if (SettingsWaitingForStore() == SettingsWaiting::Nothing)
                NKDbgPrintfW(TEXT("Settings: saved to the registry store, now that it is free\r\n"));
            break;
        case SettingsWaiting::Load: {
            bool held = BridgeSuspended();
            if (!held) suspendCOMM();
            LoadSettings();
            if (SettingsWaitingForStore() == SettingsWaiting::Nothing)
                NKDbgPrintfW(TEXT("Settings: read from the registry store, now that it is free; port %s\r\n"),
                             WedgeSettings.portName);
            if (!held) resumeCOMM();
            break;
        }
    }
    WatchSettingsStore(hWnd);  // locked again meanwhile
}

int ExitInstance(HINSTANCE, int nQuitCode) {
    g_fRunning = 0;
    bool portWasOpen = g_hPort.load() != INVALID_HANDLE_VALUE;
    suspendCOMM();

    // Both threads stay suspended and end with the process.
    HANDLE reader = g_hReadThread.exchange(nullptr);
    if (reader != nullptr) CloseHandle(reader);
    if (g_hWatchdogThread != nullptr) {
        CloseHandle(g_hWatchdogThread);
        g_hWatchdogThread = nullptr;
    }

    if (portWasOpen) Sleep(500);
    RemoveTrayIcon();

    HWND taskbar = FindWindowW(TEXT("HHTaskBar"), nullptr);
    if (taskbar != nullptr) PostMessageW(taskbar, WM_PAINT, 0, 0);

    if (g_hSendEvent != INVALID_HANDLE_VALUE) {
        // Releases SendThread, which finds the running flag clear and returns.
        EventModify(g_hSendEvent, EVENT_PULSE);
        Sleep(100);
        CloseHandle(g_hSendEvent);
    }
    return nQuitCode;
}

// The process-wide state of the program.
#include "shell/shell.h"

// Gives the shared handles their "not there" values, null or INVALID_HANDLE_VALUE, which shutdown
// compares against before closing them.
HINSTANCE g_hInst = nullptr;
std::atomic<LONG> g_fRunning{1};
HANDLE g_hSendEvent = INVALID_HANDLE_VALUE;
HANDLE g_hWatchdogThread = nullptr;
std::atomic<HANDLE> g_hReadThread{nullptr};
std::atomic<HANDLE> g_hPort{INVALID_HANDLE_VALUE};
WCHAR g_szTitle[100] = {0};
HWND g_hCommandBar = nullptr;
HBITMAP g_hBackground = nullptr;

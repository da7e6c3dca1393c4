// The entry point and the instance lifecycle.
#pragma once

#include "platform/wince.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
BOOL InitInstance(HINSTANCE hInstance, int nCmdShow);
int ExitInstance(HINSTANCE hInstance, int nQuitCode);

// Has the registry store watched until it is free, when settings wait for it (once: a watch
// already running serves).
void WatchSettingsStore(HWND hWnd);
// WM_SETTINGSSTOREFREE: the registry store that was locked is free. Settings waiting to be
// saved are saved; settings waiting to be read are read and take effect as after the Options
// dialog: the bridge is suspended, the record filled, and the port opened anew on it (unless a
// menu command holds the bridge, which then resumes on them).
void OnSettingsStoreFree(HWND hWnd);

// The entry point and the instance lifecycle.
#pragma once

#include "platform/wince.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
BOOL InitInstance(HINSTANCE hInstance, int nCmdShow);
int ExitInstance(HINSTANCE hInstance, int nQuitCode);

// WM_SETTINGSSTOREFREE: the registry store that was locked at start is free. Its settings are
// read and take effect as after the Options dialog: the bridge is suspended, the record
// filled, and the port opened anew on it (unless a menu command holds the bridge, which then
// resumes on them).
void OnSettingsStoreFree(HWND hWnd);

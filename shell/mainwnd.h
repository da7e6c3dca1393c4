// The main window: its class and its window procedure.
#pragma once

#include "platform/wince.h"

// Registers the main window class under the given name: CS_HREDRAW | CS_VREDRAW, WndProc,
// icon 101, no cursor, the white stock brush, no menu (the menu lives in the command bar).
ATOM RegisterWindowClass(HINSTANCE hInstance, LPCWSTR szWindowClass);

// The main window's procedure, on the UI thread. Every message it handles returns 0.
LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// WM_COMMAND of the main window: the menu commands and accelerators.
LRESULT OnMainWindowCommand(HWND hWnd, WPARAM wParam, LPARAM lParam);

// The entry point and the instance lifecycle.
#pragma once

#include "platform/wince.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
BOOL InitInstance(HINSTANCE hInstance, int nCmdShow);
int ExitInstance(HINSTANCE hInstance, int nQuitCode);

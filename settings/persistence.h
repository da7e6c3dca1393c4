// Settings persistence: WedgeSettings in the registry key of the program.
#pragma once

#include "platform/wince.h"

// The key that holds the settings, below HKEY_LOCAL_MACHINE.
extern const WCHAR kSettingsKeyPath[];

// Fills WedgeSettings from the registry, creating the key when it is missing. Values that are
// absent get their defaults; when the key cannot be opened nothing changes. Writes nothing.
void LoadSettings();
// Writes WedgeSettings, and the raw key table as `keytab`, to the registry.
void SaveSettings();

// True when the last LoadSettings found the registry store held locked by another process,
// longer than the store waits for a lock, and so changed nothing.
bool SettingsStoreWasBusy();
// Thread routine: waits until the registry store is no longer locked by another process (or
// fails for another reason), then posts WM_SETTINGSSTOREFREE to the window it is given.
DWORD WINAPI SettingsStoreWatch(LPVOID hWnd);

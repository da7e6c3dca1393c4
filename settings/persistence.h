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

// What waits for the registry store because another process held it locked, longer than the
// store waits for a lock: the load at start (the start-up values stay meanwhile), or a save,
// whose settings are in the record. A later save supersedes a waiting load; a load or save
// that succeeds leaves nothing waiting.
enum class SettingsWaiting { Nothing, Load, Save };
SettingsWaiting SettingsWaitingForStore();
// Thread routine: waits until the registry store is no longer locked by another process (or
// fails for another reason), then posts WM_SETTINGSSTOREFREE to the window it is given.
DWORD WINAPI SettingsStoreWatch(LPVOID hWnd);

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
// Any thread. True when the settings key cannot be read because another process holds the
// registry store locked, after the store's own wait for it.
bool SettingsStoreIsLocked();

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

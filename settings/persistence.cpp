// Settings persistence: loading and saving WedgeSettings through a RegistryKey.
#include "settings/persistence.h"

#include "keys/keytable.h"
#include "settings/registry_key.h"
#include "settings/settings.h"

// Moves WedgeSettings between memory and one registry key. Loading and saving each open a local
// RegistryKey, whose Open already reads the stored values into its cache. A load then takes the
// fields from that cache, while a save sets values that go to the registry one by one, with no
// commit at the end.
const WCHAR kSettingsKeyPath[] = TEXT("SOFTWARE\\Orvane\\Tamblor");

namespace {

constexpr DWORD kSettingsAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;
constexpr size_t kPortNameChars = 31;

// Written by LoadSettings and SaveSettings on the UI thread; read there.
SettingsWaiting g_waiting = SettingsWaiting::Nothing;

// The number of a value that the load found, or the default when it found none.
DWORD NumberOr(RegistryKey& key, LPCWSTR name, DWORD fallback) {
    // Lookup adds an empty cache entry for an absent name, so hasData tells whether a value was
    // stored. Text is parsed by GetDword, so a stored "0x2580" gives 9600.
    RegistryValue& value = key.Lookup(name);
    return value.hasData ? value.GetDword() : fallback;
}

}  // namespace

void LoadSettings() {
    RegistryKey key(RegistryKey::CreateIfMissing);
    if (!key.Open(kSettingsKeyPath, HKEY_LOCAL_MACHINE, kSettingsAccess, false)) {
        // A store that another process holds locked is only in use: its settings are read once
        // it is free (SettingsStoreWatch), and meanwhile the start-up values stay. Any other
        // fault is not waited for.
        g_waiting = GetLastError() == ERROR_LOCK_VIOLATION ? SettingsWaiting::Load : SettingsWaiting::Nothing;
        if (g_waiting == SettingsWaiting::Load)
            NKDbgPrintfW(TEXT("Settings: the registry store is in use by another process; the settings are read ")
                             TEXT("once it is free, port %s meanwhile\r\n"),
                         WedgeSettings.portName);
        return;
    }
    g_waiting = SettingsWaiting::Nothing;
    RegistryValue& mode = key.Lookup(TEXT("sendcharbychar"));
    if (mode.hasData) {
        DWORD n = mode.GetDword();
        if (n == 0 || n == 1) WedgeSettings.sendCharByChar = static_cast<BYTE>(n);  // others change nothing
    } else {
        WedgeSettings.sendCharByChar = 1;
    }

    RegistryValue& port = key.Lookup(TEXT("comport"));
    LPCWSTR name = port.hasData ? port.GetString() : TEXT("COM1:");
    size_t i = 0;
    for (; i < kPortNameChars && name[i] != 0; ++i) WedgeSettings.portName[i] = name[i];
    WedgeSettings.portName[i] = 0;
    // The program holds 31 characters of a port name; a longer device path goes into
    // the device map, which has room for it, under a port name that fits.
    if (name[i] != 0)
        NKDbgPrintfW(TEXT("Settings: the comport value \"%s\" is longer than %u characters and is cut to \"%s\"; ")
                         TEXT("for a longer device path, map a port name to it (quillon-reg add ")
                         TEXT("\"HKLM\\Drivers\\Ports\" /v COM4: /d \"%s\" /f) and set comport to COM4:\r\n"),
                     name, static_cast<unsigned>(kPortNameChars), WedgeSettings.portName, name);

    WedgeSettings.baudRate = NumberOr(key, TEXT("baudrate"), 9600);
    WedgeSettings.parity = static_cast<BYTE>(NumberOr(key, TEXT("parity"), 0) & 0xFF);
    WedgeSettings.stopBits = static_cast<BYTE>(NumberOr(key, TEXT("stopbits"), 0) & 0xFF);
    WedgeSettings.dataBits = static_cast<BYTE>(NumberOr(key, TEXT("databits"), 8) & 0xFF);
    WedgeSettings.handshake = static_cast<BYTE>(NumberOr(key, TEXT("handshake"), 3) & 0xFF);
    key.Close();
}

SettingsWaiting SettingsWaitingForStore() { return g_waiting; }

bool SettingsStoreIsLocked() {
    // Waits as long as the store waits for a lock.
    HKEY key = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKeyPath, 0, KEY_QUERY_VALUE, &key);
    if (rc == ERROR_SUCCESS) {
        DWORD count = 0;
        rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                              nullptr, nullptr);
        RegCloseKey(key);
    }
    return rc == ERROR_LOCK_VIOLATION;
}

void SaveSettings() {
    SetLastError(ERROR_SUCCESS);
    RegistryKey key(RegistryKey::CreateIfMissing);
    if (key.Open(kSettingsKeyPath, HKEY_LOCAL_MACHINE, kSettingsAccess, false)) {
        // Records 0x00 to 0xFE as they lie in memory; nothing reads them back.
        key.Lookup(TEXT("keytab")).SetBinary(reinterpret_cast<const BYTE*>(KeyTable),
                                        static_cast<DWORD>(kKeyTableExportBytes));
        key.Lookup(TEXT("sendcharbychar")).SetDword(WedgeSettings.sendCharByChar ? 1 : 0);
        key.Lookup(TEXT("comport")).SetString(WedgeSettings.portName);
        key.Lookup(TEXT("baudrate")).SetDword(WedgeSettings.baudRate);
        key.Lookup(TEXT("handshake")).SetDword(WedgeSettings.handshake);
        key.Lookup(TEXT("databits")).SetDword(WedgeSettings.dataBits);
        key.Lookup(TEXT("stopbits")).SetDword(WedgeSettings.stopBits);
        key.Lookup(TEXT("parity")).SetDword(WedgeSettings.parity);
        key.Close();
    }
    // A failed write is not noticed by the key store, but a lock it met stays the last error:
    // then everything is saved again once the store is free, rather than lost.
    if (GetLastError() == ERROR_LOCK_VIOLATION) {
        g_waiting = SettingsWaiting::Save;
        NKDbgPrintfW(TEXT("Settings: the registry store is in use by another process; the settings are saved ")
                         TEXT("once it is free\r\n"));
    } else {
        g_waiting = SettingsWaiting::Nothing;
    }
}

/*
 * Carries the program's global WedgeSettings record to and from a SettingsFields value, so a test
 * can set or compare all of it at once. One function builds the value from the record, and two
 * setters write into the record, either whole or the port name alone. The stream operator prints
 * the value for reading.
 */
#include "tests/support/settings_record.h"

#include <algorithm>

#include "settings/settings.h"

namespace qtest {

const SettingsFields kStartUpSettings = {TEXT("COM4:"), 57600, 8, 0, 0, 3, 0};

std::ostream& operator<<(std::ostream& os, const SettingsFields& f) {
    return os << "port " << std::string(f.port.begin(), f.port.end()) << ", baud " << f.baud << ", data "
              << f.dataBits << ", parity " << f.parity << ", stop " << f.stopBits << ", handshake "
              << f.handshake << ", char by char " << f.charByChar;
}

SettingsFields CurrentSettings() {
    return {WedgeSettings.portName, WedgeSettings.baudRate, WedgeSettings.dataBits, WedgeSettings.parity,
            WedgeSettings.stopBits, WedgeSettings.handshake, WedgeSettings.sendCharByChar.load()};
}

void SetPortSetting(const std::string& path) {
    // Clearing first matters when the new name is shorter: the tail of the old one would otherwise
    // remain behind it.
    std::fill(std::begin(WedgeSettings.portName), std::end(WedgeSettings.portName), 0);
    // A path of 40 characters keeps its first 31; the rest is dropped silently.
    std::copy(path.begin(), path.begin() + std::min<size_t>(path.size(), 31), WedgeSettings.portName);
}

void SetSettingsRecord(const SettingsFields& f) {
    std::fill(std::begin(WedgeSettings.portName), std::end(WedgeSettings.portName), 0);
    std::copy(f.port.begin(), f.port.begin() + std::min<size_t>(f.port.size(), 31), WedgeSettings.portName);
    WedgeSettings.baudRate = f.baud;
    // The int fields are narrowed to a byte, so 256 would be stored as 0 and compare unequal
    // afterwards.
    WedgeSettings.dataBits = static_cast<BYTE>(f.dataBits);
    WedgeSettings.parity = static_cast<BYTE>(f.parity);
    WedgeSettings.stopBits = static_cast<BYTE>(f.stopBits);
    WedgeSettings.handshake = static_cast<BYTE>(f.handshake);
    WedgeSettings.sendCharByChar = static_cast<BYTE>(f.charByChar);
}

}  // namespace qtest

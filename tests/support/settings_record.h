// Test support: the settings record as one value, to set and compare in a line.
#pragma once

#include <ostream>
#include <string>

#include "platform/wince.h"

namespace qtest {

struct SettingsFields {
    WSTRING port;
    DWORD baud;
    int dataBits, parity, stopBits, handshake, charByChar;
    bool operator==(const SettingsFields& o) const {
        return port == o.port && baud == o.baud && dataBits == o.dataBits && parity == o.parity &&
               stopBits == o.stopBits && handshake == o.handshake && charByChar == o.charByChar;
    }
};
std::ostream& operator<<(std::ostream& os, const SettingsFields& f);

// What the record holds before anything is loaded.
extern const SettingsFields kStartUpSettings;

SettingsFields CurrentSettings();
void SetSettingsRecord(const SettingsFields& f);
// The record's port name alone: a device path, cut at the 31 characters the record holds.
void SetPortSetting(const std::string& path);

}  // namespace qtest

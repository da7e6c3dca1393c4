// The .reg example the package ships for a USB scanner (docs/examples/usb-scanner.reg),
// imported with quillon-reg as its comments tell the user to, then read the way Quillon reads
// its port and settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/serial/devmap.h"
#include "platform/wince.h"
#include "settings/persistence.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/support/settings_record.h"

namespace {

std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST(UsbScannerExample, ImportsIntoAFreshStoreAsCom4MappedToAByIdPathWithItsSettings) {
    regtest::FreshStore store("usb-example");
    std::string out;
    const char* command = "'" QUILLON_REG_PATH "' import '" QUILLON_SOURCE_DIR "/docs/examples/usb-scanner.reg'";
    ASSERT_EQ(qtest::RunShell(command, &out), 0) << out;

    // The device map holds COM4: alone, as text naming a stable USB serial device.
    std::vector<regtest::KeyDump> ports = regtest::DumpTree(HKEY_LOCAL_MACHINE, u"Drivers\\Ports");
    ASSERT_EQ(ports.size(), 1u);
    ASSERT_EQ(ports[0].values.size(), 1u);
    EXPECT_EQ(ports[0].values[0].name, u"COM4:");
    EXPECT_EQ(ports[0].values[0].type, static_cast<DWORD>(REG_SZ));
    std::string device;
    ASSERT_TRUE(qp::LookupMappedDevice(4, &device));
    EXPECT_EQ(device.rfind("/dev/serial/by-id/usb-", 0), 0u) << device;

    // The settings key: the values with the types Quillon writes them with.
    std::vector<regtest::KeyDump> key = regtest::DumpTree(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor");
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(key[0].values, (std::vector<regtest::Value>{{u"comport", REG_SZ, regtest::TextBytes(u"COM4:")},
                                                         {u"baudrate", REG_DWORD, Dword(9600)},
                                                         {u"sendcharbychar", REG_DWORD, Dword(1)}}));

    // What Quillon starts with: COM4: at 9600 baud, typing each byte, the rest by default.
    LoadSettings();
    EXPECT_EQ(qtest::CurrentSettings(), (qtest::SettingsFields{u"COM4:", 9600, 8, 0, 0, 3, 1}));
}

}  // namespace

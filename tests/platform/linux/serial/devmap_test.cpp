// The device map: COMn: names resolved through HKEY_LOCAL_MACHINE\Drivers\Ports.
#include <gtest/gtest.h>

#include "platform/linux/serial/devmap.h"
#include "platform/wince.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/support/pty.h"

namespace {

using regtest::Bytes;
using regtest::TextBytes;

TEST(DeviceMap, ResolvesMappedPortsAndNothingElse) {
    regtest::FreshStore store("devmap");
    std::string out = "untouched";
    EXPECT_FALSE(qp::LookupMappedDevice(4, &out)) << "no store yet";
    EXPECT_EQ(out, "untouched");

    HKEY ports = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\Ports", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &ports, nullptr),
              ERROR_SUCCESS);
    struct Entry {
        const char16_t* name;
        DWORD type;
        std::string data;
    } entries[] = {
        {u"COM4:", REG_SZ, TextBytes(u"/dev/serial/by-id/usb-Scanner_\u00c9-if00")},
        {u"com5:", REG_SZ, std::string("/\0d\0", 4)},  // lower case, stored without its terminator
        {u"COM6:", REG_EXPAND_SZ, TextBytes(u"/dev/ttyUSB0")},
        {u"COM7:", REG_SZ, TextBytes(u"")},
    };
    for (const Entry& e : entries)
        ASSERT_EQ(RegSetValueExW(ports, e.name, 0, e.type, Bytes(e.data), static_cast<DWORD>(e.data.size())),
                  ERROR_SUCCESS);
    RegCloseKey(ports);

    struct Case {
        int number;
        bool found;
        std::string path;
    } cases[] = {
        {4, true, "/dev/serial/by-id/usb-Scanner_\xc3\x89-if00"},
        {5, true, "/d"},
        {6, false, ""},  // only REG_SZ names a device
        {7, false, ""},
        {8, false, ""},
        {0, false, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        SetLastError(1234);
        EXPECT_EQ(qp::LookupMappedDevice(c.number, &path), c.found) << c.number;
        EXPECT_EQ(path, c.path) << c.number;
        EXPECT_EQ(GetLastError(), 1234u) << "the look-up keeps the caller's last error";
    }
}

TEST(DeviceMap, AMappedComPortOpensItsDevice) {
    regtest::FreshStore store("devmap-open");
    qtest::PtyPair device;
    HKEY ports = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\Ports", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &ports, nullptr),
              ERROR_SUCCESS);
    std::u16string path(device.SlavePath().begin(), device.SlavePath().end());
    std::string data = TextBytes(path.c_str());
    ASSERT_EQ(RegSetValueExW(ports, u"COM3:", 0, REG_SZ, Bytes(data), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    RegCloseKey(ports);

    // Any letter case, colon or none: the map names the pty, not /dev/ttyS2.
    for (const char16_t* name : {u"COM3:", u"com3"}) {
        HANDLE port = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(port, "ok", 2, &written, nullptr));
        EXPECT_EQ(device.Receive(2), "ok");
        CloseHandle(port);
    }
}

}  // namespace

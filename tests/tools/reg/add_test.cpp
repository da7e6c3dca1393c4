// quillon-reg add: each type of value stored, and data it cannot hold refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wince.h"
#include "platform/wince/tools.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/tools/reg/reg_run.h"

namespace {

using namespace regtool;
using regtest::Bytes;
using regtest::KeyDump;
using regtest::TextBytes;

TEST_F(QuillonReg, AddStoresEachTypeAndRefusesDataItCannotHold) {
    struct Case {
        std::vector<std::string> args;
        std::u16string name;
        DWORD type;
        std::string data;
    } cases[] = {
        {{"add", "HKLM\\Drivers\\Ports", "/v", "COM4:", "/t", "REG_SZ", "/d", "/dev/serial/by-id/usb-X-if00"},
         u"COM4:", REG_SZ, TextBytes(u"/dev/serial/by-id/usb-X-if00")},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "plain", "/d", "caf\xc3\xa9"}, u"plain", REG_SZ, TextBytes(u"caf\u00e9")},
        {{"add", "HKLM\\Drivers\\Ports", "/ve", "/d", "x"}, u"", REG_SZ, TextBytes(u"x")},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "n", "/t", "reg_dword", "/d", "0x4B00"}, u"n", REG_DWORD, Dword(19200)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "d", "/t", "REG_DWORD", "/d", "4294967295"}, u"d", REG_DWORD, Dword(0xFFFFFFFF)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "z", "/t", "REG_DWORD"}, u"z", REG_DWORD, Dword(0)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "be", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "1"}, u"be", REG_DWORD_BIG_ENDIAN,
         std::string("\0\0\0\1", 4)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "q", "/t", "REG_QWORD", "/d", "0x100000000"}, u"q", REG_QWORD,
         std::string("\0\0\0\0\1\0\0\0", 8)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "b", "/t", "REG_BINARY", "/d", "00ff7F"}, u"b", REG_BINARY,
         std::string("\0\xff\x7f", 3)},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "none", "/t", "REG_NONE"}, u"none", REG_NONE, ""},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0b"}, u"m", REG_MULTI_SZ,
         TextBytes(std::u16string(u"a\0b\0", 4))},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "m2", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "a#b#"}, u"m2", REG_MULTI_SZ,
         TextBytes(std::u16string(u"a\0b\0\0", 5))},
        {{"add", "HKLM\\Drivers\\Ports", "/v", "e", "/t", "REG_EXPAND_SZ", "/d", "%HOME%"}, u"e", REG_EXPAND_SZ,
         TextBytes(u"%HOME%")},
    };
    for (const Case& c : cases) {
        Result r = RunReg(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, kDone);
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\Ports", 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
        std::string data(64, '\0');
        DWORD type = 0, size = 64;
        EXPECT_EQ(RegQueryValueExW(k, c.name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size),
                  ERROR_SUCCESS);
        RegCloseKey(k);
        EXPECT_EQ(type, c.type) << regtest::Utf8(c.name);
        EXPECT_EQ(data.substr(0, size), c.data) << regtest::Utf8(c.name);
    }

    std::vector<KeyDump> before = regtest::DumpTree(HKEY_LOCAL_MACHINE, u"Drivers");
    std::vector<std::vector<std::string>> refused = {
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/t", "REG_DWORD", "/d", "12abc"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/t", "REG_BINARY", "/d", "abc"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/t", "REG_BINARY", "/d", "zz"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/t", "REG_FANCY", "/d", "1"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/s", "#", "/d", "a"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/ve"},
        {"add", "HKLM\\Drivers\\Ports", "/t", "REG_SZ"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/d", "bad \xff utf-8"},
        {"add", "HKLM\\Drivers\\Ports", "/v", "x", "/v", "y"},
        // A name too long, with a path whose keys do not exist yet: none of them is made.
        {"add", "HKLM\\Drivers\\New\\Key", "/v", std::string(16384, 'v'), "/d", "x"},
    };
    for (const std::vector<std::string>& args : refused) {
        SCOPED_TRACE(args[args.size() - 1].substr(0, 40));
        ExpectFailure(RunReg(args));
    }
    EXPECT_EQ(regtest::DumpTree(HKEY_LOCAL_MACHINE, u"Drivers"), before);

    // A key alone; then an existing value is only overwritten with /f.
    EXPECT_EQ(RunReg({"add", "HKCU\\Made\\Here"}).code, 0);
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Made\\Here", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    ExpectFailure(RunReg({"add", "HKLM\\Drivers\\Ports", "/v", "n", "/t", "REG_DWORD", "/d", "1"}), "/f");
    EXPECT_EQ(regtest::DumpTree(HKEY_LOCAL_MACHINE, u"Drivers"), before);
    EXPECT_EQ(RunReg({"add", "HKLM\\Drivers\\Ports", "/v", "N", "/t", "REG_DWORD", "/d", "1", "/f"}).code, 0);
    EXPECT_NE(regtest::DumpTree(HKEY_LOCAL_MACHINE, u"Drivers"), before);
}

}  // namespace

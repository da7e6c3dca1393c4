// LoadSettings and SaveSettings against a store file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keys/keytable.h"
#include "platform/wince.h"
#include "settings/persistence.h"
#include "settings/settings.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/support/settings_record.h"

namespace {

using regtest::Bytes;
using regtest::TextBytes;

using Fields = qtest::SettingsFields;
using qtest::CurrentSettings;
using qtest::SetSettingsRecord;
const Fields& kStartUp = qtest::kStartUpSettings;
const Fields kAbsent = {u"COM1:", 9600, 8, 0, 0, 3, 1};

class Persistence : public ::testing::Test {
protected:
    void SetUp() override { SetSettingsRecord(kStartUp); }
    void TearDown() override { SetSettingsRecord(kStartUp); }

    void Put(const char16_t* name, DWORD type, const std::string& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, Bytes(data), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void PutDword(const char16_t* name, DWORD v) { Put(name, REG_DWORD, std::string(reinterpret_cast<char*>(&v), 4)); }
    std::vector<regtest::Value> Stored() {
        std::vector<regtest::KeyDump> dump = regtest::DumpTree(HKEY_LOCAL_MACHINE, kSettingsKeyPath);
        return dump.empty() ? std::vector<regtest::Value>() : dump[0].values;
    }

    regtest::FreshStore store_{"settings"};
};

std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST_F(Persistence, FirstStartCreatesTheKeyEmptyAndTakesTheDefaults) {
    LoadSettings();
    EXPECT_EQ(CurrentSettings(), kAbsent);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Tamblor", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 0u) << "nothing is written while loading";
    RegCloseKey(key);
}

// Values in forms a write of the cached value would not reproduce (text without its
// terminator, a short number): a load that wrote anything back would change them.
TEST_F(Persistence, LoadingWritesNothingBack) {
    const regtest::Value stored[] = {
        {u"comport", REG_SZ, TextBytes(u"/dev/ttyUSB0", false)},
        {u"baudrate", REG_SZ, TextBytes(u"19200", false)},
        {u"databits", REG_DWORD, std::string("\x07", 1)},
        {u"handshake", REG_DWORD, std::string("\x01\x00", 2)},
        {u"sendcharbychar", REG_BINARY, TextBytes(u"0", false)},
    };
    for (const regtest::Value& v : stored) Put(v.name.c_str(), v.type, v.data);
    std::string file = regtest::ReadFileBytes(store_.Path());
    LoadSettings();
    EXPECT_EQ(CurrentSettings(), (Fields{u"/dev/ttyUSB0", 19200, 7, 0, 0, 1, 0}));
    EXPECT_EQ(Stored(), std::vector<regtest::Value>(std::begin(stored), std::end(stored)));
    EXPECT_TRUE(regtest::ReadFileBytes(store_.Path()) == file) << "the store file changed";
}

TEST_F(Persistence, StoredValuesAreReadWithTheirConversions) {
    struct Case {
        const char* what;
        const char16_t* name;
        DWORD type;
        std::string data;
        Fields expected;
    } cases[] = {
        {"sendcharbychar 2 changes nothing", u"sendcharbychar", REG_DWORD, Dword(2), {u"COM1:", 9600, 8, 0, 0, 3, 0}},
        {"sendcharbychar 0", u"sendcharbychar", REG_DWORD, Dword(0), {u"COM1:", 9600, 8, 0, 0, 3, 0}},
        {"sendcharbychar as text 1", u"sendcharbychar", REG_SZ, TextBytes(u"1"), kAbsent},
        {"baudrate as text", u"baudrate", REG_SZ, TextBytes(u"19200"), {u"COM1:", 19200, 8, 0, 0, 3, 1}},
        {"baudrate as hex text", u"baudrate", REG_SZ, TextBytes(u"0x4B00"), {u"COM1:", 19200, 8, 0, 0, 3, 1}},
        {"baudrate no row holds", u"BaudRate", REG_DWORD, Dword(250000), {u"COM1:", 250000, 8, 0, 0, 3, 1}},
        {"databits low 8 bits", u"databits", REG_DWORD, Dword(264), {u"COM1:", 9600, 8, 0, 0, 3, 1}},
        {"parity low 8 bits", u"parity", REG_DWORD, Dword(0x102), {u"COM1:", 9600, 8, 2, 0, 3, 1}},
        {"stopbits", u"stopbits", REG_DWORD, Dword(2), {u"COM1:", 9600, 8, 0, 2, 3, 1}},
        {"handshake 0 kept", u"handshake", REG_DWORD, Dword(0), {u"COM1:", 9600, 8, 0, 0, 0, 1}},
        {"handshake as a multi-string", u"handshake", REG_MULTI_SZ, TextBytes(std::u16string(u"2\0", 2)),
         {u"COM1:", 9600, 8, 0, 0, 0, 1}},
        {"comport cut to 31", u"comport", REG_SZ, TextBytes(std::u16string(40, u'p')),
         {std::u16string(31, u'p'), 9600, 8, 0, 0, 3, 1}},
        {"comport empty", u"comport", REG_SZ, TextBytes(u""), {u"", 9600, 8, 0, 0, 3, 1}},
        {"comport percent kept", u"comport", REG_SZ, TextBytes(u"%s%n"), {u"%s%n", 9600, 8, 0, 0, 3, 1}},
        {"comport as REG_EXPAND_SZ is absent", u"comport", REG_EXPAND_SZ, TextBytes(u"/dev/ttyUSB0"), kAbsent},
        {"comport as 16-bit binary", u"comport", REG_BINARY, TextBytes(u"COM2:"), {u"COM2:", 9600, 8, 0, 0, 3, 1}},
        {"comport of a number", u"comport", REG_DWORD, Dword(7), {u"7", 9600, 8, 0, 0, 3, 1}},
        {"baudrate over 2048 bytes is absent", u"baudrate", REG_BINARY, std::string(2050, '1'), kAbsent},
        {"databits of no bytes is absent", u"databits", REG_BINARY, "", kAbsent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        regtest::FreshStore store("case");
        SetSettingsRecord(kStartUp);
        Put(c.name, c.type, c.data);
        LoadSettings();
        EXPECT_EQ(CurrentSettings(), c.expected);
    }
}

TEST_F(Persistence, SaveWritesTheEightValuesInOrderWithTheirTypes) {
    // Types from before do not survive a save.
    Put(u"BAUDRATE", REG_SZ, TextBytes(u"19200"));
    Put(u"keytab", REG_BINARY, "changed by hand");
    Put(u"comport", REG_EXPAND_SZ, TextBytes(u"x"));
    SetSettingsRecord({u"/dev/ttyUSB0", 115200, 7, 2, 1, 1, 1});
    SaveSettings();

    std::string keytab(reinterpret_cast<const char*>(KeyTable), kKeyTableExportBytes);
    std::vector<regtest::Value> expected = {
        {u"BAUDRATE", REG_DWORD, Dword(115200)},  // keeps its place and the case it was made with
        {u"keytab", REG_BINARY, keytab},
        {u"comport", REG_SZ, TextBytes(u"/dev/ttyUSB0")},
        {u"sendcharbychar", REG_DWORD, Dword(1)},
        {u"handshake", REG_DWORD, Dword(1)},
        {u"databits", REG_DWORD, Dword(7)},
        {u"stopbits", REG_DWORD, Dword(1)},
        {u"parity", REG_DWORD, Dword(2)},
    };
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(keytab.size(), 4590u);
    EXPECT_EQ(static_cast<BYTE>(keytab[18 * 0xFE]), 0xFE) << "the last record written is 0xFE";

    // And back: a load of what was saved gives the same record.
    SetSettingsRecord(kStartUp);
    LoadSettings();
    EXPECT_EQ(CurrentSettings(), (Fields{u"/dev/ttyUSB0", 115200, 7, 2, 1, 1, 1}));
}

TEST_F(Persistence, SaveOnAFreshKeyWritesInTheOrderOfTheFormat) {
    LoadSettings();
    WedgeSettings.sendCharByChar = 0;
    SaveSettings();
    std::vector<regtest::Value> stored = Stored();
    std::vector<std::u16string> names;
    for (const regtest::Value& v : stored) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"keytab", u"sendcharbychar", u"comport", u"baudrate",
                                                  u"handshake", u"databits", u"stopbits", u"parity"}));
    ASSERT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored[1].data, Dword(0));
    EXPECT_EQ(stored[2].data, TextBytes(u"COM1:"));
    EXPECT_EQ(stored[5].data, Dword(8)) << "a byte field as a 32-bit number, zeros above";
}

TEST_F(Persistence, AKeytabChangedByHandIsOverwrittenByTheNextSave) {
    SaveSettings();
    Put(u"keytab", REG_BINARY, std::string(4590, '\0'));
    LoadSettings();  // never read back: the record is what the first save wrote
    EXPECT_EQ(CurrentSettings(), kStartUp);
    SaveSettings();
    std::vector<regtest::Value> stored = Stored();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0].name, u"keytab");
    EXPECT_EQ(stored[0].data, std::string(reinterpret_cast<const char*>(KeyTable), kKeyTableExportBytes));
}

TEST_F(Persistence, AnUnavailableStoreLeavesTheStartUpValuesAndWritesNothing) {
    regtest::FreshStore damaged("damaged");
    std::string garbage(4096, '\x7f');
    regtest::WriteFileBytes(damaged.Path(), garbage);
    LoadSettings();
    EXPECT_EQ(CurrentSettings(), kStartUp);
    SetSettingsRecord({u"COM9:", 1200, 7, 1, 1, 1, 1});
    SaveSettings();
    EXPECT_EQ(regtest::ReadFileBytes(damaged.Path()), garbage);
    EXPECT_EQ(CurrentSettings(), (Fields{u"COM9:", 1200, 7, 1, 1, 1, 1}));
}

}  // namespace

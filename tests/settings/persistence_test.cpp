// LoadSettings and SaveSettings against a store file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "keys/keytable.h"
#include "platform/wince.h"
#include "settings/persistence.h"
#include "settings/settings.h"
#include "tests/support/capture.h"
#include "tests/support/store.h"
#include "tests/support/settings_record.h"

namespace {

using regtest::Bytes;
using regtest::TextBytes;

using Fields = qtest::SettingsFields;
using qtest::CurrentSettings;
using qtest::SetSettingsRecord;
// Checks LoadSettings and SaveSettings from both ends: the settings record in memory and the raw
// values in the registry. A test plants values with Put, sets the record with SetSettingsRecord,
// calls a load or a save, then compares CurrentSettings with an expected Fields or Stored with an
// expected list. The record is global, so the fixture puts it back to kStartUp around each test.
// Starting there also shows whether a load replaced a field or left it as it was.
const Fields& kStartUp = qtest::kStartUpSettings;
// The record a load gives when the key holds no usable value. The fields are port, baud rate, data
// bits, parity, stop bits, handshake and sendcharbychar, in that order here and in the rows below.
const Fields kAbsent = {TEXT("COM1:"), 9600, 8, 0, 0, 3, 1};

class Persistence : public ::testing::Test {
protected:
    // Both hooks reset the global record, so neither an earlier test's settings nor a failed
    // test's leftovers reach the next one.
    void SetUp() override { SetSettingsRecord(kStartUp); }
    void TearDown() override { SetSettingsRecord(kStartUp); }

    // Stores the bytes exactly as given, with no check that they suit the type, so that malformed
    // values can be planted. It creates the key when it is not there yet. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    void Put(const WCHAR* name, DWORD type, const std::string& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // The size comes from the data, so a text built without its terminator is handed over
        // without one.
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, Bytes(data), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void PutDword(const WCHAR* name, DWORD v) { Put(name, REG_DWORD, std::string(reinterpret_cast<char*>(&v), 4)); }
    // An empty dump becomes an empty list, so a missing key and a key without values look alike
    // here. Tests that need the difference open the key themselves.
    std::vector<regtest::Value> Stored() {
        std::vector<regtest::KeyDump> dump = regtest::DumpTree(HKEY_LOCAL_MACHINE, kSettingsKeyPath);
        return dump.empty() ? std::vector<regtest::Value>() : dump[0].values;
    }
    // The values in the order the store keeps them, where it keeps one; else by name, so
    // that two lists compare whatever the registry's own order.
    static std::vector<regtest::Value> InStoreOrder(std::vector<regtest::Value> values) {
        // The comparison is by exact case, so BAUDRATE sorts before the lower-case names. That
        // does no harm as long as both lists being compared go through this function.
        if (!regtest::kValuesKeepTheirOrder)
            std::sort(values.begin(), values.end(),
                      [](const regtest::Value& a, const regtest::Value& b) { return a.name < b.name; });
        return values;
    }
    // Matches the exact case, unlike the registry's own lookup. The pointer refers into the
    // caller's vector and is good only while that vector lives unchanged; it is null when the name
    // is absent.
    static const regtest::Value* Find(const std::vector<regtest::Value>& values, const WCHAR* name) {
        for (const regtest::Value& v : values)
            if (v.name == name) return &v;
        return nullptr;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
    // test.
    regtest::FreshStore store_{"settings"};
};

// The number's four bytes in memory order: on a little-endian machine 264 becomes 08 01 00 00.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST_F(Persistence, FirstStartCreatesTheKeyEmptyAndTakesTheDefaults) {
    LoadSettings();
    EXPECT_EQ(CurrentSettings(), kAbsent);
    HKEY key = nullptr;
    // Opening does not create, so success here proves that the load made the key.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Orvane\\Tamblor"), 0, KEY_READ, &key), ERROR_SUCCESS);
    // Starts at a count that cannot be right, so the 0 below has to come from the query.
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
    // One byte 07 must read as 7 and the two bytes 01 00 as 1. Parity and stopbits are left out
    // and take their default of 0.
    const regtest::Value stored[] = {
        {TEXT("comport"), REG_SZ, TextBytes(TEXT("/dev/ttyUSB0"), false)},
        {TEXT("baudrate"), REG_SZ, TextBytes(TEXT("19200"), false)},
        {TEXT("databits"), REG_DWORD, std::string("\x07", 1)},
        {TEXT("handshake"), REG_DWORD, std::string("\x01\x00", 2)},
        {TEXT("sendcharbychar"), REG_BINARY, TextBytes(TEXT("0"), false)},
    };
    for (const regtest::Value& v : stored) Put(v.name.c_str(), v.type, v.data);
    std::vector<regtest::Value> values = Stored();  // as the registry keeps them (Wine ends each text)
    std::string before = store_.Snapshot();
    LoadSettings();
    EXPECT_EQ(CurrentSettings(), (Fields{TEXT("/dev/ttyUSB0"), 19200, 7, 0, 0, 1, 0}));
    EXPECT_EQ(Stored(), values);
    // Compared inside EXPECT_TRUE, so a failure prints the short message instead of both
    // snapshots.
    EXPECT_TRUE(store_.Snapshot() == before) << "the store changed";
}

TEST_F(Persistence, StoredValuesAreReadWithTheirConversions) {
    // Each row stores one value, and the other fields show their defaults. Numbers for byte fields
    // keep the low 8 bits: 264 is 0x108 and gives 8, 0x102 gives 2. A sendcharbychar of 2 leaves
    // the field at its earlier 0, while an absent one gives 1. A multi-string handshake counts as
    // present but reads as 0, not as the default 3.
    struct Case {
        const char* what;
        const WCHAR* name;
        DWORD type;
        std::string data;
        Fields expected;
    } cases[] = {
        {"sendcharbychar 2 changes nothing", TEXT("sendcharbychar"), REG_DWORD, Dword(2), {TEXT("COM1:"), 9600, 8, 0, 0, 3, 0}},
        {"sendcharbychar 0", TEXT("sendcharbychar"), REG_DWORD, Dword(0), {TEXT("COM1:"), 9600, 8, 0, 0, 3, 0}},
        {"sendcharbychar as text 1", TEXT("sendcharbychar"), REG_SZ, TextBytes(TEXT("1")), kAbsent},
        {"baudrate as text", TEXT("baudrate"), REG_SZ, TextBytes(TEXT("19200")), {TEXT("COM1:"), 19200, 8, 0, 0, 3, 1}},
        {"baudrate as hex text", TEXT("baudrate"), REG_SZ, TextBytes(TEXT("0x4B00")), {TEXT("COM1:"), 19200, 8, 0, 0, 3, 1}},
        {"baudrate no row holds", TEXT("BaudRate"), REG_DWORD, Dword(250000), {TEXT("COM1:"), 250000, 8, 0, 0, 3, 1}},
        {"databits low 8 bits", TEXT("databits"), REG_DWORD, Dword(264), {TEXT("COM1:"), 9600, 8, 0, 0, 3, 1}},
        {"parity low 8 bits", TEXT("parity"), REG_DWORD, Dword(0x102), {TEXT("COM1:"), 9600, 8, 2, 0, 3, 1}},
        {"stopbits", TEXT("stopbits"), REG_DWORD, Dword(2), {TEXT("COM1:"), 9600, 8, 0, 2, 3, 1}},
        {"handshake 0 kept", TEXT("handshake"), REG_DWORD, Dword(0), {TEXT("COM1:"), 9600, 8, 0, 0, 0, 1}},
        {"handshake as a multi-string", TEXT("handshake"), REG_MULTI_SZ, TextBytes(WSTRING(TEXT("2\0"), 2)),
         {TEXT("COM1:"), 9600, 8, 0, 0, 0, 1}},
        {"comport cut to 31", TEXT("comport"), REG_SZ, TextBytes(WSTRING(40, TEXT('p'))),
         {WSTRING(31, TEXT('p')), 9600, 8, 0, 0, 3, 1}},
        {"comport empty", TEXT("comport"), REG_SZ, TextBytes(TEXT("")), {TEXT(""), 9600, 8, 0, 0, 3, 1}},
        {"comport percent kept", TEXT("comport"), REG_SZ, TextBytes(TEXT("%s%n")), {TEXT("%s%n"), 9600, 8, 0, 0, 3, 1}},
        {"comport as REG_EXPAND_SZ is absent", TEXT("comport"), REG_EXPAND_SZ, TextBytes(TEXT("/dev/ttyUSB0")), kAbsent},
        {"comport as 16-bit binary", TEXT("comport"), REG_BINARY, TextBytes(TEXT("COM2:")), {TEXT("COM2:"), 9600, 8, 0, 0, 3, 1}},
        {"comport of a number", TEXT("comport"), REG_DWORD, Dword(7), {TEXT("7"), 9600, 8, 0, 0, 3, 1}},
        {"baudrate over 2048 bytes is absent", TEXT("baudrate"), REG_BINARY, std::string(2050, '1'), kAbsent},
        {"databits of no bytes is absent", TEXT("databits"), REG_BINARY, "", kAbsent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A store and a start-up record for each row, so that no value from one row can stand in
        // for a default in the next.
        regtest::FreshStore store("case");
        SetSettingsRecord(kStartUp);
        Put(c.name, c.type, c.data);
        LoadSettings();
        EXPECT_EQ(CurrentSettings(), c.expected);
    }
}

// A comport longer than the 31 characters the program holds is cut, and the load says so in
// one line that names the whole value, the name used, and the device map as the way to a
// longer path; a name that fits says nothing.
TEST_F(Persistence, ALongComportIsCutAndTheLoadSaysSoNamingTheDeviceMap) {
    const std::string byId = "/dev/serial/by-id/usb-Scanner_Co_Model_1234-if00-port0";
    const struct {
        const char* what;
        WSTRING value;
        std::string said;  // all of the debug output
    } cases[] = {
        {"31 characters", WSTRING(31, TEXT('p')), ""},
        {"a by-id path", WSTRING(byId.begin(), byId.end()),
         "Settings: the comport value \"" + byId + "\" is longer than 31 characters and is cut to "
         "\"/dev/serial/by-id/usb-Scanner_C\"; for a longer device path, map a port name to it (quillon-reg add "
         "\"HKLM\\Drivers\\Ports\" /v COM4: /d \"" + byId + "\" /f) and set comport to COM4:\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        regtest::FreshStore store("case");
        Put(TEXT("comport"), REG_SZ, TextBytes(c.value));
        qtest::DebugOutputCapture debug;
        LoadSettings();
        EXPECT_EQ(debug.Text(), c.said);
        EXPECT_EQ(WSTRING(WedgeSettings.portName), c.value.substr(0, 31));
    }
}

TEST_F(Persistence, SaveWritesTheEightValuesInOrderWithTheirTypes) {
    // Types from before do not survive a save.
    Put(TEXT("BAUDRATE"), REG_SZ, TextBytes(TEXT("19200")));
    Put(TEXT("keytab"), REG_BINARY, "changed by hand");
    Put(TEXT("comport"), REG_EXPAND_SZ, TextBytes(TEXT("x")));
    // Every number differs from its default except sendcharbychar, so a field that is not saved
    // shows up.
    SetSettingsRecord({TEXT("/dev/ttyUSB0"), 115200, 7, 2, 1, 1, 1});
    SaveSettings();

    // The export is the table's raw memory, so the layout of its records is part of the stored
    // format.
    std::string keytab(reinterpret_cast<const char*>(KeyTable), kKeyTableExportBytes);
    std::vector<regtest::Value> expected = {
        {TEXT("BAUDRATE"), REG_DWORD, Dword(115200)},  // keeps its place and the case it was made with
        {TEXT("keytab"), REG_BINARY, keytab},
        {TEXT("comport"), REG_SZ, TextBytes(TEXT("/dev/ttyUSB0"))},
        {TEXT("sendcharbychar"), REG_DWORD, Dword(1)},
        {TEXT("handshake"), REG_DWORD, Dword(1)},
        {TEXT("databits"), REG_DWORD, Dword(7)},
        {TEXT("stopbits"), REG_DWORD, Dword(1)},
        {TEXT("parity"), REG_DWORD, Dword(2)},
    };
    // The three values planted above keep their places, and the other five follow in the order
    // they are saved.
    EXPECT_EQ(InStoreOrder(Stored()), InStoreOrder(expected));
    EXPECT_EQ(keytab.size(), 4590u);
    // Records are 18 bytes and begin with their code. 4590 / 18 is 255 records, 0x00 to 0xFE, and
    // the last starts at 18 * 254 = 4572.
    EXPECT_EQ(static_cast<BYTE>(keytab[18 * 0xFE]), 0xFE) << "the last record written is 0xFE";

    // And back: a load of what was saved gives the same record.
    SetSettingsRecord(kStartUp);
    // The record was reset just before, so the values compared next can only come from the store.
    LoadSettings();
    EXPECT_EQ(CurrentSettings(), (Fields{TEXT("/dev/ttyUSB0"), 115200, 7, 2, 1, 1, 1}));
}

TEST_F(Persistence, SaveOnAFreshKeyWritesInTheOrderOfTheFormat) {
    LoadSettings();
    // Changed from the loaded default of 1, so the 0 found below shows that the save took the
    // current record.
    WedgeSettings.sendCharByChar = 0;
    SaveSettings();
    std::vector<regtest::Value> stored = Stored();
    std::vector<WSTRING> names;
    for (const regtest::Value& v : InStoreOrder(stored)) names.push_back(v.name);
    std::vector<regtest::Value> format;
    // Only the names are compared, so type and data stay blank. The list goes through the same
    // ordering as the stored values.
    for (const WCHAR* name : {TEXT("keytab"), TEXT("sendcharbychar"), TEXT("comport"), TEXT("baudrate"),
                              TEXT("handshake"), TEXT("databits"), TEXT("stopbits"), TEXT("parity")})
        format.push_back({name, 0, ""});
    std::vector<WSTRING> expected;
    for (const regtest::Value& v : InStoreOrder(format)) expected.push_back(v.name);
    EXPECT_EQ(names, expected);
    ASSERT_EQ(stored.size(), 8u);
    EXPECT_EQ(Find(stored, TEXT("sendcharbychar"))->data, Dword(0));
    // The terminator is stored too: five characters and a null, 12 bytes.
    EXPECT_EQ(Find(stored, TEXT("comport"))->data, TextBytes(TEXT("COM1:")));
    EXPECT_EQ(Find(stored, TEXT("databits"))->data, Dword(8)) << "a byte field as a 32-bit number, zeros above";
}

TEST_F(Persistence, AKeytabChangedByHandIsOverwrittenByTheNextSave) {
    SaveSettings();
    // The same length as the real table, so only the contents can tell the two apart.
    Put(TEXT("keytab"), REG_BINARY, std::string(4590, '\0'));
    LoadSettings();  // never read back: the record is what the first save wrote
    EXPECT_EQ(CurrentSettings(), kStartUp);
    SaveSettings();
    std::vector<regtest::Value> stored = Stored();
    ASSERT_FALSE(stored.empty());
    // Overwriting a value keeps its place, so keytab is still first where the store keeps an
    // order.
    if (regtest::kValuesKeepTheirOrder) {
        EXPECT_EQ(stored[0].name, TEXT("keytab"));
    }
    const regtest::Value* keytab = Find(stored, TEXT("keytab"));
    ASSERT_NE(keytab, nullptr);
    EXPECT_EQ(keytab->data, std::string(reinterpret_cast<const char*>(KeyTable), kKeyTableExportBytes));
}

}  // namespace

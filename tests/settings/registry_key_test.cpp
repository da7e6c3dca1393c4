// RegistryKey and RegistryValue: loading, the cache, conversions, write-through and the
// on-demand and reload-on-read modes.
#include <gtest/gtest.h>

#include <string>

#include "platform/wince.h"
#include "settings/registry_key.h"
#include "tests/platform/linux/registry/store_fixture.h"

namespace {

using regtest::Bytes;
using regtest::TextBytes;

const WCHAR kPath[] = u"SOFTWARE\\Test\\Store";

// The bytes of n UTF-16 units, nulls inside included.
std::string Units(const char16_t* units, size_t n) { return TextBytes(std::u16string(units, n), false); }

class KeyStore : public ::testing::Test {
protected:
    void SetUp() override {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Writes a value straight through the registry calls, as another program would.
    void Put(const std::u16string& name, DWORD type, const std::string& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, Bytes(data), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void PutDword(const std::u16string& name, DWORD v) { Put(name, REG_DWORD, std::string(reinterpret_cast<char*>(&v), 4)); }
    // What the registry holds under that name: false when nothing.
    bool Stored(const std::u16string& name, DWORD* type, std::string* data) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
        DWORD size = 0;
        bool found = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size) == ERROR_SUCCESS;
        if (found) {
            data->assign(size, '\0');
            RegQueryValueExW(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(&(*data)[0]), &size);
        }
        RegCloseKey(key);
        return found;
    }

    regtest::FreshStore store_{"keystore"};
};

TEST_F(KeyStore, LoadCachesTheFourTypesAndLookupIgnoresCase) {
    PutDword(u"databits", 8);
    Put(u"comport", REG_SZ, TextBytes(u"COM3:"));
    Put(u"raw", REG_BINARY, "\x01\x02");
    Put(u"list", REG_MULTI_SZ, Units(u"a\0b\0\0", 5));
    Put(u"expanded", REG_EXPAND_SZ, TextBytes(u"%HOME%"));
    Put(u"qword", REG_QWORD, std::string(8, '\x01'));

    RegistryKey key(RegistryKey::CreateIfMissing);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE | KEY_SET_VALUE, false));
    ASSERT_EQ(key.values.size(), 4u) << "REG_EXPAND_SZ and REG_QWORD are not cached";
    RegistryValue& bits = key.Lookup(u"Databits");
    EXPECT_EQ(&bits, key.values[0].get());
    EXPECT_TRUE(bits.hasData);
    EXPECT_EQ(bits.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(bits.number, 8u);
    EXPECT_EQ(std::u16string(key.Lookup(u"COMPORT").GetString()), u"COM3:");
    EXPECT_EQ(key.Lookup(u"raw").bytes, (std::vector<BYTE>{1, 2}));
    EXPECT_EQ(key.Lookup(u"list").items, (std::vector<std::u16string>{u"a", u"b"}));

    RegistryValue& expanded = key.Lookup(u"expanded");
    EXPECT_FALSE(expanded.hasData);
    EXPECT_EQ(expanded.type, 0u);
    EXPECT_EQ(std::u16string(expanded.GetString()), u"");
    EXPECT_EQ(expanded.GetDword(), 0u);
    EXPECT_EQ(key.values.size(), 5u);  // the empty value was created by Lookup
    EXPECT_EQ(std::u16string(key.values.back()->name.get()), u"expanded");
    key.Close();
    EXPECT_EQ(key.handle, nullptr);
}

TEST_F(KeyStore, LoadSkipsValuesThatDoNotFitItsBuffers) {
    Put(u"fits", REG_BINARY, std::string(2048, 'f'));
    Put(u"too long", REG_BINARY, std::string(2049, 't'));
    Put(std::u16string(259, u'n'), REG_DWORD, std::string(4, '\1'));
    Put(std::u16string(260, u'm'), REG_DWORD, std::string(4, '\1'));
    Put(u"short dword", REG_DWORD, "\x05");  // missing bytes read as zero
    Put(u"unterminated", REG_SZ, std::string("a\0b", 3));
    RegistryKey key(0);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    EXPECT_EQ(key.Lookup(u"fits").bytes.size(), 2048u);
    EXPECT_FALSE(key.Lookup(u"too long").hasData);
    EXPECT_TRUE(key.Lookup(std::u16string(259, u'n').c_str()).hasData);
    EXPECT_FALSE(key.Lookup(std::u16string(260, u'm').c_str()).hasData);
    EXPECT_EQ(key.Lookup(u"short dword").number, 5u);
    EXPECT_EQ(std::u16string(key.Lookup(u"unterminated").GetString()), u"a");
}

TEST_F(KeyStore, SettersWriteThroughWithTheTypesAndSizesOfTheFormat) {
    RegistryKey key(RegistryKey::CreateIfMissing);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE | KEY_SET_VALUE, false));
    std::u16string longText(3000, u'L');
    RegistryValue& text = key.Lookup(u"text").SetString(longText.c_str());
    EXPECT_EQ(std::u16string(text.GetString()), std::u16string(2047, u'L')) << "the cache keeps 2047 characters";
    key.Lookup(u"number").SetDword(0x01020304);
    const BYTE raw[] = {9, 8, 7};
    key.Lookup(u"raw").SetBinary(raw, 3);
    const WCHAR multi[] = {u'a', 0, u'b', 0, 0};
    key.Lookup(u"multi").SetMultiString(multi, 5, false);

    struct Case {
        std::u16string name;
        DWORD type;
        std::string data;
    } cases[] = {
        {u"text", REG_SZ, TextBytes(longText)},  // the whole text and its terminator
        {u"number", REG_DWORD, "\x04\x03\x02\x01"},
        {u"raw", REG_BINARY, "\x09\x08\x07"},
        {u"multi", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
    };
    for (const Case& c : cases) {
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(Stored(c.name, &type, &data)) << regtest::Utf8(c.name);
        EXPECT_EQ(type, c.type) << regtest::Utf8(c.name);
        EXPECT_EQ(data, c.data) << regtest::Utf8(c.name);
        EXPECT_TRUE(key.Lookup(c.name.c_str()).hasData);
    }

    // A multi-string written only: the registry changes, the cache keeps its type and items.
    RegistryValue& wo = key.Lookup(u"number");
    const WCHAR other[] = {u'z', 0, 0};
    wo.SetMultiString(other, 3, true);
    EXPECT_EQ(wo.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_TRUE(wo.items.empty());
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Stored(u"number", &type, &data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(data, std::string("z\0\0\0\0\0", 6));
}

TEST_F(KeyStore, SetBinaryOfNoBytesChangesNothing) {
    RegistryKey key(0);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE | KEY_SET_VALUE, false));
    RegistryValue& v = key.Lookup(u"empty");
    const BYTE b = 1;
    v.SetBinary(&b, 0);
    EXPECT_FALSE(v.hasData);
    EXPECT_EQ(v.type, 0u);
    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(Stored(u"empty", &type, &data));
}

TEST_F(KeyStore, SettersOnAClosedKeyKeepTheirDataInTheCacheOnly) {
    RegistryKey key(0);
    RegistryValue& v = key.Lookup(u"orphan").SetDword(5);
    EXPECT_TRUE(v.hasData);
    EXPECT_EQ(v.GetDword(), 5u);
    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(Stored(u"orphan", &type, &data));
    EXPECT_EQ(std::u16string(key.Lookup(u"null").SetString(nullptr).GetString()), u"") << "a null text is empty";
    // A handle without KEY_SET_VALUE: the write fails unnoticed, the cache has the data.
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    key.Lookup(u"denied").SetString(u"x");
    EXPECT_TRUE(key.Lookup(u"denied").hasData);
    EXPECT_FALSE(Stored(u"denied", &type, &data));
}

TEST_F(KeyStore, ConversionsBetweenTextAndNumbers) {
    struct Case {
        DWORD type;
        std::string data;
        DWORD number;
        std::u16string text;
    } cases[] = {
        {REG_SZ, TextBytes(u"0x2580"), 9600, u"0x2580"},
        {REG_SZ, TextBytes(u"010"), 8, u"010"},
        {REG_SZ, TextBytes(u"abc"), 0, u"abc"},
        {REG_SZ, TextBytes(u"  19200 baud"), 19200, u"  19200 baud"},
        {REG_DWORD, std::string("\x00\xe1\x00\x00", 4), 57600, u"57600"},
        {REG_DWORD, std::string("\xff\xff\xff\xff", 4), 0xFFFFFFFFu, u"4294967295"},
        {REG_BINARY, Units(u"42\0x", 4), 42, u"42"},     // 16-bit characters up to the null
        {REG_BINARY, std::string("4\0" "2", 3), 4, u"4"},                         // an odd byte is no character
        {REG_MULTI_SZ, Units(u"115200\0second\0\0", 15), 0, u"115200"},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::u16string name = u"v" + std::u16string(1, static_cast<char16_t>(u'a' + i++));
        Put(name, c.type, c.data);
        RegistryKey key(0);
        ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
        RegistryValue& v = key.Lookup(name.c_str());
        ASSERT_TRUE(v.hasData) << regtest::Utf8(name);
        EXPECT_EQ(v.GetDword(), c.number) << regtest::Utf8(name);
        EXPECT_EQ(std::u16string(v.GetString()), c.text) << regtest::Utf8(name);
    }
    // A multi-string reads as the number its value last held.
    RegistryKey key(0);
    RegistryValue& v = key.Lookup(u"x").SetDword(77);
    const WCHAR multi[] = {u'1', 0, 0};
    v.SetMultiString(multi, 3, false);
    EXPECT_EQ(v.GetDword(), 77u);
}

TEST_F(KeyStore, MultiStringsParseAndReadBackWithinTheCapacity) {
    struct Parse {
        std::u16string chars;
        std::vector<std::u16string> items;
    } parses[] = {
        {std::u16string(u"a\0b\0\0", 5), {u"a", u"b"}},
        {std::u16string(u"a\0\0b\0\0", 6), {u"a", u"", u"b"}},  // an empty string inside is an item
        {std::u16string(u"a\0b\0", 4), {u"a"}},                 // no closing null: b's null is the end
        {std::u16string(u"ab\0", 3), {}},                      // its null is at the end
        {std::u16string(u"abc", 3), {}},                       // no null at all
        {std::u16string(u"a\0", 2), {}},                       // two characters or fewer: nothing
        {std::u16string(u"", 0), {}},
    };
    for (const Parse& p : parses) {
        RegistryKey key(0);
        RegistryValue& v = key.Lookup(u"m");
        v.SetMultiString(p.chars.data(), static_cast<DWORD>(p.chars.size()), false);
        EXPECT_EQ(v.items, p.items) << regtest::Utf8(p.chars);
        EXPECT_EQ(v.type, static_cast<DWORD>(REG_MULTI_SZ));
    }

    RegistryKey key(0);
    RegistryValue& v = key.Lookup(u"m");
    const WCHAR ab[] = {u'a', 0, u'b', 0, 0};
    v.SetMultiString(ab, 5, false);
    struct Read {
        DWORD capacity;
        std::u16string expected;
    } reads[] = {
        {2048, std::u16string(u"a\0b\0\0", 5)},
        {3, std::u16string(u"a\0\0", 3)},
        {4, std::u16string(u"a\0b\0", 4)},  // b is cut; the closing null takes the last place
        {1, std::u16string(u"\0", 1)},
    };
    for (const Read& r : reads) {
        std::u16string out(16, u'#');
        ASSERT_EQ(v.GetMultiString(&out[0], r.capacity), &out[0]);
        EXPECT_EQ(out.substr(0, r.expected.size()), r.expected) << "capacity " << r.capacity;
        if (r.capacity < 16) {
            EXPECT_EQ(out[std::min<size_t>(r.capacity, r.expected.size())], u'#');
        }
    }
    std::u16string untouched(2, u'#');
    v.GetMultiString(&untouched[0], 0);  // no room at all: nothing is written
    EXPECT_EQ(untouched, u"##");
    std::u16string notMulti(4, u'#');
    key.Lookup(u"n").SetDword(1);
    key.Lookup(u"n").GetMultiString(&notMulti[0], 4);
    EXPECT_EQ(notMulti, std::u16string(u"\0###", 4));
}

TEST_F(KeyStore, ReopeningTheSamePathInAnotherCaseKeepsTheCacheAnotherPathDropsIt) {
    PutDword(u"databits", 8);
    HKEY other = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &other,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(other);

    RegistryKey key(0);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    RegistryValue* bits = &key.Lookup(u"databits");
    key.Lookup(u"cached only").SetDword(3);
    ASSERT_TRUE(key.Open(u"software\\TEST\\store", HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    EXPECT_EQ(std::u16string(key.path.get()), kPath) << "the stored path stays";
    EXPECT_EQ(&key.Lookup(u"DATABITS"), bits);
    EXPECT_TRUE(key.Lookup(u"cached only").hasData);
    EXPECT_EQ(key.values.size(), 2u);

    ASSERT_TRUE(key.Open(u"SOFTWARE\\Other", HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    EXPECT_TRUE(key.values.empty());
    EXPECT_EQ(std::u16string(key.path.get()), u"SOFTWARE\\Other");
    // A failed full open has stored the new path and emptied the cache already.
    key.Lookup(u"x");
    EXPECT_FALSE(key.Open(u"SOFTWARE\\Missing", HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    EXPECT_EQ(key.handle, nullptr);
    EXPECT_TRUE(key.values.empty());
    EXPECT_EQ(std::u16string(key.path.get()), u"SOFTWARE\\Missing");
}

TEST_F(KeyStore, OpenOnDemandKeepsTheHandleClosedBetweenOperations) {
    PutDword(u"baudrate", 9600);
    RegistryKey key(RegistryKey::OpenOnDemand);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    EXPECT_EQ(key.handle, nullptr) << "closed again once the values are loaded";
    EXPECT_EQ(key.Lookup(u"baudrate").number, 9600u);

    // A write reopens the key with KEY_SET_VALUE (though Open asked only to query) and closes it.
    key.Lookup(u"baudrate").SetDword(19200);
    EXPECT_EQ(key.handle, nullptr);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Stored(u"baudrate", &type, &data));
    EXPECT_EQ(data, std::string("\x00\x4b\x00\x00", 4));
    EXPECT_TRUE(key.Reopen(KEY_QUERY_VALUE));
    EXPECT_NE(key.handle, nullptr);
    key.CloseIfOnDemand();
    EXPECT_EQ(key.handle, nullptr);
    EXPECT_EQ(key.flags, RegistryKey::OpenOnDemand) << "LoadAll put the flags back";

    // Without CreateIfMissing a missing key does not open, on demand or not.
    RegistryKey missing(RegistryKey::OpenOnDemand);
    EXPECT_FALSE(missing.Open(u"SOFTWARE\\Nope", HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    missing.Lookup(u"v").SetDword(1);  // the reopen fails: cached only
    EXPECT_TRUE(missing.Lookup(u"v").hasData);
    HKEY probe = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nope", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);

    // With CreateIfMissing the on-demand open makes the key.
    RegistryKey creating(RegistryKey::OpenOnDemand | RegistryKey::CreateIfMissing);
    EXPECT_TRUE(creating.Open(u"SOFTWARE\\Made", HKEY_LOCAL_MACHINE, KEY_SET_VALUE, false));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Made", 0, KEY_READ, &probe), ERROR_SUCCESS);
    RegCloseKey(probe);
}

TEST_F(KeyStore, LoadOnReadSeesChangesMadeSinceTheLastRead) {
    PutDword(u"baudrate", 9600);
    PutDword(u"parity", 2);
    for (DWORD mode : {DWORD(0), RegistryKey::OpenOnDemand}) {
        SCOPED_TRACE(mode ? "on demand" : "handle kept");
        RegistryKey plain(mode), reloading(mode | RegistryKey::LoadOnRead);
        ASSERT_TRUE(plain.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
        ASSERT_TRUE(reloading.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
        RegistryValue& a = plain.Lookup(u"baudrate");
        RegistryValue& b = reloading.Lookup(u"baudrate");
        PutDword(u"baudrate", 115200);
        Put(u"parity", REG_SZ, TextBytes(u"4"));
        EXPECT_EQ(a.GetDword(), 9600u);
        EXPECT_EQ(b.GetDword(), 115200u);
        EXPECT_EQ(std::u16string(reloading.Lookup(u"parity").GetString()), u"4");
        EXPECT_EQ(reloading.Lookup(u"parity").type, static_cast<DWORD>(REG_SZ));

        // A load never removes: a value deleted meanwhile keeps its cached data.
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteValueW(k, u"baudrate"), ERROR_SUCCESS);
        RegCloseKey(k);
        EXPECT_EQ(b.GetDword(), 115200u);
        PutDword(u"baudrate", 9600);
        PutDword(u"parity", 2);
        if (mode) {
            EXPECT_EQ(reloading.handle, nullptr);
        }
    }
}

}  // namespace

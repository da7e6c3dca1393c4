// RegistryKey and RegistryValue: loading, the cache, conversions, write-through and the
// on-demand and reload-on-read modes.
#include <gtest/gtest.h>

#include <string>

#include "platform/wince.h"
#include "platform/wince/tools.h"
#include "settings/registry_key.h"
#include "tests/support/store.h"

namespace {

using regtest::Bytes;
using regtest::TextBytes;

// Exercises RegistryKey and RegistryValue against a real key and compares three views of a value:
// the cached object, its conversions and the raw registry bytes. Open loads the values into a
// cache, Lookup hands out references into it, and setters change the cache and write through when
// the key can be written. Put and Stored bypass the classes, so they can plant data and check
// writes independently. Some tests never open the key at all, to see the cache work alone.
const WCHAR kPath[] = TEXT("SOFTWARE\\Test\\Store");

// The bytes of n UTF-16 units, nulls inside included.
std::string Units(const WCHAR* units, size_t n) { return TextBytes(WSTRING(units, n), false); }

// Gives each test a fresh store in which kPath exists and is empty, plus raw access to it.
class KeyStore : public ::testing::Test {
protected:
    // Made in advance because most tests open the key without CreateIfMissing, which fails on a
    // missing key.
    void SetUp() override {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Writes a value straight through the registry calls, as another program would.
    void Put(const WSTRING& name, DWORD type, const std::string& data) {
        HKEY key = nullptr;
        // Opens without creating, so it relies on the key made in SetUp.
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, Bytes(data), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void PutDword(const WSTRING& name, DWORD v) { Put(name, REG_DWORD, std::string(reinterpret_cast<char*>(&v), 4)); }
    // What the registry holds under that name: false when nothing.
    bool Stored(const WSTRING& name, DWORD* type, std::string* data) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
        DWORD size = 0;
        // The first query passes no buffer and gets only the type and the size; the second fills a
        // string of that size. The size is in bytes, terminators included.
        bool found = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size) == ERROR_SUCCESS;
        if (found) {
            data->assign(size, '\0');
            RegQueryValueExW(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(&(*data)[0]), &size);
        }
        RegCloseKey(key);
        return found;
    }

    // Built before SetUp runs, so the key is created inside this store.
    regtest::FreshStore store_{"keystore"};
};

TEST_F(KeyStore, LoadCachesTheFourTypesAndLookupIgnoresCase) {
    PutDword(TEXT("databits"), 8);
    Put(TEXT("comport"), REG_SZ, TextBytes(TEXT("COM3:")));
    Put(TEXT("raw"), REG_BINARY, "\x01\x02");
    Put(TEXT("list"), REG_MULTI_SZ, Units(TEXT("a\0b\0\0"), 5));
    Put(TEXT("expanded"), REG_EXPAND_SZ, TextBytes(TEXT("%HOME%")));
    Put(TEXT("qword"), REG_QWORD, std::string(8, '\x01'));

    RegistryKey key(RegistryKey::CreateIfMissing);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE | KEY_SET_VALUE, false));
    // Six values were stored. A skipped type gets no entry at all, not even an empty one.
    ASSERT_EQ(key.values.size(), 4u) << "REG_EXPAND_SZ and REG_QWORD are not cached";
    RegistryValue& bits = key.Lookup(TEXT("Databits"));
    RegistryValue* cached = nullptr;  // in the order the registry lists the values
    // Searches the cache directly for the stored spelling, so the test can prove that Lookup
    // returned this very object and not a second one made for the other spelling.
    for (const auto& v : key.values)
        if (WSTRING(v->name.get()) == TEXT("databits")) cached = v.get();
    EXPECT_EQ(&bits, cached);
    EXPECT_TRUE(bits.hasData);
    EXPECT_EQ(bits.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(bits.number, 8u);
    EXPECT_EQ(WSTRING(key.Lookup(TEXT("COMPORT")).GetString()), TEXT("COM3:"));
    EXPECT_EQ(key.Lookup(TEXT("raw")).bytes, (std::vector<BYTE>{1, 2}));
    EXPECT_EQ(key.Lookup(TEXT("list")).items, (std::vector<WSTRING>{TEXT("a"), TEXT("b")}));

    // Lookup never fails: a name that is not cached gets a new value with no data, type 0, empty
    // text and number 0. Callers tell the cases apart by hasData.
    RegistryValue& expanded = key.Lookup(TEXT("expanded"));
    EXPECT_FALSE(expanded.hasData);
    EXPECT_EQ(expanded.type, 0u);
    EXPECT_EQ(WSTRING(expanded.GetString()), TEXT(""));
    EXPECT_EQ(expanded.GetDword(), 0u);
    // The four loaded values plus this one; the lookups before it, whatever their case, added
    // nothing.
    EXPECT_EQ(key.values.size(), 5u);  // the empty value was created by Lookup
    EXPECT_EQ(WSTRING(key.values.back()->name.get()), TEXT("expanded"));
    key.Close();
    EXPECT_EQ(key.handle, nullptr);
}

TEST_F(KeyStore, LookupFindsALoadedValueByEveryNameTheRunTimeCallsEqual) {
    struct Case {
        const WCHAR* stored;
        const WCHAR* asked;
    };
    const Case cases[] = {
        {TEXT("databits"), TEXT("DataBits")},
        {TEXT("\u00c4rger"), TEXT("\u00e4RGER")},            // Latin-1
        {TEXT("\u03b1\u03b2\u03b3"), TEXT("\u0391\u0392\u0393")},  // Greek
        {TEXT("\u0141\u00f3d\u017a"), TEXT("\u0142\u00d3D\u0179")},  // Latin Extended-A
    };
    DWORD n = 0;
    for (const Case& c : cases) PutDword(c.stored, ++n);
    // Many more, so that a lookup has more than a handful of values to tell them from.
    for (int i = 0; i < 500; ++i) {
        WSTRING name = TEXT("other");
        for (char digit : std::to_string(i)) name += static_cast<WCHAR>(digit);
        PutDword(name, 1000);
    }
    RegistryKey key(0);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    const size_t loaded = key.values.size();
    ASSERT_EQ(loaded, 504u);
    // Lookup agrees with _wcsicmp, which folds these letters here (the Windows run time folds
    // ASCII letters alone): an equal name finds the loaded value, another one makes a new value.
    n = 0;
    size_t made = 0;
    for (const Case& c : cases) {
        ++n;
        RegistryValue& v = key.Lookup(c.asked);
        if (_wcsicmp(c.asked, c.stored) == 0) {
            EXPECT_EQ(WSTRING(v.name.get()), c.stored);
            EXPECT_EQ(v.number, n);
        } else {
            EXPECT_EQ(WSTRING(v.name.get()), c.asked);
            EXPECT_FALSE(v.hasData);
            ++made;
        }
    }
    EXPECT_EQ(key.values.size(), loaded + made) << "a lookup made a value that was there already";
}

TEST_F(KeyStore, LoadSkipsValuesThatDoNotFitItsBuffers) {
    // Pairs on each side of a limit: 2048 bytes of data fit and 2049 do not, a name of 259
    // characters fits and one of 260 does not.
    Put(TEXT("fits"), REG_BINARY, std::string(2048, 'f'));
    Put(TEXT("too long"), REG_BINARY, std::string(2049, 't'));
    Put(WSTRING(259, TEXT('n')), REG_DWORD, std::string(4, '\1'));
    Put(WSTRING(260, TEXT('m')), REG_DWORD, std::string(4, '\1'));
    Put(TEXT("short dword"), REG_DWORD, "\x05");  // missing bytes read as zero
    // Three bytes hold one 16-bit character, a, and one odd byte, which is dropped. The missing
    // terminator does no harm.
    Put(TEXT("unterminated"), REG_SZ, std::string("a\0b", 3));
    RegistryKey key(0);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    EXPECT_EQ(key.Lookup(TEXT("fits")).bytes.size(), 2048u);
    EXPECT_FALSE(key.Lookup(TEXT("too long")).hasData);
    EXPECT_TRUE(key.Lookup(WSTRING(259, TEXT('n')).c_str()).hasData);
    // Lookup has just made an empty entry for the skipped name, so hasData is the thing to test.
    EXPECT_FALSE(key.Lookup(WSTRING(260, TEXT('m')).c_str()).hasData);
    EXPECT_EQ(key.Lookup(TEXT("short dword")).number, 5u);
    EXPECT_EQ(WSTRING(key.Lookup(TEXT("unterminated")).GetString()), TEXT("a"));
}

TEST_F(KeyStore, SettersWriteThroughWithTheTypesAndSizesOfTheFormat) {
    RegistryKey key(RegistryKey::CreateIfMissing);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE | KEY_SET_VALUE, false));
    WSTRING longText(3000, TEXT('L'));
    // A setter returns its own value, so the result can be kept or chained. The cached text is
    // cut, but the registry gets all 3000 characters and the terminator, 6002 bytes.
    RegistryValue& text = key.Lookup(TEXT("text")).SetString(longText.c_str());
    EXPECT_EQ(WSTRING(text.GetString()), WSTRING(2047, TEXT('L'))) << "the cache keeps 2047 characters";
    key.Lookup(TEXT("number")).SetDword(0x01020304);
    const BYTE raw[] = {9, 8, 7};
    key.Lookup(TEXT("raw")).SetBinary(raw, 3);
    // Two strings, each with its null, and the closing null: five characters, which is the count
    // passed to the setter.
    const WCHAR multi[] = {TEXT('a'), 0, TEXT('b'), 0, 0};
    key.Lookup(TEXT("multi")).SetMultiString(multi, 5, false);

    struct Case {
        WSTRING name;
        DWORD type;
        std::string data;
    } cases[] = {
        {TEXT("text"), REG_SZ, TextBytes(longText)},  // the whole text and its terminator
        {TEXT("number"), REG_DWORD, "\x04\x03\x02\x01"},
        {TEXT("raw"), REG_BINARY, "\x09\x08\x07"},
        {TEXT("multi"), REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
    };
    for (const Case& c : cases) {
        DWORD type = 0;
        std::string data;
        // Asserted because type and data mean nothing when the value was not found.
        ASSERT_TRUE(Stored(c.name, &type, &data)) << regtest::Utf8(c.name);
        EXPECT_EQ(type, c.type) << regtest::Utf8(c.name);
        EXPECT_EQ(data, c.data) << regtest::Utf8(c.name);
        EXPECT_TRUE(key.Lookup(c.name.c_str()).hasData);
    }

    // A multi-string written only: the registry changes, the cache keeps its type and items.
    RegistryValue& wo = key.Lookup(TEXT("number"));
    const WCHAR other[] = {TEXT('z'), 0, 0};
    // The last argument decides whether the cache follows: false above updated it, true here
    // writes to the registry alone. The two then disagree, with a number cached and a multi-string
    // stored.
    wo.SetMultiString(other, 3, true);
    EXPECT_EQ(wo.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_TRUE(wo.items.empty());
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Stored(TEXT("number"), &type, &data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    // Three characters of two bytes each, both nulls included.
    EXPECT_EQ(data, std::string("z\0\0\0\0\0", 6));
}

TEST_F(KeyStore, SetBinaryOfNoBytesChangesNothing) {
    RegistryKey key(0);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE | KEY_SET_VALUE, false));
    RegistryValue& v = key.Lookup(TEXT("empty"));
    const BYTE b = 1;
    // The pointer is valid, so it is the count of 0 alone that makes the call do nothing. Neither
    // cache nor registry gets an empty value.
    v.SetBinary(&b, 0);
    EXPECT_FALSE(v.hasData);
    EXPECT_EQ(v.type, 0u);
    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(Stored(TEXT("empty"), &type, &data));
}

TEST_F(KeyStore, SettersOnAClosedKeyKeepTheirDataInTheCacheOnly) {
    RegistryKey key(0);
    // This key was never opened, so there is nowhere to write. The setter gives no error, and
    // hasData tells only that the cache is filled, not that the value was stored.
    RegistryValue& v = key.Lookup(TEXT("orphan")).SetDword(5);
    EXPECT_TRUE(v.hasData);
    EXPECT_EQ(v.GetDword(), 5u);
    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(Stored(TEXT("orphan"), &type, &data));
    EXPECT_EQ(WSTRING(key.Lookup(TEXT("null")).SetString(nullptr).GetString()), TEXT("")) << "a null text is empty";
    // A handle without KEY_SET_VALUE: the write fails unnoticed, the cache has the data.
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    // Open asked for query access only. Without OpenOnDemand the handle is not reopened for
    // writing.
    key.Lookup(TEXT("denied")).SetString(TEXT("x"));
    EXPECT_TRUE(key.Lookup(TEXT("denied")).hasData);
    EXPECT_FALSE(Stored(TEXT("denied"), &type, &data));
}

TEST_F(KeyStore, ConversionsBetweenTextAndNumbers) {
    // Text converts by its prefix: 0x means hexadecimal, a leading 0 octal (010 is 8), leading
    // blanks and trailing words are passed over, and text without a number gives 0. The bytes 00
    // e1 00 00 are 0xE100, 57600. The multi-string gives its first item as text, yet 0 as a
    // number.
    struct Case {
        DWORD type;
        std::string data;
        DWORD number;
        WSTRING text;
    } cases[] = {
        {REG_SZ, TextBytes(TEXT("0x2580")), 9600, TEXT("0x2580")},
        {REG_SZ, TextBytes(TEXT("010")), 8, TEXT("010")},
        {REG_SZ, TextBytes(TEXT("abc")), 0, TEXT("abc")},
        {REG_SZ, TextBytes(TEXT("  19200 baud")), 19200, TEXT("  19200 baud")},
        {REG_DWORD, std::string("\x00\xe1\x00\x00", 4), 57600, TEXT("57600")},
        {REG_DWORD, std::string("\xff\xff\xff\xff", 4), 0xFFFFFFFFu, TEXT("4294967295")},
        {REG_BINARY, Units(TEXT("42\0x"), 4), 42, TEXT("42")},     // 16-bit characters up to the null
        {REG_BINARY, std::string("4\0" "2", 3), 4, TEXT("4")},                         // an odd byte is no character
        {REG_MULTI_SZ, Units(TEXT("115200\0second\0\0"), 15), 0, TEXT("115200")},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Names run va, vb and so on, so each row has its own value, and the new RegistryKey below
        // has to load it from the registry.
        WSTRING name = TEXT("v") + WSTRING(1, static_cast<WCHAR>(TEXT('a') + i++));
        Put(name, c.type, c.data);
        RegistryKey key(0);
        ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
        RegistryValue& v = key.Lookup(name.c_str());
        ASSERT_TRUE(v.hasData) << regtest::Utf8(name);
        EXPECT_EQ(v.GetDword(), c.number) << regtest::Utf8(name);
        EXPECT_EQ(WSTRING(v.GetString()), c.text) << regtest::Utf8(name);
    }
    // A multi-string reads as the number its value last held.
    RegistryKey key(0);
    RegistryValue& v = key.Lookup(TEXT("x")).SetDword(77);
    const WCHAR multi[] = {TEXT('1'), 0, 0};
    v.SetMultiString(multi, 3, false);
    // Setting a multi-string leaves the earlier number in place. A value loaded as a multi-string
    // never had one, hence the 0 in the table above.
    EXPECT_EQ(v.GetDword(), 77u);
}

TEST_F(KeyStore, MultiStringsParseAndReadBackWithinTheCapacity) {
    // The last character is taken as the closing null and ends no item; each null before it ends
    // one. So a, null, b, null gives only a, because b's null is the last character, and a text
    // whose single null comes last gives nothing.
    struct Parse {
        WSTRING chars;
        std::vector<WSTRING> items;
    } parses[] = {
        {WSTRING(TEXT("a\0b\0\0"), 5), {TEXT("a"), TEXT("b")}},
        {WSTRING(TEXT("a\0\0b\0\0"), 6), {TEXT("a"), TEXT(""), TEXT("b")}},  // an empty string inside is an item
        {WSTRING(TEXT("a\0b\0"), 4), {TEXT("a")}},                 // no closing null: b's null is the end
        {WSTRING(TEXT("ab\0"), 3), {}},                      // its null is at the end
        {WSTRING(TEXT("abc"), 3), {}},                       // no null at all
        {WSTRING(TEXT("a\0"), 2), {}},                       // two characters or fewer: nothing
        {WSTRING(TEXT(""), 0), {}},
    };
    for (const Parse& p : parses) {
        RegistryKey key(0);
        // The key is not open, so only the parsing into the cache is tested.
        RegistryValue& v = key.Lookup(TEXT("m"));
        v.SetMultiString(p.chars.data(), static_cast<DWORD>(p.chars.size()), false);
        EXPECT_EQ(v.items, p.items) << regtest::Utf8(p.chars);
        EXPECT_EQ(v.type, static_cast<DWORD>(REG_MULTI_SZ));
    }

    RegistryKey key(0);
    RegistryValue& v = key.Lookup(TEXT("m"));
    const WCHAR ab[] = {TEXT('a'), 0, TEXT('b'), 0, 0};
    v.SetMultiString(ab, 5, false);
    // Capacity counts characters, and the closing null has to fit in it. With 3 there is room for
    // a, its null and the closing null. With 4, b goes in but loses its own null. With 1 only the
    // closing null is written.
    struct Read {
        DWORD capacity;
        WSTRING expected;
    } reads[] = {
        {2048, WSTRING(TEXT("a\0b\0\0"), 5)},
        {3, WSTRING(TEXT("a\0\0"), 3)},
        {4, WSTRING(TEXT("a\0b\0"), 4)},  // b is cut; the closing null takes the last place
        {1, WSTRING(TEXT("\0"), 1)},
    };
    for (const Read& r : reads) {
        // Filled with marks so that a write past the capacity shows. Sixteen places are enough
        // even for the row that claims 2048, since only five are written.
        WSTRING out(16, TEXT('#'));
        ASSERT_EQ(v.GetMultiString(&out[0], r.capacity), &out[0]);
        EXPECT_EQ(out.substr(0, r.expected.size()), r.expected) << "capacity " << r.capacity;
        if (r.capacity < 16) {
            // The first place after the expected text must still hold its mark.
            EXPECT_EQ(out[std::min<size_t>(r.capacity, r.expected.size())], TEXT('#'));
        }
    }
    WSTRING untouched(2, TEXT('#'));
    v.GetMultiString(&untouched[0], 0);  // no room at all: nothing is written
    EXPECT_EQ(untouched, TEXT("##"));
    WSTRING notMulti(4, TEXT('#'));
    key.Lookup(TEXT("n")).SetDword(1);
    // A value of another type reads as an empty list: one null is written and the rest of the
    // buffer is left alone.
    key.Lookup(TEXT("n")).GetMultiString(&notMulti[0], 4);
    EXPECT_EQ(notMulti, WSTRING(TEXT("\0###"), 4));
}

TEST_F(KeyStore, ReopeningTheSamePathInAnotherCaseKeepsTheCacheAnotherPathDropsIt) {
    PutDword(TEXT("databits"), 8);
    HKEY other = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Other"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &other,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(other);

    RegistryKey key(0);
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    // Kept as a pointer to check identity later: reopening the same path must keep this very
    // object, since callers may still hold references to it.
    RegistryValue* bits = &key.Lookup(TEXT("databits"));
    // The handle cannot write, so this value exists in the cache alone. A cache that was emptied
    // and loaded again would lose it.
    key.Lookup(TEXT("cached only")).SetDword(3);
    ASSERT_TRUE(key.Open(TEXT("software\\TEST\\store"), HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    EXPECT_EQ(WSTRING(key.path.get()), kPath) << "the stored path stays";
    EXPECT_EQ(&key.Lookup(TEXT("DATABITS")), bits);
    EXPECT_TRUE(key.Lookup(TEXT("cached only")).hasData);
    EXPECT_EQ(key.values.size(), 2u);

    ASSERT_TRUE(key.Open(TEXT("SOFTWARE\\Other"), HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    // Dropping the cache destroys its values, so bits and other references taken before this open
    // must not be used from here on.
    EXPECT_TRUE(key.values.empty());
    EXPECT_EQ(WSTRING(key.path.get()), TEXT("SOFTWARE\\Other"));
    // A failed full open has stored the new path and emptied the cache already.
    key.Lookup(TEXT("x"));
    // The old path is not restored, so after a failed open the object refers to the missing key
    // with nothing cached.
    EXPECT_FALSE(key.Open(TEXT("SOFTWARE\\Missing"), HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    EXPECT_EQ(key.handle, nullptr);
    EXPECT_TRUE(key.values.empty());
    EXPECT_EQ(WSTRING(key.path.get()), TEXT("SOFTWARE\\Missing"));
}

TEST_F(KeyStore, OpenOnDemandKeepsTheHandleClosedBetweenOperations) {
    PutDword(TEXT("baudrate"), 9600);
    RegistryKey key(RegistryKey::OpenOnDemand);
    // Open succeeds although no handle remains, so in this mode a null handle is no sign of
    // failure.
    ASSERT_TRUE(key.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    EXPECT_EQ(key.handle, nullptr) << "closed again once the values are loaded";
    EXPECT_EQ(key.Lookup(TEXT("baudrate")).number, 9600u);

    // A write reopens the key with KEY_SET_VALUE (though Open asked only to query) and closes it.
    key.Lookup(TEXT("baudrate")).SetDword(19200);
    EXPECT_EQ(key.handle, nullptr);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Stored(TEXT("baudrate"), &type, &data));
    // 19200 is 0x4B00, stored low byte first.
    EXPECT_EQ(data, std::string("\x00\x4b\x00\x00", 4));
    // An explicit Reopen leaves the handle open, and it stays so until CloseIfOnDemand, which the
    // caller has to call.
    EXPECT_TRUE(key.Reopen(KEY_QUERY_VALUE));
    EXPECT_NE(key.handle, nullptr);
    key.CloseIfOnDemand();
    EXPECT_EQ(key.handle, nullptr);
    EXPECT_EQ(key.flags, RegistryKey::OpenOnDemand) << "LoadAll put the flags back";

    // Without CreateIfMissing a missing key does not open, on demand or not.
    RegistryKey missing(RegistryKey::OpenOnDemand);
    EXPECT_FALSE(missing.Open(TEXT("SOFTWARE\\Nope"), HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
    missing.Lookup(TEXT("v")).SetDword(1);  // the reopen fails: cached only
    EXPECT_TRUE(missing.Lookup(TEXT("v")).hasData);
    HKEY probe = nullptr;
    // Neither the failed open nor the failed write may have created the key.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Nope"), 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);

    // With CreateIfMissing the on-demand open makes the key.
    RegistryKey creating(RegistryKey::OpenOnDemand | RegistryKey::CreateIfMissing);
    // Write access alone is asked for, and the open still succeeds on a key that has just been
    // made.
    EXPECT_TRUE(creating.Open(TEXT("SOFTWARE\\Made"), HKEY_LOCAL_MACHINE, KEY_SET_VALUE, false));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Made"), 0, KEY_READ, &probe), ERROR_SUCCESS);
    RegCloseKey(probe);
}

TEST_F(KeyStore, LoadOnReadSeesChangesMadeSinceTheLastRead) {
    PutDword(TEXT("baudrate"), 9600);
    PutDword(TEXT("parity"), 2);
    // Both ways of holding the handle have to give the same results, so the same steps run twice.
    for (DWORD mode : {DWORD(0), RegistryKey::OpenOnDemand}) {
        SCOPED_TRACE(mode ? "on demand" : "handle kept");
        RegistryKey plain(mode), reloading(mode | RegistryKey::LoadOnRead);
        ASSERT_TRUE(plain.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
        ASSERT_TRUE(reloading.Open(kPath, HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE, false));
        // Both references are taken before the registry changes. The plain one goes on giving the
        // cached 9600, while the other loads again inside GetDword and updates the same object in
        // place.
        RegistryValue& a = plain.Lookup(TEXT("baudrate"));
        RegistryValue& b = reloading.Lookup(TEXT("baudrate"));
        PutDword(TEXT("baudrate"), 115200);
        Put(TEXT("parity"), REG_SZ, TextBytes(TEXT("4")));
        EXPECT_EQ(a.GetDword(), 9600u);
        EXPECT_EQ(b.GetDword(), 115200u);
        EXPECT_EQ(WSTRING(reloading.Lookup(TEXT("parity")).GetString()), TEXT("4"));
        // A reload replaces the type along with the data: parity was a number when the key was
        // opened.
        EXPECT_EQ(reloading.Lookup(TEXT("parity")).type, static_cast<DWORD>(REG_SZ));

        // A load never removes: a value deleted meanwhile keeps its cached data.
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteValueW(k, TEXT("baudrate")), ERROR_SUCCESS);
        RegCloseKey(k);
        EXPECT_EQ(b.GetDword(), 115200u);
        // Puts both values back, because the second pass expects to load 9600 again and the value
        // has just been deleted.
        PutDword(TEXT("baudrate"), 9600);
        PutDword(TEXT("parity"), 2);
        if (mode) {
            // The reloads done by the reads have closed the handle again as well.
            EXPECT_EQ(reloading.handle, nullptr);
        }
    }
}

}  // namespace

// The registry calls over a store file: keys, access rights, enumeration, names and types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/linux/kernel_objects/handles.h"
#include "platform/linux/registry/registry_store.h"
#include "platform/wince.h"
#include "platform/wince/backends.h"
#include "platform/wince/tools.h"
#include "tests/platform/linux/registry/store_fixture.h"

namespace {

using regtest::Bytes;
using regtest::TextBytes;

// Drives the registry calls over a store made for each test and checks status codes, output
// parameters and what reads back. Create and Open shorten the two calls the tests need most, and
// the caller owns the key they hand out. SetUp notes the number of live handles and TearDown
// compares it, so a test must close every key it opens, even one whose registry key has been
// deleted. Results are read back by query, by enumeration or with regtest::DumpTree.
class RegistryApi : public ::testing::Test {
protected:
    // The store_ member is built before SetUp runs and destroyed after TearDown, so any handle it
    // holds itself is in both counts and does not look like a leak.
    void SetUp() override { handlesBefore_ = qp::LiveHandleCount(); }
    void TearDown() override {
        EXPECT_EQ(qp::LiveHandleCount(), handlesBefore_) << "a key handle was left open";
    }
    // Opens the key if it is there already, so tests also use it to get a second handle with full
    // access. A failure is reported here but does not stop the test, which then goes on with a
    // null key.
    HKEY Create(const std::u16string& path, REGSAM access = KEY_ALL_ACCESS, HKEY root = HKEY_CURRENT_USER) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // Hands the status back unchecked, since many callers expect the open to fail.
    LSTATUS Open(const std::u16string& path, REGSAM access, HKEY* key, HKEY root = HKEY_CURRENT_USER) {
        return RegOpenKeyExW(root, path.c_str(), 0, access, key);
    }

    regtest::FreshStore store_{"api"};
    size_t handlesBefore_ = 0;
};

TEST_F(RegistryApi, CreateMakesEveryMissingKeyAndThenOpensIt) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Maker\\Product", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The other letter case and the backslash at the end must still lead to the key just made. The
    // disposition still holds "created" from the first call, so the check also shows that it is
    // written on an open.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\MAKER\\product\\", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);

    // The intermediate key exists on its own, and the two roots are apart.
    EXPECT_EQ(Open(u"SOFTWARE\\Maker", KEY_READ, &key, HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    RegCloseKey(key);
    // Starts from a value that is not null, so that the null afterwards proves a failed open
    // clears the output handle.
    key = reinterpret_cast<HKEY>(0x1);
    EXPECT_EQ(Open(u"SOFTWARE\\Maker", KEY_READ, &key, HKEY_CURRENT_USER), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryApi, KeyPathsAndHandlesAreChecked) {
    HKEY made = Create(u"Paths\\Here");
    RegCloseKey(made);
    // An empty path opens the root itself. One backslash at the end is accepted, but one in front
    // or two in a row are not. A single name may have 255 characters: with 255 the key is merely
    // not found, with 256 the path itself is refused.
    struct Case {
        std::u16string path;
        LSTATUS open;
    } cases[] = {
        {u"Paths\\Here", ERROR_SUCCESS},          {u"PATHS\\here\\", ERROR_SUCCESS},
        {u"", ERROR_SUCCESS},                      {u"Paths\\Missing", ERROR_FILE_NOT_FOUND},
        {u"\\Paths", ERROR_INVALID_PARAMETER},     {u"Paths\\\\Here", ERROR_INVALID_PARAMETER},
        {std::u16string(256, u'k'), ERROR_INVALID_PARAMETER},
        {std::u16string(255, u'k'), ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        HKEY key = nullptr;
        EXPECT_EQ(Open(c.path, KEY_READ, &key), c.open) << regtest::Utf8(c.path);
        if (key) {
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        }
    }

    HKEY key = Create(u"Paths");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The variable keeps the closed handle's value, which is used once more below as the parent of
    // an open. The error must be both returned and set as the last error.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A predefined root was never opened by the caller, yet closing it counts as success.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    HKEY out = nullptr;
    EXPECT_EQ(RegOpenKeyExW(key, u"Here", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Volatile", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &out, nullptr),
              ERROR_INVALID_PARAMETER);
    // A kernel object that is no key is refused, and stays open.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(RegCloseKey(static_cast<HKEY>(event)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseHandle(event), TRUE);
}

TEST_F(RegistryApi, AccessRightsOfTheHandleAreEnforced) {
    // Both the value and the sub-key exist before the cases run, so a failure there comes from the
    // rights and not from something missing.
    HKEY full = Create(u"Rights");
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(full, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
    HKEY sub = Create(u"Rights\\Sub");
    RegCloseKey(sub);
    RegCloseKey(full);

    enum Op { SetValue, DeleteValue, QueryValue, EnumValue, QueryInfo, EnumKeys, CreateSubKey };
    // Each row opens the same key with one access mask and tries one operation. Deleting a value
    // takes the right to set values: KEY_READ is refused, KEY_WRITE is enough. Listing sub-keys is
    // a right apart from reading values, so KEY_QUERY_VALUE does not give it.
    struct Case {
        REGSAM access;
        Op op;
        LSTATUS expected;
    } cases[] = {
        {KEY_QUERY_VALUE, SetValue, ERROR_ACCESS_DENIED},   {KEY_SET_VALUE, SetValue, ERROR_SUCCESS},
        {KEY_READ, DeleteValue, ERROR_ACCESS_DENIED},       {KEY_SET_VALUE, QueryValue, ERROR_ACCESS_DENIED},
        {KEY_QUERY_VALUE, QueryValue, ERROR_SUCCESS},       {KEY_SET_VALUE, EnumValue, ERROR_ACCESS_DENIED},
        {KEY_QUERY_VALUE, EnumValue, ERROR_SUCCESS},        {KEY_SET_VALUE, QueryInfo, ERROR_ACCESS_DENIED},
        {KEY_QUERY_VALUE, QueryInfo, ERROR_SUCCESS},        {KEY_QUERY_VALUE, EnumKeys, ERROR_ACCESS_DENIED},
        {KEY_ENUMERATE_SUB_KEYS, EnumKeys, ERROR_SUCCESS},  {KEY_SET_VALUE, CreateSubKey, ERROR_ACCESS_DENIED},
        {KEY_CREATE_SUB_KEY, CreateSubKey, ERROR_SUCCESS},  {KEY_WRITE, DeleteValue, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(Open(u"Rights", c.access, &key), ERROR_SUCCESS);
        WCHAR name[64];
        DWORD nameLength = 64, type = 0, value = 0, size = 4, count = 0;
        // No row expects this code, so an operation without a branch in the switch would fail its
        // check.
        LSTATUS got = ERROR_GEN_FAILURE;
        HKEY child = nullptr;
        switch (c.op) {
            case SetValue: got = RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4); break;
            case DeleteValue: got = RegDeleteValueW(key, u"v"); break;
            case QueryValue: got = RegQueryValueExW(key, u"v", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size); break;
            case EnumValue: got = RegEnumValueW(key, 0, name, &nameLength, nullptr, &type, nullptr, nullptr); break;
            case QueryInfo:
                got = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                       nullptr, nullptr, nullptr, nullptr);
                break;
            case EnumKeys: got = RegEnumKeyExW(key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr); break;
            case CreateSubKey:
                // The row that is refused must come before the one that succeeds. Once "New"
                // exists, the call only opens it, which needs no right of the parent, and the
                // refusal would not be seen.
                got = RegCreateKeyExW(key, u"New", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr);
                if (child) RegCloseKey(child);
                break;
        }
        EXPECT_EQ(got, c.expected) << "access " << c.access << " op " << c.op;
        RegCloseKey(key);
        // A successful delete takes away the value that the query and enumeration rows need.
        // Writing it back keeps the rows independent of their order.
        if (c.op == DeleteValue && got == ERROR_SUCCESS) {
            HKEY w = Create(u"Rights");
            RegSetValueExW(w, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
            RegCloseKey(w);
        }
    }
    // Opening an existing sub-key needs no right of the parent handle.
    HKEY parent = nullptr, child = nullptr;
    ASSERT_EQ(Open(u"Rights", KEY_QUERY_VALUE, &parent), ERROR_SUCCESS);
    EXPECT_EQ(RegCreateKeyExW(parent, u"Sub", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(parent);
}

TEST_F(RegistryApi, ValuesEnumerateInCreationOrderAndOverwriteKeepsTheirPlace) {
    HKEY key = Create(u"Order");
    // The last name is empty: the key's default value, which takes its place in the order like a
    // named one.
    for (const char16_t* name : {u"zeta", u"Alpha", u"mid", u""}) {
        std::string data = TextBytes(name);
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, Bytes(data), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    }
    DWORD seven = 7;
    // Written under another case and with another type. The enumeration must show "Alpha" still
    // second, but now as REG_DWORD.
    ASSERT_EQ(RegSetValueExW(key, u"ALPHA", 0, REG_DWORD, reinterpret_cast<BYTE*>(&seven), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key, u"mid"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"mid", 0, REG_DWORD, reinterpret_cast<BYTE*>(&seven), 4), ERROR_SUCCESS);

    std::vector<std::u16string> names;
    std::vector<DWORD> types;
    DWORD i = 0;
    // Declared outside the loop so that the code which ended it can be checked: any error stops
    // the loop, but only "no more items" means the list was complete.
    LSTATUS rc;
    for (;; ++i) {
        WCHAR name[32];
        // The length goes in as the capacity and comes out as the name's length, so it must be set
        // again on each pass. Otherwise the four characters of "zeta" would be the whole room for
        // "Alpha".
        DWORD length = 32, type = 0;
        rc = RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
        types.push_back(type);
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
    // The overwritten value keeps its place and the case it was created with; a deleted and
    // re-created one goes to the end.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"zeta", u"Alpha", u"", u"mid"}));
    EXPECT_EQ(types, (std::vector<DWORD>{REG_SZ, REG_DWORD, REG_SZ, REG_DWORD}));
    RegCloseKey(key);
}

TEST_F(RegistryApi, EnumerationReportsWhatDoesNotFitTheBuffers) {
    HKEY key = Create(u"Buffers");
    const std::u16string longName = u"0123456789";  // 10 characters
    std::string data(40, 'd');
    ASSERT_EQ(RegSetValueExW(key, longName.c_str(), 0, REG_BINARY, Bytes(data), 40), ERROR_SUCCESS);
    // Larger than the 2048 byte buffer used below, so this value can never be read whole there.
    std::string big(4590, 'k');
    ASSERT_EQ(RegSetValueExW(key, u"keytab", 0, REG_BINARY, Bytes(big), 4590), ERROR_SUCCESS);

    // The name's capacity counts its terminator, while the length returned does not. A name that
    // does not fit leaves name and length untouched but still reports the data size. Data that
    // does not fit still delivers the name. Past the last value nothing is changed, so the size
    // stays at the 2048 passed in.
    struct Case {
        DWORD index, nameCapacity, dataCapacity;
        bool nullData;
        LSTATUS expected;
        bool nameWritten;
        DWORD sizeAfter;
    } cases[] = {
        {0, 11, 40, false, ERROR_SUCCESS, true, 40},    // exact fit: 10 characters and the null
        {0, 10, 40, false, ERROR_MORE_DATA, false, 40}, // no room for the terminator
        {0, 11, 39, false, ERROR_MORE_DATA, true, 40},  // data one byte short: the size needed
        {0, 11, 0, true, ERROR_SUCCESS, true, 40},      // no buffer: the size only
        {1, 260, 2048, false, ERROR_MORE_DATA, true, 4590},
        {2, 260, 2048, false, ERROR_NO_MORE_ITEMS, false, 2048},
    };
    for (const Case& c : cases) {
        WCHAR name[300];
        // The filler in this array and in the data buffer shows afterwards exactly how far the
        // call has written.
        for (WCHAR& w : name) w = u'#';
        std::string buffer(2048, '\xEE');
        DWORD nameLength = c.nameCapacity, size = c.dataCapacity, type = 0xBAD;
        LSTATUS rc = RegEnumValueW(key, c.index, name, &nameLength, nullptr, &type,
                                   c.nullData ? nullptr : reinterpret_cast<BYTE*>(&buffer[0]), &size);
        SCOPED_TRACE("index " + std::to_string(c.index) + " capacities " + std::to_string(c.nameCapacity) +
                     "/" + std::to_string(c.dataCapacity));
        EXPECT_EQ(rc, c.expected);
        EXPECT_EQ(size, c.sizeAfter);
        if (c.nameWritten) {
            EXPECT_EQ(std::u16string(name, nameLength), c.index == 0 ? longName : u"keytab");
            EXPECT_EQ(name[nameLength], 0);
            // Nothing may be written past the terminator. For the 10 character name, the null is
            // at index 10 and the filler must still stand at index 11.
            EXPECT_EQ(name[nameLength + 1], u'#');
            EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        } else {
            EXPECT_EQ(name[0], u'#');
            EXPECT_EQ(nameLength, c.nameCapacity);
        }
        if (rc == ERROR_SUCCESS && !c.nullData) {
            EXPECT_EQ(buffer.substr(0, 40), data);
            EXPECT_EQ(buffer[40], '\xEE');
        }
        if (rc == ERROR_MORE_DATA) {
            // Data that is too long is not copied in part: the buffer is untouched, whether the
            // name or the data was what did not fit.
            EXPECT_EQ(buffer, std::string(2048, '\xEE'));
        }
    }
    RegCloseKey(key);
}

// Stores hold the folded forms of their names, so these must stay as files of earlier
// versions have them: each code unit stands for the smallest one _wcsnicmp takes as equal to
// it, whatever it is (the order _wcsnicmp gives, sorted stably, is the reference).
TEST(RegistryNames, EachCodeUnitFoldsToTheSmallestOneThatComparesEqualToIt) {
    std::vector<uint16_t> order(0x10000);
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(i);
    auto less = [](uint16_t a, uint16_t b) {
        WCHAR x = a, y = b;
        return _wcsnicmp(&x, &y, 1) < 0;
    };
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<uint16_t> expected(0x10000);
    uint16_t smallest = order[0];
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && less(order[i - 1], order[i])) smallest = order[i];
        expected[order[i]] = smallest;
    }
    size_t wrong = 0;
    for (size_t c = 0; c < expected.size(); ++c) {
        WCHAR unit = static_cast<WCHAR>(c);
        std::string folded = qp::FoldedNameBytes(&unit, 1);
        ASSERT_EQ(folded.size(), 2u);
        uint16_t got = static_cast<uint16_t>((static_cast<uint8_t>(folded[0]) << 8) | static_cast<uint8_t>(folded[1]));
        if (got != expected[c] && ++wrong <= 5) ADD_FAILURE() << "U+" << std::hex << c << " folds to U+" << got
                                                               << ", not U+" << expected[c];
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(RegistryApi, NamesCompareWithoutRegardToCase) {
    HKEY key = Create(u"Case\\Sub");
    DWORD v = 8;
    ASSERT_EQ(RegSetValueExW(key, u"databits", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
    std::string umlaut = TextBytes(u"x");
    // The 4 bytes are the letter and its terminator, two bytes each.
    ASSERT_EQ(RegSetValueExW(key, u"\u00e4nderung", 0, REG_SZ, Bytes(umlaut), 4), ERROR_SUCCESS);
    RegCloseKey(key);

    struct Case {
        std::u16string key, value;
        LSTATUS expected;
    } cases[] = {
        {u"CASE\\SUB", u"DataBits", ERROR_SUCCESS},  {u"case\\sub", u"DATABITS", ERROR_SUCCESS},
        {u"Case\\Sub", u"\u00c4NDERUNG", ERROR_SUCCESS},  // Latin-1 letters fold too
        {u"Case\\Sub", u"data bits", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        HKEY k = nullptr;
        ASSERT_EQ(Open(c.key, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
        DWORD type = 0, size = 0;
        // Without a data buffer the call only reports type and size, which is enough to tell
        // whether the name was found.
        EXPECT_EQ(RegQueryValueExW(k, c.value.c_str(), nullptr, &type, nullptr, &size), c.expected)
            << regtest::Utf8(c.value);
        RegCloseKey(k);
    }
    // One value per name whatever the case it is written in; a key too.
    HKEY k = Create(u"CASE\\SUB");
    v = 7;
    ASSERT_EQ(RegSetValueExW(k, u"DATABITS", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
    // The sub-key count starts at 9 so that the 0 expected below must have been written by the
    // call. Two values remain, because "DATABITS" replaced "databits" and did not join it.
    DWORD values = 0, subKeys = 9;
    ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(subKeys, 0u);
    RegCloseKey(k);
    HKEY root = Create(u"Case");
    ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // "Sub" and "SUB" were both passed to Create, yet they are one key.
    EXPECT_EQ(subKeys, 1u);
    RegCloseKey(root);
}

TEST_F(RegistryApi, EveryTypeAndItsBytesAreKeptAsWritten) {
    std::string large(100000, '\0');
    // As 7 is odd, the low bytes of the products run through all 256 values before they repeat, so
    // every byte value occurs in the large data.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
    // Names that are hard to carry through a file: a byte order mark in front, half a surrogate
    // pair, which has no valid UTF-8 form, and characters that often need escaping.
    const std::u16string oddNames[] = {u"\ufeffbom first", u"lone \xd800 surrogate", u"quote \" back \\ slash"};
    // The type is kept as a label and the bytes are not checked against it: a REG_DWORD of 2
    // bytes, a REG_SZ of 5 and an unknown type are all accepted. Data with nulls inside is built
    // with an explicit length, since the string would otherwise end at the first null.
    struct Case {
        std::u16string name;
        DWORD type;
        std::string data;
    } cases[] = {
        {u"none", REG_NONE, ""},
        {u"text", REG_SZ, TextBytes(u"COM4:")},
        {u"unterminated odd", REG_SZ, std::string("C\0O\0M", 5)},
        {u"expand", REG_EXPAND_SZ, TextBytes(u"%HOME%\\x")},
        {u"binary", REG_BINARY, std::string("\x00\x01\xff\x80", 4)},
        {u"dword", REG_DWORD, std::string("\x80\x25\x00\x00", 4)},
        {u"short dword", REG_DWORD, std::string("\x01\x02", 2)},
        {u"multi", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
        {u"qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        {u"odd type", 0x12345678, "raw"},
        {u"large", REG_BINARY, large},
        {u"", REG_SZ, TextBytes(u"default")},
        {oddNames[0], REG_SZ, ""},
        {oddNames[1], REG_DWORD, std::string(4, '\0')},
        {oddNames[2], REG_BINARY, "q"},
    };
    HKEY key = Create(u"Types");
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExW(key, c.name.c_str(), 0, c.type, Bytes(c.data), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS)
            << regtest::Utf8(c.name);
    RegCloseKey(key);

    ASSERT_EQ(Open(u"Types", KEY_READ, &key), ERROR_SUCCESS);
    for (const Case& c : cases) {
        DWORD type = 0, size = 0;
        ASSERT_EQ(RegQueryValueExW(key, c.name.c_str(), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        // One byte more than the data needs. The size passed in is still the exact one, so the
        // extra byte must keep its filler, and an empty value still has a valid buffer address.
        std::string got(size + 1, '\x5A');
        ASSERT_EQ(RegQueryValueExW(key, c.name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&got[0]), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type) << regtest::Utf8(c.name);
        EXPECT_EQ(got.substr(0, size), c.data) << regtest::Utf8(c.name);
        EXPECT_EQ(got[size], '\x5A') << "no terminator is added";
    }
    RegCloseKey(key);

    // Enumeration hands out the same names, types and bytes, in the order written.
    std::vector<regtest::KeyDump> dump = regtest::DumpTree(HKEY_CURRENT_USER, u"Types");
    ASSERT_EQ(dump.size(), 1u);
    ASSERT_EQ(dump[0].values.size(), std::size(cases));
    // Compares by index, so a changed order fails as well as a changed value.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(dump[0].values[i], (regtest::Value{cases[i].name, cases[i].type, cases[i].data}));
}

TEST_F(RegistryApi, QueryValueAsksForSizesTheWindowsWay) {
    HKEY key = Create(u"Query");
    std::string data = TextBytes(u"19200");
    // Five digits and the terminator make 6 characters of 2 bytes, so 12 bytes, three times the
    // size of the small buffer below.
    ASSERT_EQ(RegSetValueExW(key, u"baudrate", 0, REG_SZ, Bytes(data), 12), ERROR_SUCCESS);
    DWORD type = 0, size = 4;
    char small[4] = {'s', 's', 's', 's'};
    EXPECT_EQ(RegQueryValueExW(key, u"baudrate", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    // The size now says how much is needed, so a caller can allocate that and ask again; the
    // buffer itself keeps its old bytes.
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(std::string(small, 4), "ssss");
    // A buffer without a size is refused, as the call cannot know how much fits.
    EXPECT_EQ(RegQueryValueExW(key, u"baudrate", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteValueW(key, u"missing"), ERROR_FILE_NOT_FOUND);
    // A null pointer is an error only when the size says there are bytes to read. With size 0, as
    // in the next call, it stores an empty value.
    EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_BINARY, nullptr, 3), ERROR_NOACCESS);
    EXPECT_EQ(RegSetValueExW(key, u"empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    // Set to something other than 0, so that the 0 below is known to come from the call.
    size = 99;
    EXPECT_EQ(RegQueryValueExW(key, u"empty", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    RegCloseKey(key);
}

TEST_F(RegistryApi, KeyInfoCountsAndMeasures) {
    HKEY key = Create(u"Info");
    HKEY a = Create(u"Info\\short");
    HKEY b = Create(u"Info\\a longer name");
    RegCloseKey(a);
    RegCloseKey(b);
    std::string d1(5, 'x'), d2(300, 'y');
    RegSetValueExW(key, u"n", 0, REG_BINARY, Bytes(d1), 5);
    RegSetValueExW(key, u"longest name", 0, REG_BINARY, Bytes(d2), 300);
    DWORD subKeys = 0, maxSubKey = 0, maxClass = 9, values = 0, maxName = 0, maxData = 0, security = 9;
    DWORD classLength = 8;
    WCHAR cls[8] = {u'c'};
    FILETIME written = {0, 0};
    ASSERT_EQ(RegQueryInfoKeyW(key, cls, &classLength, nullptr, &subKeys, &maxSubKey, &maxClass, &values, &maxName,
                               &maxData, &security, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 13u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 12u);
    EXPECT_EQ(maxData, 300u);
    EXPECT_EQ(classLength, 0u);
    EXPECT_EQ(cls[0], 0);
    EXPECT_EQ(maxClass, 0u);
    EXPECT_EQ(security, 0u);
    // Written just now: a FILETIME after 2020 (0x01D5C0...) is plausible, zero is not.
    EXPECT_GT(written.dwHighDateTime, 0x01D5C000u);

    // Each figure asked for alone (only those asked for are counted) is the same.
    for (int only = 0; only < 5; ++only) {
        DWORD figure = 77;
        DWORD* asked[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
        asked[only] = &figure;
        ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, asked[0], asked[1], nullptr, asked[2], asked[3],
                                   asked[4], nullptr, nullptr),
                  ERROR_SUCCESS);
        const DWORD expected[5] = {2u, 13u, 2u, 12u, 300u};
        EXPECT_EQ(figure, expected[only]) << "figure " << only << " asked for alone";
    }
    RegCloseKey(key);
}

TEST_F(RegistryApi, DeletingAKeyTakesItsTreeAndInvalidatesItsHandles) {
    HKEY top = Create(u"Tree");
    // Created in an order that is not the sorted one. Only the last key of each path gets the
    // value, so under "A" it is "deeper" that holds it.
    for (const char16_t* path : {u"Tree\\b", u"Tree\\A\\deep\\deeper", u"Tree\\c"}) {
        HKEY k = Create(path);
        RegSetValueExW(k, u"v", 0, REG_NONE, nullptr, 0);
        RegCloseKey(k);
    }
    std::vector<std::u16string> order;
    for (DWORD i = 0;; ++i) {
        WCHAR name[32];
        DWORD length = 32;
        if (RegEnumKeyExW(top, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        order.emplace_back(name, length);
    }
    EXPECT_EQ(order, (std::vector<std::u16string>{u"A", u"b", u"c"}));  // sorted without case
    // Room for the terminator alone: even the one-letter name "A" needs a capacity of 2.
    WCHAR tiny[1];
    DWORD tinyLength = 1;
    EXPECT_EQ(RegEnumKeyExW(top, 0, tiny, &tinyLength, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    HKEY deep = nullptr;
    // This handle is opened inside the tree before the tree is deleted, to see what becomes of it.
    ASSERT_EQ(Open(u"Tree\\a\\DEEP", KEY_ALL_ACCESS, &deep), ERROR_SUCCESS);
    // The key still has sub-keys, and they go with it; no emptying beforehand is needed.
    EXPECT_EQ(RegDeleteKeyW(top, u"a"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(top, u"a"), ERROR_FILE_NOT_FOUND);
    // An empty name would mean the key of the handle itself, which cannot be deleted this way.
    EXPECT_EQ(RegDeleteKeyW(top, u""), ERROR_INVALID_PARAMETER);
    DWORD one = 1;
    // The handle is still valid but its key is gone, so the error differs from that for a closed
    // handle. It must still be closed like any other.
    EXPECT_EQ(RegSetValueExW(deep, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_KEY_DELETED);
    HKEY again = nullptr;
    EXPECT_EQ(RegCreateKeyExW(deep, u"x", 0, nullptr, 0, KEY_READ, nullptr, &again, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(deep);
    // A key made anew at the same path is a new key: the old handle never names it.
    HKEY fresh = Create(u"Tree\\A\\deep\\deeper");
    RegCloseKey(fresh);
    std::vector<regtest::KeyDump> dump = regtest::DumpTree(HKEY_CURRENT_USER, u"Tree");
    // The six keys are Tree, A, A\deep, A\deep\deeper, b and c, each parent before its children.
    // Index 3 is therefore "deeper", which held a value before the delete.
    ASSERT_EQ(dump.size(), 6u);
    EXPECT_EQ(dump[1].path, u"Tree\\A");
    EXPECT_TRUE(dump[3].values.empty()) << "the deleted key's value did not come back";
    RegCloseKey(top);
}

}  // namespace

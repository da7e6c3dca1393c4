// The Windows backend's registry: the program's HKEY_LOCAL_MACHINE keys live per user, with
// the machine's key as the defaults a new user starts from; deleting a key is recursive.
#include <gtest/gtest.h>

#include <string>

#include "platform/wince.h"
#include "platform/wince/tools.h"
#include "settings/persistence.h"
#include "settings/settings.h"

namespace {

// The system's own calls (RegGetValueW and RegOpenKeyW are not redirected): what really is where.
std::wstring Stored(HKEY root, const std::wstring& path, const wchar_t* name) {
    wchar_t data[256] = {0};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) return L"<none>";
    return data;
}
bool Exists(HKEY root, const std::wstring& path) {
    HKEY k;
    if (RegOpenKeyW(root, path.c_str(), &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

// A scratch key of the test's own.
std::wstring ScratchPath() {
    // The process id and the test's name keep runs and tests out of each other's keys.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return L"SOFTWARE\\QuillonTest\\" + std::to_wstring(GetCurrentProcessId()) + L"\\" +
           std::wstring(name.begin(), name.end());
}

// Gives each test its own path and clears it under both roots afterwards. PutMachine prepares the
// administrator's side, and PutThroughProgram writes the way the program does, through a key that
// is already open.
class PerUser : public ::testing::Test {
protected:
    // Set while the fixture is constructed, when the current test is already known to the
    // framework.
    const std::wstring path_ = ScratchPath();
    void TearDown() override {
        // The results are ignored, since a test may have created the path under one root only.
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());
    }
    // Creates the key if it is absent, so a test can set defaults without opening anything. The
    // size is in bytes and counts the terminator.
    void PutMachine(const wchar_t* name, const wchar_t* text) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, path_.c_str(), name, REG_SZ, text,
                                  static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // Where the value lands was decided when the key was opened or created, which is what the
    // tests look at.
    void PutThroughProgram(HKEY key, const wchar_t* name, const wchar_t* text) {
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
};

TEST_F(PerUser, MachineKeysAreWrittenUnderTheUser) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    // Shows that the key did not exist before, so the value found below comes from this run.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    PutThroughProgram(key, L"comport", L"COM7:");
    RegCloseKey(key);
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, path_, L"comport"), L"COM7:");
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, path_)) << "written where a standard user cannot";
}

TEST_F(PerUser, ANewUserKeyStartsFromTheMachineDefaultsAndChangesStayTheUsers) {
    PutMachine(L"comport", L"COM3:");
    PutMachine(L"note", L"from the administrator");
    // Read before the user has a key: the machine's.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    wchar_t data[64];
    DWORD size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(key, L"comport", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_STREQ(data, L"COM3:");
    RegCloseKey(key);

    // The first create for writing is the moment the user's key comes into being and takes over
    // the machine's values.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    PutThroughProgram(key, L"comport", L"COM9:");
    RegCloseKey(key);
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, path_, L"comport"), L"COM9:");
    // This test never writes "note" through the program's key, so finding it here proves that the
    // create copied it.
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, path_, L"note"), L"from the administrator");
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, path_, L"comport"), L"COM3:") << "the machine's default changed";

    // Once the user has a key, it is the one read.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    // The earlier query left the length of its data here: 12 bytes for "COM3:" and its terminator.
    // The whole buffer has to be offered again.
    size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(key, L"comport", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_STREQ(data, L"COM9:");
    RegCloseKey(key);
}

// The user's key made before the program's first start (quillon-reg, an import) still gets
// the machine's defaults it lacks, on the program's next create or open of it; what the user
// set stays.
TEST_F(PerUser, AUserKeyMadeElsewhereTakesTheMachineDefaultsItLacks) {
    for (bool create : {true, false}) {
        SCOPED_TRACE(create ? "RegCreateKeyExW" : "RegOpenKeyExW");
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());
        PutMachine(L"comport", L"COM3:");
        PutMachine(L"baudrate", L"19200");
        std::wstring sub = path_ + L"\\Ports";
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, sub.c_str(), L"COM4:", REG_SZ, L"\\\\.\\COM12", 22),
                  ERROR_SUCCESS);
        // The system's own call: the user's key made without the program.
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, path_.c_str(), L"comport", REG_SZ, L"COM7:", 12), ERROR_SUCCESS);

        HKEY key = nullptr;
        ASSERT_EQ(create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE, nullptr,
                                           &key, nullptr)
                         : RegOpenKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_QUERY_VALUE, &key),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(Stored(HKEY_CURRENT_USER, path_, L"baudrate"), L"19200");
        EXPECT_EQ(Stored(HKEY_CURRENT_USER, sub, L"COM4:"), L"\\\\.\\COM12");
        EXPECT_EQ(Stored(HKEY_CURRENT_USER, path_, L"comport"), L"COM7:") << "the user's own value was replaced";
    }
}

TEST_F(PerUser, DeletingAKeyDeletesItsSubKeys) {
    HKEY key = nullptr;
    // One create makes both levels, so "a" has a subkey when it is deleted.
    std::wstring deep = path_ + L"\\a\\b";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, deep.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    PutThroughProgram(key, L"v", L"x");
    RegCloseKey(key);
    std::wstring top = path_ + L"\\a";
    // The plain system call refuses a key that has subkeys; this one has to take "b" along and
    // still leave the parent of "a" in place.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, top.c_str()), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, top));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, path_));
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L""), static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
}

// The program's own settings, saved and loaded again on the Windows registry.
TEST(Settings, SaveAndLoadGoThroughTheUsersKey) {
    const wchar_t* kKey = L"SOFTWARE\\Orvane\\Tamblor";
    // This is the program's real key, not a scratch one. It is removed first so that old values
    // cannot help the test pass, and again at the end.
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    wcscpy(WedgeSettings.portName, TEXT("COM12:"));
    WedgeSettings.baudRate = 19200;
    WedgeSettings.sendCharByChar = 0;
    SaveSettings();
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey, L"comport"), L"COM12:");

    // Every field gets a value different from the saved one, so the checks below pass only if
    // LoadSettings brings all three back.
    wcscpy(WedgeSettings.portName, TEXT("COM1:"));
    WedgeSettings.baudRate = 9600;
    WedgeSettings.sendCharByChar = 1;
    LoadSettings();
    EXPECT_STREQ(WedgeSettings.portName, L"COM12:");
    EXPECT_EQ(WedgeSettings.baudRate, 19200u);
    EXPECT_EQ(WedgeSettings.sendCharByChar.load(), 0);
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
}

}  // namespace

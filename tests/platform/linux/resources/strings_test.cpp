// The resource directory and the string table: finding, loading and sizing resources, and
// LoadStringW's copies, cuts and read-only pointers.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/wince.h"
#include "platform/wince/backends.h"
#include "resources/resource.h"

namespace {

HINSTANCE Module() { return QuillonModuleInstance(); }

std::u16string Text(const WCHAR* s) { return std::u16string(s); }

struct StringCase {
    UINT id;
    const char16_t* text;
};

const StringCase kStrings[] = {
    {IDS_APP_TITLE, u"Quillon"},
    {IDS_HINT, u"Use File-Hide to resume ZererEvor"},
    {IDS_CLASS_NAME, u"QUILLON"},
};

TEST(Strings, EachIdLoadsItsTextTerminatedWithItsLength) {
    for (const StringCase& c : kStrings) {
        WCHAR buf[100];
        std::fill(std::begin(buf), std::end(buf), u'#');
        int n = LoadStringW(Module(), c.id, buf, 100);
        EXPECT_EQ(Text(buf), c.text) << "string " << c.id;
        EXPECT_EQ(n, static_cast<int>(std::u16string(c.text).size())) << "string " << c.id;
        EXPECT_EQ(buf[n + 1], u'#') << "nothing written past the terminator";
    }
    WCHAR buf[100];
    EXPECT_EQ(LoadStringW(Module(), IDS_HINT, buf, 100), 33);
}

TEST(Strings, NullInstanceNamesTheProgramsOwnModule) {
    WCHAR buf[100];
    EXPECT_EQ(LoadStringW(nullptr, IDS_APP_TITLE, buf, 100), 7);
    EXPECT_EQ(Text(buf), u"Quillon");
}

TEST(Strings, ShortBufferCutsAndTerminates) {
    WCHAR buf[8];
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(LoadStringW(Module(), IDS_HINT, buf, 5), 4);
    EXPECT_EQ(Text(buf), u"Use ");
    EXPECT_EQ(buf[5], u'#');

    EXPECT_EQ(LoadStringW(Module(), IDS_HINT, buf, 1), 0);
    EXPECT_EQ(buf[0], 0);
}

TEST(Strings, ZeroBufferSizeHandsOutAReadOnlyPointerAndTheFullLength) {
    for (const StringCase& c : kStrings) {
        const WCHAR* p = nullptr;
        int n = LoadStringW(Module(), c.id, reinterpret_cast<LPWSTR>(&p), 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::u16string(p, n), c.text);
    }
}

TEST(Strings, AbsentStringGivesZeroAndAnEmptyBuffer) {
    // 4 shares the first bundle with 1 to 3; 17 would be in a bundle that does not exist.
    for (UINT id : {0u, 4u, 15u, 17u, 40002u, 70000u}) {
        WCHAR buf[10] = {u'x', u'y'};
        SetLastError(0);
        EXPECT_EQ(LoadStringW(Module(), id, buf, 10), 0) << "string " << id;
        EXPECT_EQ(buf[0], 0) << "string " << id;
        EXPECT_NE(GetLastError(), 0u) << "string " << id;
    }
}

TEST(Strings, BadArgumentsFailWithoutWriting) {
    EXPECT_EQ(LoadStringW(Module(), IDS_APP_TITLE, nullptr, 10), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    QUILLON_RESOURCE_MODULE stray = {QUILLON_RESOURCE_MAGIC, 0, nullptr, "stray"};
    WCHAR buf[10];
    EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(&stray), IDS_APP_TITLE, buf, 10), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

struct FindCase {
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;  // 0: found
};

TEST(Directory, FindResourceFindsWhatTheScriptHoldsAndNamesWhatIsMissing) {
    const FindCase cases[] = {
        {MAKEINTRESOURCEW(IDD_ABOUTBOX), RT_DIALOG, 0},
        {MAKEINTRESOURCEW(IDD_OPTIONS_UPRIGHT), RT_DIALOG, 0},
        {MAKEINTRESOURCEW(IDD_OPTIONS_WIDE), RT_DIALOG, 0},
        {u"#113", RT_DIALOG, 0},
        {MAKEINTRESOURCEW(IDR_MENU), RT_MENU, 0},
        {MAKEINTRESOURCEW(IDR_ACCELERATORS), RT_ACCELERATOR, 0},
        {MAKEINTRESOURCEW(IDI_QUILLON), RT_GROUP_ICON, 0},
        {MAKEINTRESOURCEW(IDI_PORTOPEN), RT_GROUP_ICON, 0},
        {MAKEINTRESOURCEW(IDI_PORTCLOSED), RT_GROUP_ICON, 0},
        {MAKEINTRESOURCEW(IDI_SUSPENDED), RT_GROUP_ICON, 0},
        {MAKEINTRESOURCEW(IDB_BACKGROUND), RT_BITMAP, 0},
        {MAKEINTRESOURCEW(1), RT_STRING, 0},
        {MAKEINTRESOURCEW(104), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {u"ABOUTBOX", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {u"#", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {u"#1x3", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEW(103), RT_CURSOR, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {MAKEINTRESOURCEW(103), u"DIALOG", ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const FindCase& c : cases) {
        SetLastError(0);
        HRSRC r = FindResourceW(Module(), c.name, c.type);
        if (c.error == 0) {
            ASSERT_NE(r, nullptr);
            HGLOBAL g = LoadResource(Module(), r);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(LockResource(g), g);
            EXPECT_GT(SizeofResource(Module(), r), 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(g) % 4, 0u) << "resource data is 4-aligned";
        } else {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST(Directory, LoadResourceRefusesAnEntryOfAnotherModuleOrNone) {
    HRSRC r = FindResourceW(Module(), MAKEINTRESOURCEW(IDR_MENU), RT_MENU);
    ASSERT_NE(r, nullptr);
    QUILLON_RESOURCE_ENTRY other = {4, 102, nullptr, 0};
    EXPECT_EQ(LoadResource(Module(), reinterpret_cast<HRSRC>(&other)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SizeofResource(Module(), nullptr), 0u);
    EXPECT_EQ(LoadResource(nullptr, r), LoadResource(Module(), r));
}

}  // namespace

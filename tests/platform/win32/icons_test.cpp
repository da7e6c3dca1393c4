// The Windows icons: the tray's pictures load at the small icon size of the screen's DPI,
// in full colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/wince.h"
#include "resources/resource.h"

namespace {

struct Loaded {
    int width = 0, height = 0;
    bool alpha = false;  // a picture of its own alpha: some pixel opaque by its alpha byte
};

Loaded LoadSmall(WORD id) {
    Loaded out;
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    ICONINFO info = {};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return out;
    BITMAP bitmap = {};
    if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) != 0) {
        out.width = bitmap.bmWidth;
        out.height = bitmap.bmHeight;
        // As 32-bit pixels: a 16-colour picture comes out with every alpha byte 0.
        BITMAPINFO format = {};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = bitmap.bmWidth;
        format.bmiHeader.biHeight = -bitmap.bmHeight;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<BYTE> pixels(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight * 4);
        HDC screen = GetDC(nullptr);
        if (GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS) != 0)
            for (size_t i = 3; i < pixels.size(); i += 4) out.alpha = out.alpha || pixels[i] == 255;
        ReleaseDC(nullptr, screen);
    }
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    return out;
}

const WORD kTrayIcons[] = {IDI_PORTOPEN, IDI_PORTCLOSED, IDI_SUSPENDED, IDI_QUILLON};

TEST(Icons, TheSmallIconsLoadAtTheSmallIconSizeInFullColour) {
    const int size = GetSystemMetrics(SM_CXSMICON);
    for (WORD id : kTrayIcons) {
        SCOPED_TRACE(testing::Message() << "icon " << id);
        Loaded icon = LoadSmall(id);
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
        EXPECT_TRUE(icon.alpha) << "a full-colour picture with its alpha";
    }
}

// Run in a process of its own that starts at 144 DPI: it ends with the width of each icon.
TEST(Icons, WidthAtTheDpiOfThisProcess) {
    const char* which = std::getenv("QUILLON_ICON_WIDTH_OF");
    if (which == nullptr) GTEST_SKIP() << "run by the test below";
    std::exit(LoadSmall(static_cast<WORD>(std::atoi(which))).width);
}

// The DPI a process starts with is the user's LogPixels.
class AtDpi {
public:
    explicit AtDpi(DWORD dpi) {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                        nullptr);
        DWORD size = sizeof old_;
        had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_), &size) ==
               ERROR_SUCCESS;
        RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    }
    ~AtDpi() {
        if (had_)
            RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_), sizeof old_);
        else
            RegDeleteValueW(key_, L"LogPixels");
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    DWORD old_ = 0;
    bool had_ = false;
};

DWORD WidthInAProcessOfItsOwn(WORD id) {
    SetEnvironmentVariableW(L"QUILLON_ICON_WIDTH_OF", std::to_wstring(id).c_str());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=Icons.WidthAtTheDpiOfThisProcess";
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    BOOL made = CreateProcessW(self, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process);
    SetEnvironmentVariableW(L"QUILLON_ICON_WIDTH_OF", nullptr);
    if (!made) return 0;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

TEST(Icons, AtOneAndAHalfTimesTheDpiTheTrayPicturesLoadAt24Pixels) {
    AtDpi dpi(144);
    for (WORD id : {IDI_PORTOPEN, IDI_SUSPENDED}) EXPECT_EQ(WidthInAProcessOfItsOwn(id), 24u) << "icon " << id;
}

}  // namespace

// Tray tests: an observer of the Linux backend's notification area, the pictures it is
// handed, and the fixture that leaves the area empty after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/linux/tray/tray.h"
#include "platform/wince.h"
#include "platform/wince/test_reach.h"
#include "shell/shell.h"
#include "shell/tray.h"

namespace qtest {

inline HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150)); }
inline DWORD UserObjects() { return GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS); }

// Collects what the observer is handed.
class Recorder {
public:
    Recorder() {
        qp::SetTrayObserver([this](qp::TrayIconState s) {
            std::lock_guard<std::mutex> g(lock_);
            states_.push_back(std::move(s));
        });
    }
    ~Recorder() { qp::SetTrayObserver(nullptr); }
    std::vector<qp::TrayIconState> States() {
        std::lock_guard<std::mutex> g(lock_);
        return states_;
    }

private:
    std::mutex lock_;
    std::vector<qp::TrayIconState> states_;
};

inline qp::PixelImage PictureOf(WORD id) {
    HANDLE h = LoadImageW(QuillonModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0);
    qp::PixelImage p = qp::LookupIcon(static_cast<HICON>(h))->Pixels();
    DestroyIcon(static_cast<HICON>(h));
    return p;
}

class TrayTest : public testing::Test {
protected:
    void SetUp() override { g_hInst = QuillonModuleInstance(); }
    void TearDown() override {
        RemoveTrayIcon();
        EXPECT_TRUE(qp::TrayIcons().empty()) << "each test leaves the area empty";
    }
};

}  // namespace qtest

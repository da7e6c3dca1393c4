// A change of the notification-area icon from another thread (the watchdog's) never waits
// for the UI thread: the picture is handed over by a queued call.
#include <gtest/gtest.h>

#include <thread>

#include "resources/resource.h"
#include "tests/platform/qt/qt_app.h"

namespace {

TEST(TrayHandOverTest, ChangesFromAnotherThreadNeverWaitForTheUiThread) {
    qtest::EnsureQtApplication();
    qtest::RegisterTestClass(u"HandOver");
    HWND h = CreateWindowExW(0, u"HandOver", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    NOTIFYICONDATAW nid = {};
    nid.cbSize = 152;
    nid.hWnd = h;
    nid.uID = 1;
    nid.uFlags = NIF_MESSAGE | NIF_ICON;
    nid.uCallbackMessage = WM_APP;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    // The UI thread does not look at its events while the other thread changes the icon; a
    // change that waited for it would never finish, and neither would the join.
    std::thread watchdog([&] {
        NOTIFYICONDATAW change = nid;
        for (int i = 0; i < 200; ++i) {
            WORD id = i % 2 ? IDI_PORTOPEN : IDI_PORTCLOSED;
            change.hIcon = static_cast<HICON>(
                LoadImageW(QuillonModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
            EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &change));
            DestroyIcon(change.hIcon);
        }
    });
    watchdog.join();
    qtest::PumpPosted();  // the queued hand-overs reach the UI thread and are applied
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
    qtest::PumpPosted();
    DestroyWindow(h);
}

}  // namespace

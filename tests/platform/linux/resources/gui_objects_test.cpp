// Icon and bitmap handles: who owns them, what releases them, and the counts
// GetGuiResources gives while they live.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/linux/resources/resources.h"
#include "platform/wince.h"
#include "platform/wince/test_reach.h"
#include "resources/resource.h"

namespace {

HINSTANCE Module() { return QuillonModuleInstance(); }
DWORD UserObjects() { return GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS); }
DWORD GdiObjects() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }

HICON LoadTrayIcon(WORD id) {
    return static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
}

TEST(GuiObjects, EachLoadedIconCountsUntilDestroyedOnce) {
    const DWORD before = UserObjects();
    HICON a = LoadTrayIcon(104);
    HICON b = LoadTrayIcon(104);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b) << "without LR_SHARED every load is a new icon";
    EXPECT_EQ(UserObjects(), before + 2);
    EXPECT_EQ(GdiObjects(), GdiObjects());
    EXPECT_TRUE(DestroyIcon(a));
    EXPECT_EQ(UserObjects(), before + 1);
    EXPECT_FALSE(DestroyIcon(a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(DestroyIcon(b));
    EXPECT_EQ(UserObjects(), before);
}

TEST(GuiObjects, SharedIconsAreOnePerResourceAndSurviveDestroyIcon) {
    HICON a = LoadIconW(Module(), MAKEINTRESOURCEW(IDI_QUILLON));
    const DWORD after = UserObjects();
    HICON b = LoadIconW(Module(), MAKEINTRESOURCEW(IDI_QUILLON));
    EXPECT_EQ(a, b);
    EXPECT_EQ(UserObjects(), after);
    EXPECT_TRUE(DestroyIcon(a));
    EXPECT_EQ(UserObjects(), after);
    auto icon = qp::LookupIcon(a);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->Pixels().width, 32);
    HANDLE shared16 = LoadImageW(Module(), MAKEINTRESOURCEW(IDI_QUILLON), IMAGE_ICON, 16, 16, LR_SHARED);
    EXPECT_NE(shared16, a) << "shared per size";
}

TEST(GuiObjects, BitmapsCountAsGdiObjectsUntilDeleted) {
    const DWORD gdi = GdiObjects(), user = UserObjects();
    HBITMAP a = LoadBitmapW(Module(), MAKEINTRESOURCEW(IDB_BACKGROUND));
    HBITMAP b = LoadBitmapW(Module(), MAKEINTRESOURCEW(IDB_BACKGROUND));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(GdiObjects(), gdi + 2);
    EXPECT_EQ(UserObjects(), user);
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(GdiObjects(), gdi);
    EXPECT_FALSE(DeleteObject(a));
}

TEST(GuiObjects, ABitmapInUseOutlivesItsHandle) {
    const DWORD gdi = GdiObjects();
    HBITMAP h = LoadBitmapW(Module(), MAKEINTRESOURCEW(IDB_BACKGROUND));
    std::shared_ptr<qp::BitmapObject> inUse = qp::LookupBitmap(h);  // as a device context holds it
    ASSERT_TRUE(inUse);
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_FALSE(qp::LookupBitmap(h));
    EXPECT_EQ(inUse->Pixels().width, 640);
    EXPECT_EQ(GdiObjects(), gdi + 1) << "still alive while used";
    inUse.reset();
    EXPECT_EQ(GdiObjects(), gdi);
}

// The program's own bitmaps are decoded at the first use of their pixels, not at the load
// (a program that starts hidden may never paint its background): their size is known at
// once, threads that ask together get the one picture, and it is the one decoding the
// resource gives, scaled where the load asked for a size.
TEST(GuiObjects, AProgramBitmapIsDecodedAtItsFirstUseIntoTheSamePicture) {
        for (int cx : {0, 320}) {
        HBITMAP h = static_cast<HBITMAP>(LoadImageW(Module(), MAKEINTRESOURCEW(IDB_BACKGROUND), IMAGE_BITMAP, cx, cx / 2, 0));
        ASSERT_NE(h, nullptr);
        std::shared_ptr<qp::BitmapObject> bitmap = qp::LookupBitmap(h);
        ASSERT_TRUE(bitmap);
        BITMAP bm = {};
        ASSERT_EQ(GetObjectW(h, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmWidth, cx == 0 ? 640 : cx);
        EXPECT_EQ(bm.bmHeight, cx == 0 ? 480 : cx / 2);
        EXPECT_FALSE(bitmap->Decoded()) << cx << ": decoded before its first use";

        const qp::PixelImage* seen[4] = {};
        std::vector<std::thread> askers;
        for (auto& p : seen) askers.emplace_back([&] { p = &bitmap->Pixels(); });
        for (auto& t : askers) t.join();
        EXPECT_TRUE(bitmap->Decoded());
        for (const auto* p : seen) EXPECT_EQ(p, seen[0]) << cx << ": one picture";
        EXPECT_EQ(seen[0]->width, bm.bmWidth);
        EXPECT_EQ(seen[0]->height, bm.bmHeight);

        const QUILLON_RESOURCE_ENTRY* e = nullptr;
        for (DWORD i = 0; i < g_QuillonModule.count; ++i)
            if (g_QuillonModule.entries[i].id == IDB_BACKGROUND && g_QuillonModule.entries[i].type == 2) e = &g_QuillonModule.entries[i];
        ASSERT_NE(e, nullptr);
        qp::PixelImage direct;
        ASSERT_TRUE(qp::DecodeDib(e->data, e->size, false, &direct));
        if (cx != 0) direct = qp::ScaleImage(direct, cx, cx / 2);
        EXPECT_EQ(seen[0]->argb, direct.argb) << cx;
        DeleteObject(h);
    }
}

TEST(GuiObjects, EachCallRefusesTheOtherKindsOfHandle) {
    HICON icon = LoadTrayIcon(105);
    HBITMAP bmp = LoadBitmapW(Module(), MAKEINTRESOURCEW(IDB_BACKGROUND));
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    for (HANDLE h : {static_cast<HANDLE>(icon), event, static_cast<HANDLE>(nullptr)}) {
        SetLastError(0);
        EXPECT_FALSE(DeleteObject(static_cast<HGDIOBJ>(h)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        BITMAP bm;
        EXPECT_EQ(GetObjectW(h, sizeof bm, &bm), 0);
    }
    for (HANDLE h : {static_cast<HANDLE>(bmp), event}) {
        EXPECT_FALSE(DestroyIcon(static_cast<HICON>(h)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_TRUE(qp::LookupIcon(icon)) << "still there after the refusals";
    EXPECT_TRUE(qp::LookupBitmap(bmp));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the event still works";

    DestroyIcon(icon);
    DeleteObject(bmp);
    CloseHandle(event);
}

TEST(GuiObjects, GetObjectTellsItsSizeAndRefusesAShortBuffer) {
    HBITMAP bmp = LoadBitmapW(Module(), MAKEINTRESOURCEW(IDB_BACKGROUND));
    EXPECT_EQ(GetObjectW(bmp, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
    unsigned char small[sizeof(BITMAP)];
    std::fill(std::begin(small), std::end(small), 0xAB);
    EXPECT_EQ(GetObjectW(bmp, sizeof(BITMAP) - 1, small), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[0], 0xAB) << "nothing written";
    EXPECT_EQ(GetObjectW(bmp, -1, small), 0);
    DeleteObject(bmp);
}

TEST(GuiObjects, OnlyThisProcessCanBeAsked) {
    EXPECT_EQ(GetGuiResources(nullptr, GR_USEROBJECTS), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HICON icon = LoadTrayIcon(107);
    EXPECT_GE(UserObjects(), 1u);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), 7), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DestroyIcon(icon);
}

}  // namespace

// Windows and the UI thread's message queue on Qt: creation, sent and posted messages,
// WM_QUIT, other threads, destruction and finding windows.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"
#include "tests/platform/qt/qt_app.h"
#include "tests/support/test_env.h"

namespace {

using qtest::Seen;

// Numbers from WM_APP up are left to applications, so a filter from kProbe to kProbe takes the
// tests' own messages and no system ones.
const UINT kProbe = WM_APP + 1;

// Windows made through Make are noted in made_ and destroyed after the test, while the window
// procedure records the messages it gets in Seen(). Tests compare that record with what the queue
// calls return, which tells a message that ran at once from one still waiting.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtest::EnsureQtApplication();
        Seen().clear();
        qtest::RegisterTestClass(u"MsgTest");
    }
    void TearDown() override {
        // Parents come before their children here, and a parent's end destroys the children. The
        // IsWindow check skips those, the windows a test destroyed itself and the null of a failed
        // creation.
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
        qtest::PumpPending();
        UnregisterClassW(u"MsgTest", nullptr);
    }
    HWND Make(DWORD style = 0, HWND parent = nullptr, LPCWSTR title = u"Probe") {
        HWND h = CreateWindowExW(0, u"MsgTest", title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, parent, nullptr, nullptr, nullptr);
        made_.push_back(h);
        return h;
    }
    // Both bounds are included; the defaults let through all message numbers up to 0xFFFF.
    std::vector<UINT> MessagesOf(HWND h, UINT from = 0, UINT to = 0xFFFF) {
        std::vector<UINT> out;
        for (const auto& m : Seen())
            if (m.hwnd == h && m.message >= from && m.message <= to) out.push_back(m.message);
        return out;
    }
    std::vector<HWND> made_;
};

// What the window procedure could see of its window while WM_CREATE ran.
struct CreateView {
    bool called = false;
    BOOL isWindow = FALSE;
    RECT client{};
    CREATESTRUCTW cs{};
    std::u16string className, title;
    void* param = nullptr;
};
// Global because the window procedure is a plain function and cannot reach the fixture. The test
// that reads it resets it first.
CreateView g_create;

// Notes what it sees in g_create during WM_CREATE and leaves all other messages to RecordingProc,
// so WM_CREATE itself does not appear in Seen() for this class.
LRESULT CALLBACK CreateProbeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        g_create.called = true;
        g_create.isWindow = IsWindow(h);
        GetClientRect(h, &g_create.client);
        g_create.cs = *cs;
        g_create.className = cs->lpszClass;
        g_create.title = cs->lpszName;
        g_create.param = cs->lpCreateParams;
        // A creation parameter of 1, which no real object has as its address, asks for failure: -1
        // refuses the window and 0 accepts it.
        return reinterpret_cast<intptr_t>(cs->lpCreateParams) == 1 ? -1 : 0;
    }
    return qtest::RecordingProc(h, m, w, l);
}

TEST_F(MessagesTest, WmCreateRunsDuringCreationWithTheCreateStruct) {
    qtest::RegisterTestClass(u"CreateProbe", CreateProbeProc);
    int param = 42;
    g_create = CreateView{};
    // The class was registered as "CreateProbe"; the lookup ignores case, and the struct carries
    // the name as the caller wrote it.
    HWND h = CreateWindowExW(0, u"createprobe", u"Title", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, &param);
    made_.push_back(h);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(g_create.called) << "WM_CREATE must be handled before CreateWindowExW returns";
    EXPECT_TRUE(g_create.isWindow);
    EXPECT_EQ(g_create.param, &param);
    EXPECT_EQ(g_create.className, u"createprobe");
    EXPECT_EQ(g_create.title, u"Title");
    EXPECT_EQ(static_cast<DWORD>(g_create.cs.style), static_cast<DWORD>(WS_VISIBLE));
    // CW_USEDEFAULT gives the 640 x 480 the program's picture needs where the screen has room.
    EXPECT_EQ(g_create.cs.cx, 640);
    EXPECT_EQ(g_create.cs.cy, 480);
    EXPECT_EQ(g_create.client.right, 640);
    EXPECT_EQ(g_create.client.bottom, 480);
    // Destroyed here and not left to TearDown, since the class is unregistered on the next line.
    DestroyWindow(h);
    UnregisterClassW(u"CreateProbe", nullptr);
}

// The window exists while WM_CREATE runs, so refusing it must still send WM_DESTROY. By the time
// CreateWindowExW returns null, the handle seen in that message is no longer a window.
TEST_F(MessagesTest, WmCreateReturningMinusOneFailsTheCreation) {
    qtest::RegisterTestClass(u"CreateProbe", CreateProbeProc);
    Seen().clear();
    HWND h = CreateWindowExW(0, u"CreateProbe", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             reinterpret_cast<void*>(1));
    EXPECT_EQ(h, nullptr);
    ASSERT_FALSE(Seen().empty());
    EXPECT_EQ(Seen().back().message, static_cast<UINT>(WM_DESTROY));
    EXPECT_FALSE(IsWindow(Seen().back().hwnd));
    UnregisterClassW(u"CreateProbe", nullptr);
}

TEST_F(MessagesTest, CreationFailsForAnUnknownClassAndOffTheUiThread) {
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    // Starts as a non-null value, so the null checked below must have come from the call.
    HWND fromThread = reinterpret_cast<HWND>(1);
    DWORD error = 0;
    std::thread([&] {
        fromThread = CreateWindowExW(0, u"MsgTest", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // The last error is kept per thread, so it has to be read on the thread that made the
        // call.
        error = GetLastError();
    }).join();
    EXPECT_EQ(fromThread, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(MessagesTest, SentMessagesRunAtOncePostedOnesInOrder) {
    HWND h = Make();
    Seen().clear();
    SendMessageW(h, kProbe, 1, 0);
    ASSERT_EQ(MessagesOf(h, kProbe, kProbe).size(), 1u) << "a sent message runs before SendMessageW returns";
    for (WPARAM i = 2; i <= 5; ++i) ASSERT_TRUE(PostMessageW(h, kProbe, i, static_cast<LPARAM>(i * 10)));
    EXPECT_EQ(MessagesOf(h, kProbe, kProbe).size(), 1u) << "posted messages wait for the loop";
    MSG msg;
    for (WPARAM i = 2; i <= 5; ++i) {
        // The filter keeps other messages out of the sequence. The values 2 to 5 with lParam 20 to
        // 50 show that order and both parameters survive the queue.
        ASSERT_EQ(GetMessageW(&msg, nullptr, kProbe, kProbe), 1);
        EXPECT_EQ(msg.hwnd, h);
        EXPECT_EQ(msg.wParam, i);
        EXPECT_EQ(msg.lParam, static_cast<LPARAM>(i * 10));
    }
}

// WM_QUIT is held back while posted messages remain: probe 1, quit 7, probe 2 come out as 1, 2 and
// then the quit with 7 in wParam.
TEST_F(MessagesTest, QuitEndsGetMessageOnceThePostedMessagesAreTaken) {
    HWND h = Make();
    PostMessageW(h, kProbe, 1, 0);
    PostQuitMessage(7);
    PostMessageW(h, kProbe, 2, 0);
    MSG msg;
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT comes once";
}

// The UI thread waits inside GetMessageW while the queue is empty; every post from another
// thread must wake it. A lost wake-up would hang this test.
TEST_F(MessagesTest, PostsFromAnotherThreadWakeAWaitingLoop) {
    HWND h = Make();
    const int kCount = 2000;
    // Holds the poster back until this thread is about to enter its loop, so that posting and
    // waiting overlap.
    std::atomic<bool> go{false};
    std::thread poster([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kCount; ++i) PostMessageW(h, kProbe, static_cast<WPARAM>(i), 0);
    });
    go = true;
    MSG msg;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(GetMessageW(&msg, h, kProbe, kProbe), 1);
        // Messages of one thread must arrive in the order of posting, none lost or doubled, so the
        // i-th one carries i.
        ASSERT_EQ(msg.wParam, static_cast<WPARAM>(i));
    }
    poster.join();
}

TEST_F(MessagesTest, SendMessageFromAnotherThreadFailsInsteadOfBlocking) {
    HWND h = Make();
    Seen().clear();
    // Starts at 1 so that the 0 checked below is known to be the call's own result.
    LRESULT result = 1;
    DWORD error = 0;
    std::thread([&] {
        result = SendMessageW(h, kProbe, 0, 0);
        error = GetLastError();
    }).join();  // would hang if it waited for the UI thread, which is joining it
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_TRUE(MessagesOf(h, kProbe, kProbe).empty());
}

TEST_F(MessagesTest, DestroyingDropsQueuedMessagesAndRefusesNewOnes) {
    HWND h = Make();
    PostMessageW(h, kProbe, 1, 0);
    // This clears only the record of messages already handled; the probe posted above is still in
    // the queue.
    Seen().clear();
    ASSERT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessageW(h, kProbe, 2, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // If the probe had outlived its window, it would be delivered here and show in the record.
    qtest::PumpPosted();
    EXPECT_TRUE(MessagesOf(h, kProbe, kProbe).empty());
}

// The order is top, child, grandchild: each window hears of its end while its children still
// exist, and one DestroyWindow call ends all three.
TEST_F(MessagesTest, DestroySendsWmDestroyToTheWindowBeforeItsChildren) {
    HWND top = Make();
    HWND child = Make(WS_CHILD | WS_VISIBLE, top);
    HWND grandchild = Make(WS_CHILD, child);
    Seen().clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<HWND> order;
    for (const auto& m : Seen())
        if (m.message == WM_DESTROY) order.push_back(m.hwnd);
    EXPECT_EQ(order, (std::vector<HWND>{top, child, grandchild}));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandchild));
}

TEST_F(MessagesTest, WmCloseGoesToDefWindowProcWhichDestroys) {
    HWND h = Make(WS_VISIBLE);
    Seen().clear();
    PostMessageW(h, WM_CLOSE, 0, 0);
    ASSERT_TRUE(qtest::PumpUntil([&] { return !IsWindow(h); }));
    // WM_DESTROY is 0x0002 and WM_CLOSE 0x0010, so the range also takes in WM_SIZE and WM_PAINT;
    // one of those here would fail the comparison.
    EXPECT_EQ(MessagesOf(h, WM_DESTROY, WM_CLOSE), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
}

TEST_F(MessagesTest, FindWindowMatchesClassNamesWithoutRegardToCase) {
    HWND top = Make(0, nullptr, u"Probe");
    HWND child = Make(WS_CHILD, top, u"Child");
    // A null title matches any title, and a null result means nothing was found. "MsgTes" shows
    // that a prefix is no match, and "Child" that child windows are not searched.
    struct Case {
        LPCWSTR cls;
        LPCWSTR title;
        HWND expected;
    } cases[] = {
        {u"MsgTest", nullptr, top},  {u"msgtest", nullptr, top},  {u"MSGTEST", u"Probe", top},
        {u"MsgTest", u"Other", nullptr}, {u"MsgTes", nullptr, nullptr}, {u"MsgTest", u"Child", nullptr},
    };
    // The failure label copies seven characters of the class name: all of "MsgTest", or "MsgTes"
    // with its terminator. A new row needs a name of at least six characters.
    for (const Case& c : cases)
        EXPECT_EQ(FindWindowW(c.cls, c.title), c.expected) << std::string(c.cls, c.cls + 7);
    (void)child;
}

TEST_F(MessagesTest, WindowsKeepTheirPlaceAndSize) {
    HWND h = CreateWindowExW(0, u"MsgTest", u"", 0, 30, 40, 300, 200, nullptr, nullptr, nullptr, nullptr);
    made_.push_back(h);
    HWND child = CreateWindowExW(0, u"MsgTest", u"", WS_CHILD, 5, 6, 50, 60, h, nullptr, nullptr, nullptr);
    RECT rc;
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    // GetWindowRect gives screen coordinates instead, which is where 30 and 40 appear.
    ASSERT_TRUE(GetClientRect(h, &rc));
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 200);
    ASSERT_TRUE(GetWindowRect(h, &rc));
    EXPECT_EQ(rc.left, 30);
    EXPECT_EQ(rc.top, 40);
    EXPECT_EQ(GetParent(child), h);
    EXPECT_EQ(GetParent(h), nullptr);
    // SWP_NOMOVE makes the zeros for the position count for nothing; only the size changes.
    ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 0, 400, 250, SWP_NOMOVE | SWP_NOZORDER));
    ASSERT_TRUE(GetClientRect(h, &rc));
    EXPECT_EQ(rc.right, 400);
    EXPECT_EQ(rc.bottom, 250);
    // Resizing the parent does not stretch the child, which keeps its width of 50.
    ASSERT_TRUE(GetClientRect(child, &rc));
    EXPECT_EQ(rc.right, 50);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
}

}  // namespace

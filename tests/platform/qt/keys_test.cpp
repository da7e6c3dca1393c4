// Qt key input as key messages, TranslateMessage, and the accelerators of the program's
// table 3 (Alt+"/" is About, Alt+F4 is Exit).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/wince/test_reach.h"
#include "resources/resource.h"
#include "tests/platform/qt/qt_app.h"

namespace {

using qtest::Seen;

// Each test sends Qt key events to a window with Press, drains the queue with RunLoop and then
// reads what the window procedure recorded in Seen(). That record is shared by all windows and
// tests, so it is cleared before each round of keys whose result is checked.
class KeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtest::EnsureQtApplication();
        qtest::RegisterTestClass(u"KeyTest");
        top_ = Make(0, nullptr);
        // Cleared after the window is made, so the messages of its creation do not count as a
        // test's own.
        Seen().clear();
        table_ = LoadAcceleratorsW(QuillonModuleInstance(), MAKEINTRESOURCEW(IDR_ACCELERATORS));
        ASSERT_NE(table_, nullptr);
    }
    void TearDown() override {
        // Destroying the top window takes its children along, so a test need not destroy a child
        // itself. Windows go before their class, which must have none left when it is
        // unregistered.
        DestroyWindow(top_);
        DestroyAcceleratorTable(table_);
        UnregisterClassW(u"KeyTest", nullptr);
    }
    HWND Make(DWORD style, HWND parent) {
        return CreateWindowExW(0, u"KeyTest", u"", style, 0, 0, 200, 100, parent, nullptr, nullptr, nullptr);
    }
    // Both events are delivered before this returns, so the release is already waiting when
    // RunLoop takes the press. sendEvent does not take ownership, which lets the events live on
    // the stack.
    static void Press(HWND h, int key, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(qtest::WidgetOf(h), &down);
        QCoreApplication::sendEvent(qtest::WidgetOf(h), &up);
    }
    // The program's loop: accelerators for the message's own window (or the given one),
    // then TranslateMessage and DispatchMessageW, until the queue is empty.
    void RunLoop(HWND acceleratorWindow = nullptr) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            HWND target = acceleratorWindow ? acceleratorWindow : msg.hwnd;
            // A key that becomes a command is used up here: it gets no character message and is
            // not dispatched, so the window procedure sees WM_COMMAND in its place.
            if (TranslateAcceleratorW(target, table_, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // WM_COMMAND is kept along with the key messages so that a key wrongly taken as an accelerator
    // shows up in the tests' counts and order.
    std::vector<qtest::SeenMessage> Keyboard() {
        std::vector<qtest::SeenMessage> out;
        for (const auto& m : Seen())
            if ((m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) || m.message == WM_COMMAND) out.push_back(m);
        return out;
    }
    std::vector<WORD> Commands(HWND h) {
        std::vector<WORD> out;
        for (const auto& m : Seen())
            if (m.hwnd == h && m.message == WM_COMMAND) out.push_back(LOWORD(m.wParam));
        return out;
    }
    HWND top_ = nullptr;
    HACCEL table_ = nullptr;
};

// The key messages carry the key code 'A' (0x41) whatever the case, while WM_CHAR carries the text
// 'a' (0x61). The character has to overtake the WM_KEYUP that Press has already queued.
TEST_F(KeysTest, AKeyBecomesKeyDownCharAndKeyUp) {
    Press(top_, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    RunLoop();
    auto keys = Keyboard();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(keys[1].message, static_cast<UINT>(WM_CHAR)) << "TranslateMessage puts the character first";
    EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>('a'));
    EXPECT_EQ(keys[2].message, static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(keys[2].wParam, static_cast<WPARAM>('A'));
    EXPECT_NE(static_cast<DWORD>(keys[2].lParam) & (1u << 31), 0u) << "a release has the transition bit";
}

TEST_F(KeysTest, KeysWithAltAreSystemKeysWithTheContextBit) {
    Press(top_, Qt::Key_X, Qt::AltModifier, QStringLiteral("x"));
    RunLoop();
    auto keys = Keyboard();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].message, static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(keys[1].message, static_cast<UINT>(WM_SYSCHAR));
    EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>('x'));
    // Bit 29 of lParam is the context code, set while Alt is held.
    EXPECT_NE(static_cast<DWORD>(keys[1].lParam) & (1u << 29), 0u);
    EXPECT_EQ(keys[2].message, static_cast<UINT>(WM_SYSKEYUP));
}

// Modifiers must match exactly: Alt+F4 gives IDM_EXIT, but one more modifier, as in Ctrl+Alt+F4,
// gives nothing. An empty list means that no command may arrive.
TEST_F(KeysTest, TheProgramsAcceleratorsMatchAltWithTheirKeyOnly) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        std::vector<WORD> commands;
    } cases[] = {
        {"Alt+/", Qt::Key_Slash, Qt::AltModifier, "/", {IDM_ABOUT}},
        {"/", Qt::Key_Slash, Qt::NoModifier, "/", {}},
        {"Alt+?", Qt::Key_Question, Qt::AltModifier | Qt::ShiftModifier, "?", {}},
        {"Alt+F4", Qt::Key_F4, Qt::AltModifier, "", {IDM_EXIT}},
        {"F4", Qt::Key_F4, Qt::NoModifier, "", {}},
        {"Ctrl+Alt+F4", Qt::Key_F4, Qt::AltModifier | Qt::ControlModifier, "", {}},
        {"Shift+Alt+F4", Qt::Key_F4, Qt::AltModifier | Qt::ShiftModifier, "", {}},
    };
    for (const Case& c : cases) {
        // Without this the IDM_ABOUT of the first row would still be counted in the second, which
        // expects none.
        Seen().clear();
        Press(top_, c.key, c.mods, QString::fromLatin1(c.text));
        RunLoop();
        EXPECT_EQ(Commands(top_), c.commands) << c.name;
        for (const auto& m : Seen()) {
            if (m.message == WM_COMMAND) {
                // The high word of wParam is 1 for an accelerator and 0 for a menu choice.
                EXPECT_EQ(HIWORD(m.wParam), 1) << "from an accelerator: " << c.name;
            }
        }
    }
}

TEST_F(KeysTest, AcceleratorsTranslateOnlyTheWindowsOwnMessages) {
    HWND other = Make(0, nullptr);
    HWND child = Make(WS_CHILD | WS_VISIBLE, top_);

    Press(other, Qt::Key_F4, Qt::AltModifier, QString());
    // The loop translates for top_ while the key belongs to the other window, so neither of them
    // may get a command.
    RunLoop(top_);
    EXPECT_TRUE(Commands(top_).empty()) << "a key of another window is no command of this one";
    EXPECT_TRUE(Commands(other).empty());

    Seen().clear();
    Press(child, Qt::Key_F4, Qt::AltModifier, QString());
    RunLoop(top_);
    EXPECT_EQ(Commands(top_), std::vector<WORD>{IDM_EXIT}) << "a child's key is the window's own";
    // This is a top-level window of its own, so destroying top_ in TearDown would leave it alive
    // and its class in use.
    DestroyWindow(other);
}

}  // namespace

// The command bar: a menu bar across the top of its window whose items post WM_COMMAND to
// the window, and a close button that posts WM_CLOSE.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "platform/qt/command_bar.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"
#include "resources/resource.h"
#include "tests/platform/qt/qt_app.h"

namespace {

using qtest::Seen;

// Drives the command bar through the platform's window calls and checks the result from two sides:
// the Qt widgets behind the bar, and the messages recorded in Seen. Each test gets a new owner
// window, 320 by 240, with a bar in it. Triggering a menu item or clicking the button only posts a
// message, so a test has to pump the queue before it looks for the message in Seen.
class CommandBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtest::EnsureQtApplication();
        qtest::RegisterTestClass(u"BarOwner");
        owner_ = CreateWindowExW(0, u"BarOwner", u"", 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        bar_ = CommandBar_Create(nullptr, owner_, 1);
        ASSERT_NE(bar_, nullptr);
        // Drops the messages from creating the windows, so a test finds only what it caused
        // itself.
        Seen().clear();
    }
    void TearDown() override {
        // The close button test has already destroyed the window by now. A window that is left
        // must go first, as a class can't be unregistered while it has windows.
        if (IsWindow(owner_)) DestroyWindow(owner_);
        UnregisterClassW(u"BarOwner", nullptr);
    }
    QMenuBar* MenuBar() { return qp::CommandBarOf(bar_)->MenuBar(); }
    // Finds an entry by its exact text, ampersand included. An empty item gives the top-level
    // entry itself, and null means that nothing matched.
    QAction* Item(const QString& menu, const QString& item) {
        for (QAction* top : MenuBar()->actions()) {
            if (top->text() != menu) continue;
            if (item.isEmpty()) return top;
            for (QAction* a : top->menu()->actions())
                if (a->text() == item) return a;
        }
        return nullptr;
    }
    // Keeps the order of arrival, so comparing the whole list also checks the order of the
    // commands.
    std::vector<WPARAM> Commands() {
        std::vector<WPARAM> out;
        for (const auto& m : Seen())
            if (m.hwnd == owner_ && m.message == WM_COMMAND) out.push_back(m.wParam);
        return out;
    }
    HWND owner_ = nullptr;
    HWND bar_ = nullptr;
};

TEST_F(CommandBarTest, ItemsOfAMenuBuiltInCodePostTheirIds) {
    HMENU menu = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 7001, u"&Open");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING | MF_GRAYED, 7002, u"Gone");
    // With MF_POPUP the id parameter carries the submenu's handle, hence the cast.
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
    AppendMenuW(menu, MF_STRING, 7003, u"Top");
    // With no module given, the name parameter carries a menu handle instead of a resource name.
    ASSERT_TRUE(CommandBar_InsertMenubarEx(bar_, nullptr, reinterpret_cast<LPWSTR>(menu), 0));

    ASSERT_NE(Item("&File", "&Open"), nullptr);
    // Three, because the separator counts as an action too, beside "&Open" and "Gone".
    EXPECT_EQ(Item("&File", QString())->menu()->actions().size(), 3);
    EXPECT_FALSE(Item("&File", "Gone")->isEnabled());
    Item("&File", "&Open")->trigger();
    Item("Top", QString())->trigger();
    EXPECT_TRUE(Commands().empty()) << "posted, not sent from inside Qt";
    qtest::PumpPosted();
    // The high word is 0 for a command from a menu, so each value equals the plain id.
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{MAKEWPARAM(7001, 0), MAKEWPARAM(7003, 0)}));
    for (const auto& m : Seen()) {
        if (m.message == WM_COMMAND) {
            EXPECT_EQ(m.lParam, 0);
        }
    }
}

TEST_F(CommandBarTest, TheProgramsMenuHasFileAndHelpWithTheirCommands) {
    ASSERT_TRUE(CommandBar_InsertMenubar(bar_, QuillonModuleInstance(), IDR_MENU, 0));
    QStringList titles;
    for (QAction* a : MenuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Help"}));
    struct Case {
        const char* menu;
        const char* item;
        WORD id;
    } cases[] = {{"&File", "E&xit", IDM_EXIT}, {"&File", "Options", IDM_OPTIONS},
                 {"&File", "Hide", IDM_HIDE}, {"&Help", "&About", IDM_ABOUT}};
    // Filled in the order of the triggers. The queue is pumped only after the last one, so the
    // posted commands must come out in that same order.
    std::vector<WPARAM> expected;
    for (const Case& c : cases) {
        QAction* a = Item(c.menu, c.item);
        ASSERT_NE(a, nullptr) << c.item;
        a->trigger();
        expected.push_back(MAKEWPARAM(c.id, 0));
    }
    qtest::PumpPosted();
    EXPECT_EQ(Commands(), expected);
}

TEST_F(CommandBarTest, TheCloseButtonPostsWmCloseWhichDestroysTheWindow) {
    auto* close = qp::CommandBarOf(bar_)->findChild<QToolButton*>("closeButton");
    ASSERT_NE(close, nullptr);
    // isHidden tells the button's own state. isVisible would be false anyway, as the owner window
    // is created without WS_VISIBLE.
    EXPECT_TRUE(close->isHidden()) << "no close button before the adornments";
    ASSERT_TRUE(CommandBar_AddAdornments(bar_, 0, 0));
    EXPECT_FALSE(close->isHidden());
    EXPECT_EQ(qp::CommandBarOf(bar_)->findChild<QToolButton*>("okButton"), nullptr);
    EXPECT_EQ(qp::CommandBarOf(bar_)->findChild<QToolButton*>("helpButton"), nullptr);
    close->click();
    // The click only posts WM_CLOSE. Pumping goes on until handling it has destroyed the window,
    // so both messages are in Seen by then.
    qtest::PumpUntil([&] { return !IsWindow(owner_); });
    std::vector<UINT> seen;
    for (const auto& m : Seen())
        if (m.hwnd == owner_ && (m.message == WM_CLOSE || m.message == WM_DESTROY)) seen.push_back(m.message);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(bar_)) << "the bar goes with its window";
}

TEST_F(CommandBarTest, TheBarSpansTheTopOfItsWindowAndFollowsItsWidth) {
    CommandBar_InsertMenubar(bar_, QuillonModuleInstance(), IDR_MENU, 0);
    CommandBar_AddAdornments(bar_, 0, 0);
    RECT rc;
    ASSERT_TRUE(GetClientRect(bar_, &rc));
    EXPECT_EQ(rc.right, 320);
    EXPECT_GT(rc.bottom, 10);
    EXPECT_EQ(CommandBar_Height(bar_), rc.bottom);
    EXPECT_EQ(GetParent(bar_), owner_);
    // SWP_NOMOVE makes the two zeros count for nothing, and only the width changes, from 320 to
    // 500. No messages are pumped before the next check, so the bar must follow within this call.
    SetWindowPos(owner_, nullptr, 0, 0, 500, 240, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(GetClientRect(bar_, &rc));
    EXPECT_EQ(rc.right, 500);
    ASSERT_TRUE(GetClientRect(owner_, &rc));
    EXPECT_EQ(rc.bottom, 240) << "the bar takes nothing from the window's client area";
    EXPECT_TRUE(CommandBar_Show(bar_, FALSE));
    EXPECT_FALSE(IsWindowVisible(bar_));
}

}  // namespace

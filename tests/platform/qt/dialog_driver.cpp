// Dialog tests: driving a modal dialog as a user does while its loop runs.
#include "tests/platform/qt/dialog_driver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "platform/qt/window_table.h"
#include "platform/wince/backends.h"

namespace qtest {
namespace {

const UINT kMarker = WM_APP + 0x3F1;
DialogDriver* g_driver = nullptr;  // the one that runs now

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QObject* TimerContext() {
    static QObject* context = new QObject;
    return context;
}

bool IsDialog(const qp::Window& w) {
    return w.cls && qp::SameClassName(w.cls->name, u"#32770") && !w.destroying;
}

}  // namespace

// Lets the marker window's procedure reach the driver's private step.
struct DriverAccess {
    static LRESULT CALLBACK MarkerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == kMarker && g_driver != nullptr) {
            g_driver->AfterPosted();
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
};

DialogDriver::DialogDriver(std::vector<DialogStep> steps) : steps_(std::move(steps)) {}

DialogDriver::~DialogDriver() {
    if (g_driver == this) g_driver = nullptr;
    if (marker_) DestroyWindow(marker_);
}

void DialogDriver::Start() {
    g_driver = this;
    deadline_ = NowMs() + 20000;
    QTimer::singleShot(0, TimerContext(), [] {
        if (g_driver) g_driver->RunStep();
    });
}

void DialogDriver::RunStep() {
    if (Finished()) return;
    if (NowMs() > deadline_) {
        timedOut_ = true;
        ADD_FAILURE() << "dialog step " << next_ << " could not run within 20 s";
        for (const auto& w : qp::LocalWindows())
            if (IsDialog(*w)) EndDialog(w->hwnd, -2);
        PostQuitMessage(99);  // and a program's loop, if one runs
        return;
    }
    if (!steps_[next_]()) {
        QTimer::singleShot(20, TimerContext(), [] {
            if (g_driver) g_driver->RunStep();
        });
        return;
    }
    ++next_;
    if (Finished()) return;
    // The next step waits for what this one posted: the marker comes after it. Made only
    // now, so that a program's main window is older than it (SIGTERM closes the oldest).
    if (marker_ == nullptr) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DriverAccess::MarkerProc;
        wc.lpszClassName = u"DialogDriverMarker";
        RegisterClassW(&wc);  // once per process; later calls find it taken
        marker_ = CreateWindowExW(0, u"DialogDriverMarker", u"", 0, 0, 0, 1, 1, nullptr, nullptr,
                                  nullptr, nullptr);
    }
    PostMessageW(marker_, kMarker, 0, 0);
}

void DialogDriver::AfterPosted() {
    QTimer::singleShot(0, TimerContext(), [] {
        if (g_driver) g_driver->RunStep();
    });
}

HWND FindShownDialog(LPCWSTR title) {
    for (const auto& w : qp::LocalWindows())
        if (IsDialog(*w) && w->title == title && w->widget && w->widget->isVisible()) return w->hwnd;
    return nullptr;
}

QWidget* ControlWidget(HWND hDlg, int id) {
    std::shared_ptr<qp::Window> w = qp::GetLocalWindow(GetDlgItem(hDlg, id));
    return w ? w->widget : nullptr;
}

bool DialogActive(HWND hDlg) {
    std::shared_ptr<qp::Window> w = qp::GetLocalWindow(hDlg);
    return w && w->widget && QApplication::activeWindow() == w->widget;
}

QWidget* FocusedWidget() { return QApplication::focusWidget(); }

std::u16string TextOf(HWND hwnd) {
    WCHAR buf[512];
    int n = GetWindowTextW(hwnd, buf, 512);
    return std::u16string(buf, static_cast<size_t>(n > 0 ? n : 0));
}

void ClickControl(HWND hDlg, int id) {
    QWidget* w = ControlWidget(hDlg, id);
    ASSERT_NE(w, nullptr) << "control " << id;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

void KeyInto(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(w, key, modifiers);
}

void TypeInto(QWidget* w, const QString& text) { QTest::keyClicks(w, text); }

// ---- templates built in memory ----

TemplateBuilder::TemplateBuilder(DWORD style, short cx, short cy, const std::u16string& title,
                                 WORD pointSize, DWORD exStyle) {
    Dword(style | DS_SETFONT);
    Dword(exStyle);
    countAt_ = words_.size();
    Word(0);  // items, counted by Add
    Word(0);
    Word(0);
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0);  // no menu
    Word(0);  // no class
    Text(title);
    Word(pointSize);
    Text(u"System");
}

TemplateBuilder& TemplateBuilder::Add(WORD cls, WORD id, DWORD style, short x, short y, short cx,
                                      short cy, const std::u16string& text) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(id);
    Word(0xFFFF);
    Word(cls);
    Text(text);
    Word(0);  // no creation data
    ++words_[countAt_];
    return *this;
}

LPCDLGTEMPLATEW TemplateBuilder::Get() { return reinterpret_cast<LPCDLGTEMPLATEW>(words_.data()); }

void TemplateBuilder::Word(WORD w) { words_.push_back(w); }
void TemplateBuilder::Dword(DWORD d) {
    Word(static_cast<WORD>(d & 0xFFFF));
    Word(static_cast<WORD>(d >> 16));
}
void TemplateBuilder::Text(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    Word(0);
}
void TemplateBuilder::Align() {
    if (words_.size() % 2) Word(0);
}

LPCDLGTEMPLATEW ProgramTemplate(WORD id) {
    HINSTANCE inst = QuillonModuleInstance();
    HRSRC found = FindResourceW(inst, MAKEINTRESOURCEW(id), RT_DIALOG);
    return static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(inst, found)));
}

}  // namespace qtest

// Qt tests: the application of the test process and a message pump.
#include <QApplication>
#include <cstdlib>

#include "platform/qt/backend.h"
#include "platform/qt/window_table.h"
#include "platform/wince/test_reach.h"
#include "tests/platform/qt/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb.h"

namespace qtest {

// Sets up the process-wide QApplication and gives tests a Win32 message loop to drive it, with a
// recording window procedure beside it. EnsureQtApplication comes before any window is made; the
// pumping functions build on each other, from draining the queue once, to repeating that until a
// condition holds, to waiting for a marker message. The recorded messages are one list for the
// whole process, which tests clear themselves.
void EnsureQtApplication() {
    static QApplication* app = nullptr;
    if (app != nullptr) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "quillon-test";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);  // never deleted: widgets of a failed test may remain
    QApplication::setQuitOnLastWindowClosed(false);
    qp::StartQtBackend();
}

void PumpPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {  // left for the test to see
            PostQuitMessage(static_cast<int>(msg.wParam));
            // Stops here, as another round would take out the quit message just put back and never
            // end.
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    return WaitUntil([&] {
        PumpPending();
        return condition();
    }, limit);
}

namespace {
bool g_markerSeen = false;
const UINT kMarker = WM_APP + 0x3FF;
LRESULT CALLBACK MarkerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kMarker) g_markerSeen = true;
    return DefWindowProcW(h, m, w, l);
}
}  // namespace

// Posted messages come out in order, so once the marker arrives those posted earlier have been
// dispatched. The marker window belongs to the thread that called first, so later calls must come
// from that thread too. If the time limit passes, it returns without saying so.
void PumpPosted() {
    static HWND marker = nullptr;
    if (marker == nullptr) {
        RegisterTestClass(u"PumpMarker", MarkerProc, 0);
        marker = CreateWindowExW(0, u"PumpMarker", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }
    g_markerSeen = false;
    PostMessageW(marker, kMarker, 0, 0);
    PumpUntil([] { return g_markerSeen; });
}

QWidget* WidgetOf(HWND hwnd) {
    std::shared_ptr<qp::Window> w = qp::GetLocalWindow(hwnd);
    return w ? w->widget : nullptr;
}

std::vector<SeenMessage>& Seen() {
    static std::vector<SeenMessage> seen;
    return seen;
}

LRESULT CALLBACK RecordingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Seen().push_back({hWnd, msg, wParam, lParam});
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

void RegisterTestClass(LPCWSTR name, WNDPROC proc, UINT style) {
    WNDCLASSW wc = {};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

int OnAPrivateQtDesktop(const std::function<void()>& body) {
    return OnAPrivateDesktop([&] {
        // Overwrites any earlier value, and EnsureQtApplication then leaves it alone because its
        // own setenv does not overwrite.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        EnsureQtApplication();
        body();
    });
}

}  // namespace qtest

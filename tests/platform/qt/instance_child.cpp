// Qt tests: a process of its own for the single-instance tests, as the program starts.
//
//   quillon_test_instance serve shown|hidden
//       Becomes the running instance with a window of class "QUILLON" (shown or hidden) and
//       another window that has the focus, prints "ready", then answers each "report" line
//       on stdin with "visible=<0|1> active=<0|1>" for the QUILLON window. Ends at the end
//       of stdin.
//   quillon_test_instance probe
//       As a second start: looks for the running instance's window by the title "Quillon"
//       and, if found, brings it forward as the program does; prints "found <result>" or
//       "none".
//   quillon_test_instance lockpath
//       Prints the path of the single-instance lock ("" for none).
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/qt/instance.h"
#include "platform/qt/window_table.h"
#include "platform/wince.h"
#include "platform/wince/test_reach.h"

namespace {

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, m, w, l);
}

void Register(LPCWSTR name) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

QWidget* WidgetOf(HWND h) { return qp::GetLocalWindow(h)->widget; }

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

int Serve(bool shown) {
    Register(u"QUILLON");
    Register(u"OtherWindow");
    if (FindWindowW(u"Quillon", nullptr) != nullptr) {
        std::printf("already running\n");
        return 2;
    }
    HWND mainWnd = CreateWindowExW(0, u"QUILLON", u"Quillon", shown ? WS_VISIBLE : 0, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
    HWND other = CreateWindowExW(0, u"OtherWindow", u"Other", WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    // The other window takes the focus, so that bringing the main one forward shows.
    for (int i = 0; i < 2000 && (!WidgetOf(other)->isActiveWindow() || (shown && !WidgetOf(mainWnd)->isVisible())); ++i) {
        Pump();
        SetForegroundWindow(other);
        usleep(1000);
    }
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QSocketNotifier* input = &stdinNotifier;
    std::string line;
    QObject::connect(input, &QSocketNotifier::activated, input, [&] {
        char buf[64];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input->setEnabled(false);
            PostQuitMessage(0);
            return;
        }
        line.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = line.find('\n')) != std::string::npos) {
            if (line.compare(0, nl, "report") == 0) {
                std::printf("visible=%d active=%d\n", WidgetOf(mainWnd)->isVisible() ? 1 : 0,
                            WidgetOf(mainWnd)->isActiveWindow() ? 1 : 0);
                std::fflush(stdout);
            }
            line.erase(0, nl + 1);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

int Probe() {
    Register(u"QUILLON");
    HWND found = FindWindowW(u"Quillon", nullptr);
    if (found == nullptr) {
        std::printf("none\n");
        return 0;
    }
    BOOL ok = SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(found) | 1));
    std::printf("found %d\n", ok ? 1 : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::string mode = argc > 1 ? argv[1] : "";
    int rc = 1;
    if (mode == "serve" && argc > 2) rc = Serve(std::strcmp(argv[2], "shown") == 0);
    else if (mode == "probe") rc = Probe();
    else if (mode == "lockpath") {
        std::printf("%s\n", qp::InstanceLockPath().c_str());
        rc = 0;
    }
    std::fflush(stdout);
    return rc;
}

// Qt tests: the application of the test process and a message pump.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "platform/wince.h"

class QWidget;

namespace qtest {

// Makes this process's QApplication once, on the main thread (offscreen unless
// QT_QPA_PLATFORM says otherwise), and starts the Qt backend.
void EnsureQtApplication();

// OnAPrivateDesktop (tests/support/xvfb.h) with this process's QApplication on that
// display (the xcb platform). A process of its own: Qt chooses its kind of tray once per
// process, and the session bus is the process's for good once Qt has connected to it.
int OnAPrivateQtDesktop(const std::function<void()>& body);

// Dispatches what is ready now (TranslateMessage and DispatchMessageW, as a program's loop
// does), without waiting.
void PumpPending();
// Pumps until the condition holds or the limit passes; true when it held.
bool PumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20));
// Pumps until everything posted before this call has been dispatched.
void PumpPosted();

// The widget that shows a window.
QWidget* WidgetOf(HWND hwnd);

// Messages a test window procedure saw, in order.
struct SeenMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<SeenMessage>& Seen();
// A window procedure that records every message in Seen() and passes it to DefWindowProcW.
LRESULT CALLBACK RecordingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Registers a class of that name with RecordingProc (or the procedure given), the white
// brush and CS_HREDRAW | CS_VREDRAW.
void RegisterTestClass(LPCWSTR name, WNDPROC proc = RecordingProc, UINT style = CS_HREDRAW | CS_VREDRAW);

}  // namespace qtest

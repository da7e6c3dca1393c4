// Quillon Qt backend: the message loop of the UI thread over Qt's event processing.
#include "platform/wince/kernel.h"
#include "platform/linux/kernel_objects/errors.h"
#include "platform/qt/message_queue.h"
#include "platform/qt/ui_thread.h"
#include "platform/qt/window_sync.h"
#include "platform/qt/window_table.h"
#include "platform/wince/backends.h"
#include "platform/wince/test_reach.h"

namespace {

bool ValidFilter(HWND hWnd) {
    return hWnd == nullptr || hWnd == reinterpret_cast<HWND>(-1) || qp::GetLocalWindow(hWnd) != nullptr;
}

// What Windows hands out first: posted messages, then the quit flag, then WM_PAINT.
bool TakeNext(HWND hWnd, UINT min, UINT max, bool remove, MSG* out) {
    qp::PrepareToWait();
    qp::ApplyWindowStates();
    if (qp::TakeQueuedMessage(hWnd, min, max, remove, out)) return true;
    int code = 0;
    if (qp::TakeQuitFlag(min, max, remove, &code)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(code), 0, GetTickCount(), {0, 0}};
        return true;
    }
    return qp::TakePaintMessage(hWnd, min, max, out);
}

}  // namespace

// Differs from Windows: only the UI thread has a queue (other threads fail with -1 and
// ERROR_NOT_SUPPORTED); no window procedure is called from inside Qt's event processing,
// what Qt reports is posted instead.
BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (lpMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!qp::OnUiThread()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    if (!ValidFilter(hWnd)) return -1;
    for (;;) {
        if (TakeNext(hWnd, wMsgFilterMin, wMsgFilterMax, true, lpMsg)) return lpMsg->message == WM_QUIT ? 0 : 1;
        qp::ProcessQtEvents(true);
    }
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (lpMsg == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    if (!qp::OnUiThread()) return qp::FailWith(ERROR_NOT_SUPPORTED);
    if (!ValidFilter(hWnd)) return FALSE;
    bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    if (TakeNext(hWnd, wMsgFilterMin, wMsgFilterMax, remove, lpMsg)) return TRUE;
    qp::ProcessQtEvents(false);
    return TakeNext(hWnd, wMsgFilterMin, wMsgFilterMax, remove, lpMsg) ? TRUE : FALSE;
}

// Differs from Windows: a message without a window goes to the UI thread's queue, from
// the UI thread only (other threads have none).
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == nullptr) {
        if (!qp::OnUiThread()) return qp::FailWith(ERROR_NOT_SUPPORTED);
    } else if (!qp::LocalWindowExists(hWnd)) {
        return qp::FailWith(ERROR_INVALID_WINDOW_HANDLE);
    }
    qp::PostQueuedMessage(MSG{hWnd, Msg, wParam, lParam, GetTickCount(), {0, 0}}, false);
    return TRUE;
}

// The flag is the UI thread's, from whichever thread it is set.
void PostQuitMessage(int nExitCode) { qp::SetQuitFlag(nExitCode); }

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!qp::OnUiThread()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    std::shared_ptr<qp::Window> w = qp::GetLocalWindow(hWnd);
    if (!w) return 0;
    return qp::CallWindow(w, Msg, wParam, lParam);
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr || !qp::OnUiThread()) return 0;
    std::shared_ptr<qp::Window> w = qp::GetLocalWindow(lpMsg->hwnd);
    if (!w) return 0;
    return qp::CallWindow(w, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

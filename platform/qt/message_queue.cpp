// Quillon Qt backend: the UI thread's queue of posted messages.
#include <deque>
#include <mutex>

#include "platform/qt/message_queue.h"
#include "platform/qt/ui_thread.h"
#include "platform/qt/window_table.h"

namespace qp {
namespace {

struct Queue {
    std::mutex lock;
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
};

// Never destroyed: other threads may still post while the process exits.
Queue& Q() {
    static Queue* q = new Queue;
    return *q;
}

// hWnd null: every message; (HWND)-1: only those without a window; else that window's
// and its children's.
bool PassesWindowFilter(const MSG& m, HWND hWnd) {
    if (hWnd == nullptr) return true;
    if (hWnd == reinterpret_cast<HWND>(-1)) return m.hwnd == nullptr;
    return m.hwnd != nullptr && IsSelfOrChild(m.hwnd, hWnd);
}

}  // namespace

bool InRange(UINT message, UINT min, UINT max) {
    if (min == 0 && max == 0) return true;
    return message >= min && message <= max;
}

void PostQueuedMessage(const MSG& msg, bool front) {
    Queue& q = Q();
    {
        std::lock_guard<std::mutex> g(q.lock);
        if (front)
            q.posted.push_front(msg);
        else
            q.posted.push_back(msg);
    }
    WakeUiThread();
}

void DropMessagesOf(HWND hwnd) {
    Queue& q = Q();
    std::lock_guard<std::mutex> g(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end();)
        it = it->hwnd == hwnd ? q.posted.erase(it) : it + 1;
}

bool TakeQueuedMessage(HWND hWnd, UINT min, UINT max, bool remove, MSG* out) {
    Queue& q = Q();
    // The window filter looks at the window table; take a copy of the queue's front part
    // under the lock only, so the two locks are never held together.
    std::deque<MSG> snapshot;
    {
        std::lock_guard<std::mutex> g(q.lock);
        if (q.posted.empty()) return false;
        if (hWnd == nullptr) {
            for (auto it = q.posted.begin(); it != q.posted.end(); ++it)
                if (InRange(it->message, min, max)) {
                    *out = *it;
                    if (remove) q.posted.erase(it);
                    return true;
                }
            return false;
        }
        snapshot = q.posted;
    }
    for (const MSG& m : snapshot) {
        if (!InRange(m.message, min, max) || !PassesWindowFilter(m, hWnd)) continue;
        *out = m;
        if (remove) {
            // Only the UI thread takes messages out, so the one found is still queued.
            std::lock_guard<std::mutex> g(q.lock);
            for (auto it = q.posted.begin(); it != q.posted.end(); ++it)
                if (it->hwnd == m.hwnd && it->message == m.message && it->wParam == m.wParam &&
                    it->lParam == m.lParam && it->time == m.time) {
                    q.posted.erase(it);
                    break;
                }
        }
        return true;
    }
    return false;
}

void SetQuitFlag(int code) {
    Queue& q = Q();
    {
        std::lock_guard<std::mutex> g(q.lock);
        q.quit = true;
        q.quitCode = code;
    }
    WakeUiThread();
}

bool TakeQuitFlag(UINT min, UINT max, bool remove, int* code) {
    if (!InRange(WM_QUIT, min, max)) return false;
    Queue& q = Q();
    std::lock_guard<std::mutex> g(q.lock);
    if (!q.quit) return false;
    *code = q.quitCode;
    if (remove) q.quit = false;
    return true;
}

}  // namespace qp

// Quillon Qt backend: the UI thread, and waking it from any thread.
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <atomic>
#include <mutex>

#include "platform/qt/ui_thread.h"

namespace qp {
namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x51);

// The object wake-ups are posted to; it lives on the UI thread.
class Waker : public QObject {
public:
    std::atomic<bool> pending{false};

protected:
    bool event(QEvent* e) override {
        if (e->type() != kWakeEvent) return QObject::event(e);
        pending.store(false);
        return true;
    }
};

// The waker is made on the UI thread and never deleted; the lock keeps a wake-up from
// posting to it while the application goes away.
std::mutex g_wakerLock;
Waker* g_waker = nullptr;
bool g_detached = false;

}  // namespace

void PrepareToWait() {
    std::lock_guard<std::mutex> g(g_wakerLock);
    if (g_waker == nullptr && !g_detached) g_waker = new Waker;
}

bool OnUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void WakeUiThread() {
    std::lock_guard<std::mutex> g(g_wakerLock);
    if (g_waker == nullptr || g_detached) return;  // nobody waits yet: the next wait looks first
    if (g_waker->pending.exchange(true)) return;
    QCoreApplication::postEvent(g_waker, new QEvent(kWakeEvent));
}

void ProcessQtEvents(bool wait) {
    PrepareToWait();
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    // Without QApplication::exec, objects Qt deletes later would otherwise never go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void DetachUiThread() {
    std::lock_guard<std::mutex> g(g_wakerLock);
    g_detached = true;  // the waker stays allocated: a racing wake-up may still hold it
}

}  // namespace qp

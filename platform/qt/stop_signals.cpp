// Quillon Qt backend: SIGTERM, SIGINT and SIGHUP as a request to close the program's main
// window.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/qt/stop_signals.h"
#include "platform/qt/window_table.h"

namespace qp {
namespace {

// Read end, then write end; -1 also means that nothing is installed yet.
int g_pipe[2] = {-1, -1};

// Runs in signal context, so it sticks to write(), which is async-signal-safe, and restores errno
// for the code it interrupted.
void OnStopSignal(int sig) {
    int saved = errno;
    char c = static_cast<char>(sig);
    ssize_t n = write(g_pipe[1], &c, 1);  // a full pipe already holds a request
    (void)n;
    errno = saved;
}

HWND MainWindow() {
    for (const auto& w : LocalWindows())
        if (!w->IsChild() && !w->destroying && w->Painted()) return w->hwnd;
    return nullptr;
}

}  // namespace

void InstallStopSignals() {
    if (g_pipe[0] >= 0) return;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        while (read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        if (HWND target = MainWindow())
            PostMessageW(target, WM_CLOSE, 0, 0);
        else
            PostQuitMessage(0);
    });
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // The terminal it was started from went away. Started through nohup, SIGHUP comes in
    // ignored, and the program goes on as the user asked.
    struct sigaction hup = {};
    if (sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler != SIG_IGN) sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace qp

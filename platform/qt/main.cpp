// Quillon Qt backend: the program's main. Starts Qt on the main thread, then runs wWinMain.
#include <QApplication>
#include <string>

#include "platform/qt/backend.h"
#include "platform/qt/command_line.h"
#include "platform/qt/no_display.h"
#include "platform/qt/stop_signals.h"
#include "platform/wince/resource.h"
#include "platform/wince/user.h"

int main(int argc, char** argv) {
    int info = qp::HandleInfoOptions(argc, argv);
    if (info >= 0) return info;
    qp::RunOffscreenWithoutDisplay(argc, argv);  // Qt would abort without one
    qp::GuardQtPlatformStart(argc, argv);
    QApplication app(argc, argv);
    qp::EndQtPlatformStartGuard();
    qp::TraceQtPlatform();
    int rejected = qp::RejectUnknownOptions(argc, argv);
    if (rejected >= 0) return rejected;
    QApplication::setApplicationName(QStringLiteral("quillon"));
    // The program ends when WinMain returns, not when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    qp::StartQtBackend();
    qp::InstallStopSignals();

    // The command line after the program's name, as Windows hands it over.
    QString args = QApplication::arguments().mid(1).join(QLatin1Char(' '));
    std::u16string cmdline(reinterpret_cast<const char16_t*>(args.utf16()), static_cast<size_t>(args.size()));
    int rc = wWinMain(QuillonModuleInstance(), nullptr, cmdline.data(), SW_SHOW);
    qp::StopQtBackend();
    return rc;
}

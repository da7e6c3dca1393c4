// Qt tests: the program's main window made as the program makes it at start (the default
// size and place), on the screen of $DISPLAY. Says "ready" once it is made and hidden; a
// line "show" on stdin then shows it as a tap on the icon does, and once it is on the
// screen it says where its command bar's buttons are, in the window's client coordinates:
// "shown close X Y W H file X Y W H". "show after the area changes" waits for the screen's
// work area to change first. It ends when its input does.
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSocketNotifier>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/qt/backend.h"
#include "platform/qt/command_bar.h"
#include "shell/mainwnd.h"
#include "shell/shell.h"
#include "shell/tray.h"
#include "tests/platform/qt/qt_app.h"

namespace {

QRect InClient(QWidget* main, QWidget* w, QRect r) { return QRect(w->mapTo(main, r.topLeft()), r.size()); }

void SayWhereTheButtonsAre(HWND main) {
    QWidget* window = qtest::WidgetOf(main);
    qp::CommandBarWidget* bar = qp::CommandBarOf(g_hCommandBar);
    auto* close = bar->findChild<QToolButton*>(QStringLiteral("closeButton"));
    QRect c = InClient(window, close, close->rect());
    QRect f = InClient(window, bar->MenuBar(), bar->MenuBar()->actionGeometry(bar->MenuBar()->actions().value(0)));
    std::printf("shown close %d %d %d %d file %d %d %d %d\n", c.x(), c.y(), c.width(), c.height(), f.x(), f.y(),
                f.width(), f.height());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    qp::StartQtBackend();
    g_hInst = QuillonModuleInstance();
    RegisterWindowClass(g_hInst, u"QUILLON");
    // As the program starts: created visible with the defaults, hidden at once, the bar shown.
    HWND main = CreateWindowExW(0, u"QUILLON", u"Quillon", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, g_hInst, nullptr);
    if (main == nullptr) return 1;
    ShowWindow(main, SW_HIDE);
    UpdateWindow(main);
    CommandBar_Show(g_hCommandBar, TRUE);
    std::printf("ready\n");
    std::fflush(stdout);

    std::string input;
    bool ended = false;
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReady, &QSocketNotifier::activated, [&] {
        char buf[64];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            ended = true;
            stdinReady.setEnabled(false);
            return;
        }
        input.append(buf, static_cast<size_t>(n));
    });
    bool areaChanged = false;
    QObject::connect(QGuiApplication::primaryScreen(), &QScreen::availableGeometryChanged, [&] { areaChanged = true; });
    bool shown = false;
    qtest::PumpUntil([&] { return ended || input.find('\n') != std::string::npos; }, std::chrono::hours(1));
    // "show after the area changes": a panel that came after the window was made.
    if (input.rfind("show after", 0) == 0) qtest::PumpUntil([&] { return ended || areaChanged; }, std::chrono::hours(1));
    if (!ended) PostMessageW(main, WM_TRAYNOTIFY, 1, WM_LBUTTONUP);
    while (!ended) {
        qtest::PumpUntil([&] {
            QWidget* w = qtest::WidgetOf(main);
            return ended || (!shown && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed());
        }, std::chrono::hours(1));
        if (!ended && !shown) {
            qtest::PumpPosted();
            SayWhereTheButtonsAre(main);
            shown = true;
        }
    }
    DestroyWindow(main);
    return 0;
}

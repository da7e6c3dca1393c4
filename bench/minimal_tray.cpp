// The smallest Qt tray program: an icon in the tray with a tool tip and a one-item menu,
// no window. The program benchmark measures Quillon's memory beside it.
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    QSystemTrayIcon icon{QIcon(picture)};
    QMenu menu;
    menu.addAction(QStringLiteral("Exit"), &app, &QApplication::quit);
    icon.setContextMenu(&menu);
    icon.setToolTip(QStringLiteral("minimal tray"));
    icon.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

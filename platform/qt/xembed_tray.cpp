// Quillon Qt backend: whether an X11 system tray (XEmbed) runs.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <string>

#include "platform/qt/xembed_tray.h"

// Xlib after Qt: its macros (None, Bool, Status ...) would clash with Qt's names.
#include <X11/Xlib.h>

namespace qp {

bool XEmbedTrayPresent() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) return false;
    std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != 0;
}

}  // namespace qp

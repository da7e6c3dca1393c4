// Quillon Qt backend: whether an X11 system tray (XEmbed) runs, and word when that changes.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/qt/xembed_tray.h"

// Xlib after Qt: its macros (None, Bool, Status ...) would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace qp {
namespace {

Display* XDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

Atom TraySelection(Display* display) {
    std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    return XInternAtom(display, name.c_str(), False);
}

// Qt reads the X connection and hands every event it reads to the native filters first, in
// the wire format: an XFixes selection notice is the extension's first event, and names its
// selection 12 bytes in (after type, subtype, sequence, window and owner).
class SelectionOwnerFilter : public QAbstractNativeEventFilter {
public:
    SelectionOwnerFilter(int eventBase, Atom selection, std::function<void()> changed)
        : eventBase_(eventBase), selection_(static_cast<uint32_t>(selection)), changed_(std::move(changed)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* bytes = static_cast<const uint8_t*>(message);
        if ((bytes[0] & 0x7F) != eventBase_ + XFixesSelectionNotify) return false;
        uint32_t selection = 0;
        std::memcpy(&selection, bytes + 12, sizeof selection);
        if (selection == selection_) changed_();
        return false;  // Qt's clipboard hears its own selections' notices as before
    }

private:
    const int eventBase_;
    const uint32_t selection_;
    const std::function<void()> changed_;
};

}  // namespace

bool XEmbedTrayPresent() {
    Display* display = XDisplay();
    if (display == nullptr) return false;
    return XGetSelectionOwner(display, TraySelection(display)) != 0;
}

bool WatchXEmbedTray(std::function<void()> changed) {
    Display* display = XDisplay();
    int eventBase = 0, errorBase = 0;
    if (display == nullptr || !XFixesQueryExtension(display, &eventBase, &errorBase)) return false;
    Atom selection = TraySelection(display);
    // Kept for the program's life, as the selection input it is for is; a filter that goes
    // takes itself out of the application.
    static std::unique_ptr<SelectionOwnerFilter> filter;
    filter = std::make_unique<SelectionOwnerFilter>(eventBase, selection, std::move(changed));
    QCoreApplication::instance()->installNativeEventFilter(filter.get());
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XFlush(display);
    return true;
}

}  // namespace qp

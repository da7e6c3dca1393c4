// Quillon Linux backend: Shell_NotifyIcon and the notification-area state it keeps.
#include "platform/linux/tray/tray.h"

#include <mutex>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/wince/shellapi.h"

namespace qp {
namespace {

struct Tray {
    std::mutex lock;
    std::vector<TrayIconState> icons;
    TrayObserver observer;
    uint64_t serial = 0;
};

// Never destroyed: the watchdog thread may still change the icon while the process exits.
Tray& TheTray() {
    static Tray* tray = new Tray;
    return *tray;
}

TrayIconState* FindIcon(Tray& t, HWND hWnd, UINT uID) {
    for (TrayIconState& s : t.icons)
        if (s.hWnd == hWnd && s.uID == uID) return &s;
    return nullptr;
}

// Takes the fields uFlags names. The picture is copied now, so the program may destroy its
// icon at once; a handle that names no icon shows an empty picture.
void ApplyRecord(TrayIconState& s, const NOTIFYICONDATAW& d) {
    if (d.uFlags & NIF_MESSAGE) {
        s.hasCallback = true;
        s.uCallbackMessage = d.uCallbackMessage;
    }
    if (d.uFlags & NIF_ICON) {
        s.hIcon = d.hIcon;
        std::shared_ptr<IconObject> icon = LookupIcon(d.hIcon);
        s.picture = icon ? icon->Pixels() : PixelImage{};
    }
    if (d.uFlags & NIF_TIP) {
        // The tip may lack its terminator; never read past the field.
        size_t n = 0;
        while (n < 63 && d.szTip[n] != 0) ++n;
        s.tip.assign(d.szTip, n);
    }
}

// What the tray host shows and does of an icon: its picture, tip and callback.
bool SameLook(const TrayIconState& a, const TrayIconState& b) {
    return a.hasCallback == b.hasCallback && a.uCallbackMessage == b.uCallbackMessage && a.tip == b.tip &&
           a.picture.width == b.picture.width && a.picture.height == b.picture.height &&
           a.picture.argb == b.picture.argb;
}

void Notify(Tray& t, TrayIconState& s) {
    s.serial = ++t.serial;
    if (t.observer) t.observer(s);
}

}  // namespace

void SetTrayObserver(TrayObserver observer) {
    Tray& t = TheTray();
    std::lock_guard<std::mutex> g(t.lock);
    t.observer = std::move(observer);
    if (t.observer)
        for (const TrayIconState& s : t.icons) t.observer(s);
}

std::vector<TrayIconState> TrayIcons() {
    Tray& t = TheTray();
    std::lock_guard<std::mutex> g(t.lock);
    return t.icons;
}

}  // namespace qp

// Differs from Windows: NIM_MODIFY of an icon that was never added succeeds and changes
// nothing (Windows fails it), so a picture change before the add is harmless. cbSize is not
// looked at; the fields are read by name.
BOOL Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData) {
    if (lpData == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    qp::Tray& t = qp::TheTray();
    std::lock_guard<std::mutex> g(t.lock);
    qp::TrayIconState* icon = qp::FindIcon(t, lpData->hWnd, lpData->uID);
    switch (dwMessage) {
        case NIM_ADD: {
            if (icon != nullptr) return qp::FailWith(ERROR_ALREADY_EXISTS);
            qp::TrayIconState s;
            s.present = true;
            s.hWnd = lpData->hWnd;
            s.uID = lpData->uID;
            qp::ApplyRecord(s, *lpData);
            t.icons.push_back(std::move(s));
            qp::Notify(t, t.icons.back());
            return TRUE;
        }
        case NIM_MODIFY: {
            if (icon == nullptr) return TRUE;
            const qp::TrayIconState before = *icon;
            qp::ApplyRecord(*icon, *lpData);
            // A modify that changes nothing (the watchdog saying "port closed" again) is no
            // change: the observer, and the tray host behind it, hear nothing.
            if (!qp::SameLook(before, *icon) || before.hIcon != icon->hIcon) qp::Notify(t, *icon);
            return TRUE;
        }
        case NIM_DELETE: {
            if (icon == nullptr) return qp::FailWith(ERROR_NOT_FOUND);
            qp::TrayIconState gone = std::move(*icon);
            t.icons.erase(t.icons.begin() + (icon - t.icons.data()));
            gone.present = false;
            qp::Notify(t, gone);
            return TRUE;
        }
        default: return qp::FailWith(ERROR_INVALID_PARAMETER);
    }
}

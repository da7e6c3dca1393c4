// Quillon Linux backend: the notification-area state that Shell_NotifyIcon keeps, and the
// observer through which the Qt backend shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/resources/gdi_objects.h"
#include "platform/wince/types.h"

namespace qp {

// One icon of the notification area, as the program last described it.
struct TrayIconState {
    uint64_t serial = 0;        // grows with every change, over all icons
    bool present = false;       // false once NIM_DELETE has removed it
    HWND hWnd = nullptr;        // with uID, tells icons apart
    UINT uID = 0;
    bool hasCallback = false;   // NIF_MESSAGE was given
    UINT uCallbackMessage = 0;  // posted to hWnd with the mouse message in lParam
    HICON hIcon = nullptr;      // the handle the program named; it may be destroyed by now
    PixelImage picture;         // the icon's pixels, copied when it was named; empty for none
    std::u16string tip;
};

// Called with a copy of an icon's state each time it changes (and, on installation, once
// for every icon present), on the thread that changed it, in the order of the changes. It
// runs under the tray's lock: it must neither block nor call Shell_NotifyIcon; hand the
// state on (a queued call) and return. Replacing the observer (null removes it) waits for a
// call in progress to finish, so the old observer is never called after this returns.
using TrayObserver = std::function<void(TrayIconState)>;
void SetTrayObserver(TrayObserver observer);

// Copies of the icons present now.
std::vector<TrayIconState> TrayIcons();

}  // namespace qp

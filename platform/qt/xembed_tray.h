// Quillon Qt backend: whether an X11 system tray (XEmbed) runs, and word when that changes.
#pragma once

#include <functional>

namespace qp {

// True when the platform is xcb and a tray manager owns the tray selection of the screen.
bool XEmbedTrayPresent();

// Calls `changed` on the UI thread each time the tray selection of the screen changes
// owner (a tray starting, ending or being replaced), as the X server reports it (XFixes
// selection events): nothing is polled. False when there is no X11 display or the server
// lacks XFixes; nothing is called then.
bool WatchXEmbedTray(std::function<void()> changed);

}  // namespace qp

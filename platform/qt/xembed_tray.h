// Quillon Qt backend: whether an X11 system tray (XEmbed) runs.
#pragma once

namespace qp {

// True when the platform is xcb and a tray manager owns the tray selection of the screen.
bool XEmbedTrayPresent();

}  // namespace qp

// Quillon Qt backend: what runs beside the program's windows.
#pragma once

namespace qp {

// On the UI thread once the Qt application exists: shows the notification-area icons the
// platform core keeps (Shell_NotifyIcon) through Qt, now and as they change.
void StartQtBackend();
// Before the Qt application goes: the icons leave the screen and later changes are only
// kept, never handed to Qt.
void StopQtBackend();

}  // namespace qp

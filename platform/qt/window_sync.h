// Quillon Qt backend: what the UI thread does for its windows when it looks for messages.
#pragma once

#include "platform/qt/window_table.h"

namespace qp {

// WS_VISIBLE on the window and on every parent above it.
bool ProgramVisible(const Window& w);
// WM_PAINT for the first visible program window with something to repaint.
bool TakePaintMessage(HWND hWnd, UINT min, UINT max, MSG* out);
// Brings the widgets to the state the program set: hides at once, shows a program window
// only once it has painted (so it never appears blank, and a window shown and hidden again
// before the UI thread waited never appears at all), then raises and activates.
void ApplyWindowStates();
// Raises and activates the window's top-level window if it is shown; a hidden one stays
// hidden.
void BringForward(HWND hwnd);

}  // namespace qp

// Quillon Qt backend: Qt's key input as the key messages of Windows.
#pragma once

#include <Qt>

#include "platform/wince/types.h"
#include "platform/wince/user.h"

class QKeyEvent;

namespace qp {

// The virtual-key code of a Qt key (US positions for punctuation), 0 for none.
BYTE VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// Posts WM_KEYDOWN / WM_KEYUP, or WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is held (and for
// F10), remembering the text and modifiers of the key for TranslateMessage and
// TranslateAcceleratorW.
void PostKeyMessage(HWND hwnd, const QKeyEvent& e, bool down);

// The modifiers held when this key message was made: those remembered for a message of
// ours, else Alt from the context bit of lParam alone.
struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
};
KeyModifiers ModifiersOf(const MSG& msg);

}  // namespace qp

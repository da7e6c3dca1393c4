// Quillon Qt backend: a dialog as it is laid out in pixels, from a template or built in code.
#pragma once

#include <QRect>
#include <string>
#include <vector>

#include "platform/qt/dialog_template.h"
#include "platform/qt/dialog_units.h"

namespace qp {

struct ControlLayout {
    ControlKind kind = ControlKind::Unknown;
    DWORD style = 0;  // WS_CHILD is always added
    DWORD exStyle = 0;
    int id = 0;
    QRect rect;           // pixels in the dialog's client area
    int listHeight = 0;   // a combo box: the pixel height of the control with its open list
    NameOrOrdinal text;   // an SS_ICON static names its icon by ordinal
};

struct DialogLayout {
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string title;
    int pointSize = kDefaultDialogPointSize;
    int weight = 0;  // 0: normal
    bool italic = false;
    DialogBaseUnits units = BaseUnitsForPointSize(kDefaultDialogPointSize);
    QPoint origin;   // the template's x, y in pixels (used without DS_CENTER)
    QSize client;    // the client area in pixels
    std::vector<ControlLayout> controls;
};

// Dialog units to pixels: x, y, cx and cy each converted with the base units of the
// template's font. A combo box's template height is its height with the list open; the
// control itself is one line high (ComboClosedHeight).
DialogLayout LayoutFromTemplate(const DialogTemplate& t);
int ComboClosedHeight(DialogBaseUnits units);

}  // namespace qp

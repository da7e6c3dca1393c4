// Quillon Qt backend: a dialog as it is laid out in pixels, from a template or built in code.
#include "platform/qt/dialog_layout.h"

namespace qp {

int ComboClosedHeight(DialogBaseUnits units) {
    // One line of text and the control's frame, as a Windows combo box of that font.
    return units.cy + 8;
}

DialogLayout LayoutFromTemplate(const DialogTemplate& t) {
    DialogLayout d;
    d.style = t.style;
    d.exStyle = t.exStyle;
    d.title = t.title;
    if (t.hasFont && t.pointSize > 0) d.pointSize = t.pointSize;
    d.weight = t.weight;
    d.italic = t.italic;
    d.units = BaseUnitsForPointSize(d.pointSize);
    d.origin = QPoint(DluToPixelsX(t.x, d.units), DluToPixelsY(t.y, d.units));
    d.client = QSize(DluToPixelsX(t.cx, d.units), DluToPixelsY(t.cy, d.units));
    for (const DialogItem& item : t.items) {
        ControlLayout c;
        c.kind = item.kind;
        c.style = item.style;
        c.exStyle = item.exStyle;
        c.id = item.id;
        c.text = item.text;
        c.rect = QRect(DluToPixelsX(item.x, d.units), DluToPixelsY(item.y, d.units),
                       DluToPixelsX(item.cx, d.units), DluToPixelsY(item.cy, d.units));
        if (c.kind == ControlKind::ComboBox) {
            c.listHeight = c.rect.height();
            c.rect.setHeight(ComboClosedHeight(d.units));
        }
        d.controls.push_back(c);
    }
    return d;
}

}  // namespace qp

// Quillon Qt backend: DrawTextW.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/qt/device_context.h"

namespace {

// "&x" stands for x (Windows underlines it), "&&" for an ampersand.
QString WithoutPrefixes(const QString& s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size()) ++i;
        else if (s[i] == u'&') continue;
        out.append(s[i]);
    }
    return out;
}

}  // namespace

// Differs from Windows: the text is drawn in the platform's font for the user interface
// (Windows' system font has no counterpart here); DT_EXPANDTABS is taken as given.
int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    std::shared_ptr<qp::DeviceContext> dc = qp::LookupDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (lpchText == nullptr || lprc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = 0;
    if (cchText < 0)
        while (lpchText[length] != 0) ++length;
    else
        length = static_cast<size_t>(cchText);
    QString text = QString::fromUtf16(lpchText, static_cast<qsizetype>(length));
    if (!(format & DT_NOPREFIX)) text = WithoutPrefixes(text);

    QFont font = QGuiApplication::font();
    QFontMetrics fm(font);
    QRect box(lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top);
    int align = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;

    // Where the text goes: one line placed as Windows places it (vertical placement only
    // with DT_SINGLELINE), or lines broken at line ends and, with DT_WORDBREAK, at words.
    QRect extent;
    int qtFlags = align | Qt::AlignTop;
    if (format & DT_SINGLELINE) {
        int width = fm.horizontalAdvance(text);
        int height = fm.height();
        int x = (format & DT_CENTER) ? box.left() + (box.width() - width) / 2
                : (format & DT_RIGHT) ? box.right() + 1 - width
                                      : box.left();
        int y = (format & DT_VCENTER) ? box.top() + (box.height() - height) / 2
                : (format & DT_BOTTOM) ? box.bottom() + 1 - height
                                       : box.top();
        extent = QRect(x, y, width, height);
    } else {
        if (format & DT_WORDBREAK) qtFlags |= Qt::TextWordWrap;
        if (format & DT_EXPANDTABS) qtFlags |= Qt::TextExpandTabs;
        extent = fm.boundingRect(QRect(box.left(), box.top(), (format & DT_WORDBREAK) ? box.width() : 0x3FFFFFFF, 0x3FFFFFFF),
                                 qtFlags, text);
        if (!(format & DT_WORDBREAK)) {  // a box of the given width holds the lines as aligned
            extent.setWidth(std::max(extent.width(), 0));
            int x = (format & DT_CENTER) ? box.left() + (box.width() - extent.width()) / 2
                    : (format & DT_RIGHT) ? box.right() + 1 - extent.width()
                                          : box.left();
            extent.moveLeft(x);
        }
    }

    if (format & DT_CALCRECT) {
        lprc->right = lprc->left + extent.width();
        lprc->bottom = lprc->top + extent.height();
        return extent.height();
    }

    dc->Paint([&](QPainter& p) {
        if (!(format & DT_NOCLIP)) p.setClipRect(box, Qt::IntersectClip);
        p.setFont(font);
        if (dc->bkMode == OPAQUE) p.fillRect(extent, qp::ToQColor(dc->bkColor));
        p.setPen(qp::ToQColor(dc->textColor));
        if (format & DT_SINGLELINE)
            p.drawText(extent.left(), extent.top() + fm.ascent(), text);
        else
            p.drawText(extent, qtFlags, text);
    });
    return extent.height();
}

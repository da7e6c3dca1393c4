// Quillon Qt backend: dialog units, the dialog font and its fixed base units.
#include "platform/qt/dialog_units.h"

namespace qp {

int MulDivRound(int a, int b, int c) {
    if (c == 0) return -1;  // as MulDiv
    long long n = static_cast<long long>(a) * b;
    bool negative = (n < 0) != (c < 0);
    long long an = n < 0 ? -n : n;
    long long ac = c < 0 ? -static_cast<long long>(c) : c;
    long long q = (an + ac / 2) / ac;
    return static_cast<int>(negative ? -q : q);
}

DialogBaseUnits BaseUnitsForPointSize(int pointSize) {
    if (pointSize <= 0) pointSize = kDefaultDialogPointSize;
    return DialogBaseUnits{MulDivRound(6, pointSize, kDefaultDialogPointSize),
                           MulDivRound(13, pointSize, kDefaultDialogPointSize)};
}

int DialogFontPixelSize(int pointSize) {
    if (pointSize <= 0) pointSize = kDefaultDialogPointSize;
    return MulDivRound(pointSize, 96, 72);
}

}  // namespace qp

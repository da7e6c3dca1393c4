// Quillon Qt backend: dialog units, the dialog font and its fixed base units.
//
// Windows turns dialog units into pixels from the dialog font's average character width and
// height (the base units): x pixels = x units * width / 4, y pixels = y units * height / 8.
// Linux has no "System" font, and base units measured from whatever font a machine has would
// give a dialog another size on every machine. So the base units here are fixed: those that
// Windows gives an 8-point dialog font at 96 dpi, 6 x 13 pixels, scaled by the template's point
// size (7 point: 5 x 11). Every dialog font, whatever typeface the template names, is drawn
// with one fixed substitute at point size * 96 / 72 pixels: DejaVu Sans Condensed
// (fonts-dejavu-extra), narrow enough for the lists' texts to fit their fixed widths;
// without it fontconfig gives DejaVu Sans.
#pragma once

#include "platform/wince/types.h"

namespace qp {

struct DialogBaseUnits {
    int cx;  // average character width, pixels
    int cy;  // character height, pixels
};

// The point size of a template without DS_SETFONT.
constexpr int kDefaultDialogPointSize = 8;
constexpr const char* kDialogFontFamily = "DejaVu Sans Condensed";

DialogBaseUnits BaseUnitsForPointSize(int pointSize);
// The pixel height of the substitute font's em square.
int DialogFontPixelSize(int pointSize);

// Windows' MulDiv: a * b / c rounded half away from zero.
int MulDivRound(int a, int b, int c);
inline int DluToPixelsX(int dlu, DialogBaseUnits bu) { return MulDivRound(dlu, bu.cx, 4); }
inline int DluToPixelsY(int dlu, DialogBaseUnits bu) { return MulDivRound(dlu, bu.cy, 8); }

}  // namespace qp

// Quillon Windows backend: icons at the size the screen's DPI asks for.
#include "platform/win32/backend.h"

// CE's one screen has one small icon size, 16 x 16; on the desktop that request means the
// small icon size of the DPI (24 at 144 DPI), for which each icon holds an image of its own.
// The manifest makes the program DPI aware, so GetSystemMetrics gives the size unscaled, at
// the DPI the session started with (on Windows 7 too). Other sizes and other kinds of image
// load as asked.
HANDLE QuillonLoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    if (type == IMAGE_ICON && cx == 16 && cy == 16) cx = cy = GetSystemMetrics(SM_CXSMICON);
    return LoadImageW(hInst, name, type, cx, cy, fuLoad);
}

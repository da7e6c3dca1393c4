// Quillon platform API: painting into windows and memory device contexts.
#pragma once

#include "types.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// The device context paints the window's picture, clipped to what needs repainting; the
// screen shows it after EndPaint. Differs from Windows: a WM_PAINT with nothing to repaint
// (one the program posted) repaints the whole client area instead of nothing.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);

// A memory device context to copy a selected bitmap from. Drawing into it changes its own
// copy of the pixels, never the bitmap. hdc is ignored: there is one kind of screen.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// Bitmaps go into memory device contexts, brushes into any; the previous object of that
// kind is returned (a memory device context starts with a 1 x 1 stock bitmap).
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);

#define SRCCOPY 0x00CC0020u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u
// Copies the pixels as they are (alpha is not looked at), clipped to the destination's
// surface and to what the paint clips. Only SRCCOPY, BLACKNESS and WHITENESS are supported
// (others: ERROR_INVALID_PARAMETER).
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
// Stock objects are the platform's own and are never released.
HGDIOBJ GetStockObject(int i);

#define TRANSPARENT 1
#define OPAQUE 2

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
// cchText -1: up to the terminator. DT_VCENTER and DT_BOTTOM act with DT_SINGLELINE only,
// as on Windows. "&x" draws x (and "&&" an ampersand) unless DT_NOPREFIX. Returns the height
// of the text drawn, 0 on failure.
int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
#define DrawText DrawTextW

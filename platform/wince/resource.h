// Quillon platform API: resources compiled into the program, icons, bitmaps and GDI objects.
//
// A program's resources live in a resource module, built from its .rc script by tools/rc
// (see resources/). An HINSTANCE is a pointer to that module; a null HINSTANCE names the
// program's own module, as on Windows. The program's module is the one symbol
// g_QuillonModule; the platform's main passes QuillonModuleInstance() to wWinMain.
//
// Each resource is kept in its Win32 binary form, so FindResourceW/LoadResource/LockResource
// hand out the same bytes a Windows build would find in its image (all little-endian,
// WORD-aligned, every resource's data 4-byte aligned):
//
// RT_STRING (6)      bundles of 16 strings; bundle n holds ids (n-1)*16 ... (n-1)*16+15.
//                    Each string is a WORD count of UTF-16 units and the units, with no
//                    terminator; an absent string has count 0.
// RT_MENU (4)        MENUITEMTEMPLATEHEADER { WORD versionNumber = 0; WORD offset = 0; }
//                    then the items in order. A pop-up: WORD flags (MF_POPUP 0x0010, plus
//                    MF_END 0x0080 on the last item of its level), its text as a terminated
//                    UTF-16 string, then its own items. A command: WORD flags (MF_END on the
//                    last item of its level; MF_GRAYED 0x1, MF_DISABLED 0x2, MF_CHECKED 0x8,
//                    MF_MENUBARBREAK 0x20, MF_MENUBREAK 0x40, MF_HELP 0x4000), WORD id, its
//                    terminated text. A separator is a command with flags 0, id 0, empty text.
// RT_ACCELERATOR (9) ACCELTABLEENTRY { WORD fFlags; WORD wAnsi; WORD wId; WORD padding; },
//                    8 bytes each; the last entry has 0x80 in fFlags. Flags: FVIRTKEY 0x01,
//                    FNOINVERT 0x02, FSHIFT 0x04, FCONTROL 0x08, FALT 0x10. Without FVIRTKEY,
//                    wAnsi is a character code; with it, a virtual-key code.
// RT_DIALOG (5)      DLGTEMPLATE { DWORD style; DWORD dwExtendedStyle; WORD cdit; short x, y,
//                    cx, cy; } (18 bytes), then three sz_Or_Ord fields: menu, window class,
//                    title. An sz_Or_Ord is 0x0000 (none), 0xFFFF then a WORD ordinal, or a
//                    terminated UTF-16 string. With DS_SETFONT (0x40) in style: WORD point
//                    size and the terminated typeface name. Then cdit items, each starting on a
//                    4-byte boundary (counted from the start of the template):
//                    DLGITEMTEMPLATE { DWORD style; DWORD dwExtendedStyle; short x, y, cx, cy;
//                    WORD id; } (18 bytes), class sz_Or_Ord (ordinals 0x0080 Button, 0x0081
//                    Edit, 0x0082 Static, 0x0083 ListBox, 0x0084 ScrollBar, 0x0085 ComboBox),
//                    text sz_Or_Ord (an SS_ICON static names its icon by ordinal), and a WORD
//                    count of creation data bytes (always 0 here). Id -1 is stored as 0xFFFF.
//                    Positions and sizes are dialog units. Only this form is emitted, never
//                    DLGTEMPLATEEX.
// RT_GROUP_ICON (14) GRPICONDIR { WORD idReserved = 0; WORD idType = 1; WORD idCount; } then
//                    idCount GRPICONDIRENTRY { BYTE bWidth, bHeight, bColorCount, bReserved;
//                    WORD wPlanes, wBitCount; DWORD dwBytesInRes; WORD nId; } (14 bytes each);
//                    nId names an RT_ICON resource.
// RT_ICON (3)        one image: BITMAPINFOHEADER (biHeight twice the image height), the
//                    palette, the XOR pixel rows and the 1-bit AND mask rows, bottom-up, each
//                    row padded to 4 bytes. Numbered 1, 2, ... in the script's order.
// RT_BITMAP (2)      a DIB without its file header: BITMAPINFOHEADER, palette, pixel rows.
#pragma once

#include "types.h"

// ---- the resource module ----
struct QUILLON_RESOURCE_ENTRY {
    WORD type;          // RT_ ordinal
    WORD id;            // resource ordinal (names are always numbers here)
    const BYTE* data;   // the Win32 binary form described above
    DWORD size;         // bytes of data
};

#define QUILLON_RESOURCE_MAGIC 0x51524D31u  // "QRM1"

struct QUILLON_RESOURCE_MODULE {
    DWORD magic;                             // QUILLON_RESOURCE_MAGIC
    DWORD count;                             // entries, sorted by type, then id
    const QUILLON_RESOURCE_ENTRY* entries;
    const char* name;                        // the module's name, for diagnostics
};

// The program's resources, generated from resources/quillon.rc.
extern const QUILLON_RESOURCE_MODULE g_QuillonModule;

// The instance handle of the program: what the platform's main hands to wWinMain.
inline HINSTANCE QuillonModuleInstance() {
    return reinterpret_cast<HINSTANCE>(const_cast<QUILLON_RESOURCE_MODULE*>(&g_QuillonModule));
}

// ---- finding and loading resources ----
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)

// Names and types are ordinals (MAKEINTRESOURCE) or "#123" strings; other strings name
// nothing. The result points into the module and needs no release.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
#define FindResource FindResourceW
// The resource's bytes, read-only, valid as long as the process lives. LockResource hands
// back its argument; there is nothing to unlock or free.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);

// Copies string uID, cut to cchBufferMax - 1 units and terminated, and returns its length in
// units (0 when there is no such string, with the buffer emptied). With cchBufferMax 0,
// lpBuffer receives a read-only pointer to the string inside the module (not terminated)
// and the full length is returned.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
#define LoadString LoadStringW

// ---- icons and bitmaps ----
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000

// Pictures are decoded into 32-bit pixels with alpha. An icon takes its image of the asked
// size (the deepest one of that size), else scales the nearest larger (or, failing that, the
// largest) to it. cx, cy 0: LR_DEFAULTSIZE gives 32 x 32 for icons, otherwise the image's
// own size. A bitmap with cx, cy other than 0 is scaled to them. LR_SHARED hands out one
// object per resource and size, which lives as long as the process (DestroyIcon leaves it
// alone). Pictures from files (LR_LOADFROMFILE) and cursors are not supported
// (ERROR_NOT_SUPPORTED).
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
#define LoadImage LoadImageW
// A shared 32 x 32 icon, as Windows' LoadIcon gives; DestroyIcon leaves it alone.
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
#define LoadIcon LoadIconW
// A new bitmap of the resource's size, which the program keeps to the end of the process.
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
#define LoadBitmap LoadBitmapW
BOOL DestroyIcon(HICON hIcon);

// ---- GDI objects ----
struct BITMAP {
    LONG bmType;        // 0
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;  // bytes of one row of pixels
    WORD bmPlanes;      // 1
    WORD bmBitsPixel;   // 32: a loaded bitmap holds the screen's kind of pixels
    LPVOID bmBits;      // null: the pixels are not the caller's to touch
};
typedef BITMAP* PBITMAP;
typedef BITMAP* LPBITMAP;

// Fills the object's description (a BITMAP for a bitmap) and returns the bytes written;
// with pv null, returns the size the description needs; 0 on a bad handle or a short buffer.
int GetObjectW(HANDLE h, int c, LPVOID pv);
#define GetObject GetObjectW

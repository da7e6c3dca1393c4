// Quillon Linux backend: the resource modules an HINSTANCE may name.
#pragma once

#include "platform/linux/resources/gdi_objects.h"
#include "platform/wince/resource.h"

namespace qp {

// The RT_ ordinals as numbers.
enum ResourceType : WORD {
    kRtBitmap = 2,
    kRtIcon = 3,
    kRtMenu = 4,
    kRtDialog = 5,
    kRtString = 6,
    kRtAccelerator = 9,
    kRtGroupIcon = 14,
};

// Whether the module is the program's own, whose data lives as long as the process.
bool IsProgramModule(const QUILLON_RESOURCE_MODULE* module);
// The module an instance handle names: the program's own for null, a registered one, or
// null (last error ERROR_RESOURCE_DATA_NOT_FOUND) for anything else. Only known modules
// are looked at, so a stray handle is never read through.
const QUILLON_RESOURCE_MODULE* ResolveModule(HINSTANCE hInstance);

// Makes another module known, for tests that bring resources of their own.
void RegisterResourceModule(const QUILLON_RESOURCE_MODULE* module);

// The entry of the given type and ordinal, or null with the last error set.
const QUILLON_RESOURCE_ENTRY* FindEntry(const QUILLON_RESOURCE_MODULE* module, WORD type,
                                        WORD id);

// A resource name or type as an ordinal: MAKEINTRESOURCE values and "#123" strings; false
// for anything else.
bool ResourceOrdinal(LPCWSTR name, WORD* ordinal);

// Decodes a DIB without file header (an RT_BITMAP) or an icon image (an RT_ICON: the height
// doubled, an AND mask after the colours) into pixels. Uncompressed 1, 4, 8, 24 and 32 bits
// per pixel; false for anything else, truncated data or a picture over 16384 pixels a side.
bool DecodeDib(const BYTE* data, size_t size, bool iconImage, PixelImage* out);
// The size of the picture DecodeDib would decode, and false where it would refuse: every
// check of the data it makes is made here, before a pixel is read.
bool DibSize(const BYTE* data, size_t size, bool iconImage, int* width, int* height);

// The picture resampled to width x height by area averaging (premultiplied, so transparent
// pixels do not darken edges).
PixelImage ScaleImage(const PixelImage& src, int width, int height);

}  // namespace qp

#!/usr/bin/env python3
"""Draws the program's pictures and writes them as 16-colour ICO and BMP files.

    make_images.py OUTDIR [--preview PNGDIR] [--hicolor THEMEDIR]

quillon.ico      program icon: a handheld barcode scanner beside a barcode, 32x32 and 16x16
port_open.ico    tray picture: a serial plug above a barcode on a green ground, 32x32
port_closed.ico  the same on a red ground
suspended.ico    the same on a yellow ground
background.bmp   640x480 main window background: lighter blue rings on dark blue

Every file is 4 bits per pixel with its own 16-colour palette. The icons are drawn pixel by
pixel (at these sizes a hand-placed outline reads better than any smoothing); the background
is a brightness field ordered-dithered onto 16 blues. The output is the same on every run.
"""

import argparse
import math
import os
import struct
import zlib


# ---- colours ----

def hexrgb(h):
    return (int(h[1:3], 16), int(h[3:5], 16), int(h[5:7], 16))


def mix(c1, c2, t):
    return tuple(round(a + (b - a) * t) for a, b in zip(c1, c2))


def from_art(rows, legend, scale=1):
    """Palette indices and transparency mask (True: transparent) from rows of legend letters,
    each letter becoming scale x scale pixels; "." is transparent (index 0 under the mask)."""
    palette = [BLACK] + [c for c in dict.fromkeys(legend.values()) if c != BLACK]
    size = len(rows) * scale
    assert all(len(r) * scale == size for r in rows), "pictures are square"
    idx, mask = [], []
    for row in rows:
        line_idx, line_mask = [], []
        for ch in row:
            transparent = ch == "."
            i = 0 if transparent else palette.index(legend[ch])
            line_idx += [i] * scale
            line_mask += [transparent] * scale
        for _ in range(scale):
            idx += line_idx
            mask += line_mask
    return size, palette, idx, mask


# ---- file formats ----

def dib_rows_4bpp(idx, w, h):
    stride = ((w * 4 + 31) // 32) * 4
    data = bytearray()
    for y in range(h - 1, -1, -1):  # bottom-up
        row = bytearray(stride)
        for x in range(w):
            v = idx[y * w + x]
            row[x // 2] |= (v << 4) if x % 2 == 0 else v
        data += row
    return bytes(data)


def mask_rows(mask, w, h):
    stride = ((w + 31) // 32) * 4
    data = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            if mask[y * w + x]:
                row[x // 8] |= 0x80 >> (x % 8)
        data += row
    return bytes(data)


def palette_bytes(palette):
    assert len(palette) <= 16
    pal = list(palette) + [(0, 0, 0)] * (16 - len(palette))
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in pal)


def info_header(w, h, image_bytes):
    return struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, image_bytes, 0, 0, 0, 0)


def ico_file(images):
    """images: (width, height, palette, indices, mask) per image."""
    blobs = []
    for w, h, pal, idx, mask in images:
        pixels = dib_rows_4bpp(idx, w, h) + mask_rows(mask, w, h)
        blobs.append(info_header(w, 2 * h, len(pixels)) + palette_bytes(pal) + pixels)
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for (w, h, *_), blob in zip(images, blobs):
        out += struct.pack("<BBBBHHII", w, h, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    return bytes(out)


def bmp_file(w, h, palette, idx):
    pixels = dib_rows_4bpp(idx, w, h)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    offset = 14 + len(header) + 64
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header
            + palette_bytes(palette) + pixels)


def png_file(w, h, rgba_rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(row) for row in rgba_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---- the pictures ----

BLACK, WHITE = (0, 0, 0), (255, 255, 255)

# The tray pictures are drawn pixel by pixel at 16 x 16, the size the tray shows, and stored
# doubled (with rounder corners) as the 32 x 32 image; scaled back down, each 2 x 2 block
# gives its pixel again, so what the tray shows is exactly this drawing. Legend: . transparent,
# D ground rim, G ground, l ground highlight, M m s plug metal (light to dark), K plug insert,
# p pins, W label, k bars.
TRAY_16 = [
    ".DDDDDDDDDDDDDD.",
    "DllllllllllllllD",
    "DlMMMMMMMMMMMMlD",
    "DlmsKKKKKKKKsmlD",
    "DlmmpKpKKpKpmmlD",
    "DlmmmKpKKpKmmmlD",
    "DGssssKKKKssssGD",
    "DGGGGGGGGGGGGGGD",
    "DGGWWWWWWWWWWGGD",
    "DGGWkWkkWkWkWGGD",
    "DGGWkWkkWkWkWGGD",
    "DGGWkWkkWkWkWGGD",
    "DGGWkWkkWkWkWGGD",
    "DGGWWWWWWWWWWGGD",
    "DGGGGGGGGGGGGGGD",
    ".DDDDDDDDDDDDDD.",
]

GROUNDS = {  # highlight, ground, rim of each tray picture
    "port_open": ("#6fdc6a", "#2fa83a", "#17652a"),
    "port_closed": ("#ff7a6e", "#d6322a", "#7e1414"),
    "suspended": ("#ffe36a", "#e9b618", "#8a6206"),
}


def tray_legend(name):
    light, ground, rim = (hexrgb(h) for h in GROUNDS[name])
    return {"D": rim, "G": ground, "l": light, "M": hexrgb("#eef1f4"), "m": hexrgb("#b6bdc6"),
            "s": hexrgb("#6d7683"), "K": hexrgb("#2a2f37"), "p": hexrgb("#f4d67a"),
            "W": WHITE, "k": BLACK}


def tray_picture(name):
    size, palette, idx, mask = from_art(TRAY_16, tray_legend(name), 2)
    # Round the doubled corners a little more: the outermost pixel of each corner block.
    for x, y in ((2, 0), (0, 2), (29, 0), (31, 2), (2, 31), (0, 29), (29, 31), (31, 29)):
        mask[y * size + x] = True
        idx[y * size + x] = 0
    return [(size, size, palette, idx, mask)]


# The program icon is drawn pixel by pixel: at 16 and 32 pixels a hand-placed outline reads
# better than any smoothing. Legend: . transparent, K outline, W label, g label rim, B body,
# H body highlight, L body shadow, R scan window, r scan line, O trigger, o trigger shadow.
APP_LEGEND = {
    "K": hexrgb("#161a22"), "W": WHITE, "g": hexrgb("#969ca6"), "B": hexrgb("#3a4d66"),
    "H": hexrgb("#6f8db0"), "L": hexrgb("#243042"), "R": hexrgb("#ff2a1f"), "r": hexrgb("#ff4a3a"),
    "O": hexrgb("#ffb020"), "o": hexrgb("#b86e00"),
}

APP_32 = [
    "................................",
    "................................",
    "................................",
    "....................gggggggggg..",
    "...................gWWWWWWWWWWg.",
    "...................gWKWKKWKWKWg.",
    "...KKKKKKKKKKK.....gWKWKKWKWKWg.",
    "..KHHHHHHHHHHHK....gWKWKKWKWKWg.",
    ".KBHHHHHHHHHHHBKK..gWKWKKWKWKWg.",
    ".KBBBBBBBBBBBBBBKR.gWKWKKWKWKWg.",
    ".KBBBBBBBBBBBBBBKRrrrrrrrrrrrrr.",
    ".KBBBBBBBBBBBBBBKR.gWKWKKWKWKWg.",
    ".KLBBBBBBBBBBBBBK..gWKWKKWKWKWg.",
    ".KLLBBBBBBBBBBBK...gWKWKKWKWKWg.",
    "..KLLBBBBBKKKKK....gWKWKKWKWKWg.",
    "...KLBBBBBKOOK.....gWKWKKWKWKWg.",
    "...KLBBBBBKOoK.....gWKWKKWKWKWg.",
    "...KLBBBBBKOoK.....gWKWKKWKWKWg.",
    "..KLBBBBBK.KK......gWKWKKWKWKWg.",
    "..KLBBBBBK.........gWKWKKWKWKWg.",
    "..KLBBBBBK.........gWKWKKWKWKWg.",
    "..KLBBBBBK.........gWKWKKWKWKWg.",
    ".KLBBBBBK..........gWKWKKWKWKWg.",
    ".KLBBBBBK..........gWKWKKWKWKWg.",
    ".KLBBBBBK..........gWKWKKWKWKWg.",
    ".KLLBBBBK..........gWWWWWWWWWWg.",
    ".KLLLBBLK..........gWWWWWWWWWWg.",
    "..KKKKKK............gggggggggg..",
    "................................",
    "................................",
    "................................",
    "................................",
]

APP_16 = [
    "................",
    ".........ggggggg",
    ".KKKKK...gWWWWWg",
    "KHHHHHKK.gKWKKWg",
    "KBBBBBBKRgKWKKWg",
    "KBBBBBBKRrrrrrrr",
    "KLBBBBKK.gKWKKWg",
    ".KLBBKOK.gKWKKWg",
    ".KLBBKoK.gKWKKWg",
    "KLBBK....gKWKKWg",
    "KLBBK....gKWKKWg",
    "KLBBK....gKWKKWg",
    "KLLBK....gWWWWWg",
    ".KKKK....ggggggg",
    "................",
    "................",
]


def app_picture(rows):
    size, palette, idx, mask = from_art(rows, APP_LEGEND)
    return (size, size, palette, idx, mask)


def background_picture(w=640, h=480):
    """Dark blue with lighter rings: a brightness field, ordered-dithered onto 16 blues."""
    dark, light = hexrgb("#050c24"), hexrgb("#9cc4ff")
    palette = []
    for i in range(16):
        t = i / 15.0
        # Through a saturated middle blue, so the ramp does not turn grey.
        palette.append(mix(mix(dark, hexrgb("#1f5fd0"), min(1, t * 1.6)), light, max(0, t - 0.55) / 0.45))
    bayer = [[0, 32, 8, 40, 2, 34, 10, 42], [48, 16, 56, 24, 50, 18, 58, 26],
             [12, 44, 4, 36, 14, 46, 6, 38], [60, 28, 52, 20, 62, 30, 54, 22],
             [3, 35, 11, 43, 1, 33, 9, 41], [51, 19, 59, 27, 49, 17, 57, 25],
             [15, 47, 7, 39, 13, 45, 5, 37], [63, 31, 55, 23, 61, 29, 53, 21]]
    # Ring sets: centre, first radius, spacing, count, strength.
    sets = [((470, 300), 40, 46, 9, 1.0), ((110, 100), 24, 34, 5, 0.7)]
    idx = []
    for y in range(h):
        for x in range(w):
            # A dim glow behind the main rings and a darker rim.
            gx, gy = (x - 470) / 420.0, (y - 300) / 360.0
            v = 0.10 + 0.16 * math.exp(-(gx * gx + gy * gy) * 2.2)
            v *= 1 - 0.35 * ((x / w - 0.5) ** 2 + (y / h - 0.5) ** 2)
            for (cx, cy), r0, step, n, strength in sets:
                d = math.hypot(x - cx, y - cy)
                for i in range(n):
                    r = r0 + i * step
                    fade = strength * (1 - i / (n + 1.5))
                    # A thin bright line with a soft halo on both sides.
                    e = abs(d - r)
                    v += fade * (0.55 * math.exp(-(e / 1.6) ** 2) + 0.14 * math.exp(-(e / 9.0) ** 2))
            v = min(1.0, v)
            level = v * 15 + (bayer[y % 8][x % 8] + 0.5) / 64.0 - 0.5
            idx.append(max(0, min(15, int(round(level)))))
    return palette, idx


# ---- previews ----

def zoomed_png(image, zoom, see_through):
    """The picture as a PNG, each pixel zoom x zoom; see_through(x, y) gives the RGBA bytes
    where the mask lets the background show."""
    w, h, pal, idx, mask = image
    rows = []
    for y in range(h * zoom):
        row = bytearray()
        for x in range(w * zoom):
            i = (y // zoom) * w + x // zoom
            row += see_through(x, y) if mask[i] else bytes(pal[idx[i]]) + b"\xff"
        rows.append(row)
    return png_file(w * zoom, h * zoom, rows)


def preview_icon(image, zoom=8):
    """A checkerboard where the icon is transparent, for looking at it."""
    def checker(x, y):
        v = 200 if ((x // 8 + y // 8) % 2) else 235
        return bytes((v, v, v, 255))
    return zoomed_png(image, zoom, checker)


def icon_png(image, zoom=1):
    """The picture as a PNG with real transparency, each pixel zoom x zoom."""
    return zoomed_png(image, zoom, lambda x, y: b"\0\0\0\0")


# The program icon in the desktop's icon theme, at the sizes of its pixel drawings. The larger
# sizes are drawn as SVG and rendered by render_icons.sh beside this file.
HICOLOR_SIZES = ((16, 16, 1), (32, 32, 1))


def halve(image):
    """The 16x16 picture the tray shows: each 2x2 block averaged, as the loader scales."""
    w, h, pal, idx, mask = image
    out_idx, out_mask, colours = [], [], []
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            cells = [(x + dx, y + dy) for dy in (0, 1) for dx in (0, 1)]
            opaque = [pal[idx[cy * w + cx]] for cx, cy in cells if not mask[cy * w + cx]]
            if len(opaque) < 2:
                out_mask.append(True)
                out_idx.append(0)
                continue
            c = tuple(sum(p[i] for p in opaque) // len(opaque) for i in range(3))
            if c not in colours:
                colours.append(c)
            out_mask.append(False)
            out_idx.append(colours.index(c))
    return (w // 2, h // 2, colours, out_idx, out_mask)


def preview_bitmap(w, h, pal, idx):
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            row += bytes(pal[idx[y * w + x]]) + b"\xff"
        rows.append(row)
    return png_file(w, h, rows)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("--preview", help="also write PNG previews into this folder")
    ap.add_argument("--hicolor", help="also write the 16 and 32 pixel program icon as PNGs into this icon theme folder")
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)

    def write(name, data):
        with open(os.path.join(args.outdir, name), "wb") as f:
            f.write(data)

    app = [app_picture(APP_32), app_picture(APP_16)]
    write("quillon.ico", ico_file(app))
    if args.hicolor:
        by_size = {im[0]: im for im in app}
        for size, drawing, zoom in HICOLOR_SIZES:
            folder = os.path.join(args.hicolor, "%dx%d" % (size, size), "apps")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "quillon.png"), "wb") as f:
                f.write(icon_png(by_size[drawing], zoom))
    if args.preview:
        for im in app:
            with open(os.path.join(args.preview, "quillon_%d.png" % im[0]), "wb") as f:
                f.write(preview_icon(im, 256 // im[0]))
    for name in ("port_open", "port_closed", "suspended"):
        images = tray_picture(name)
        write(name + ".ico", ico_file(images))
        if args.preview:
            with open(os.path.join(args.preview, name + ".png"), "wb") as f:
                f.write(preview_icon(images[0]))
            with open(os.path.join(args.preview, name + "_16.png"), "wb") as f:
                f.write(preview_icon(halve(images[0]), 16))
    pal, idx = background_picture()
    write("background.bmp", bmp_file(640, 480, pal, idx))
    if args.preview:
        with open(os.path.join(args.preview, "background.png"), "wb") as f:
            f.write(preview_bitmap(640, 480, pal, idx))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the Windows program's icons: the program icon and the three tray pictures, each
with 16, 20, 24, 32, 48 and 256 pixel images in full colour (32 bits with alpha; the 256
pixel one stored as PNG), so that every DPI finds the size it asks for.

    make_win32_icons.py OUTDIR      (default: resources/images/win32)

The art is the Linux icons': 16 and 32 pixels are the pixel drawings of make_images.py,
48 the program icon's own 48 pixel drawing (quillon-48.svg); the other sizes are rendered
from the shapes (the scalable icon, tray.svg for the tray pictures). The .ico files are
committed, so a build needs none of this; rendering needs rsvg-convert (librsvg2-bin).
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, HERE)
import make_images  # noqa: E402  (the pixel drawings)

SIZES = (16, 20, 24, 32, 48, 256)
SCALABLE = os.path.join(ROOT, "resources", "icons", "hicolor", "scalable", "apps", "quillon.svg")
APP_48 = os.path.join(HERE, "quillon-48.svg")
TRAY_SVG = os.path.join(HERE, "tray.svg")
TRAY_SVG_GROUND = make_images.GROUNDS["port_open"]  # the colours tray.svg is drawn in


# ---- pictures as rows of RGBA bytes ----

def from_pixel_drawing(image):
    w, h, pal, idx, mask = image
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            i = y * w + x
            row += b"\0\0\0\0" if mask[i] else bytes(pal[idx[i]]) + b"\xff"
        rows.append(bytes(row))
    return w, rows


def read_png(data):
    """An 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes) as rows of RGBA bytes."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    w, h, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), "only 8-bit RGBA, non-interlaced"
    raw, stride, rows, prev = zlib.decompress(idat), 4 * w, [], bytearray(4 * w)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    return w, rows


def render(svg_text, size):
    with tempfile.TemporaryDirectory() as scratch:
        source, target = os.path.join(scratch, "in.svg"), os.path.join(scratch, "out.png")
        with open(source, "w") as f:
            f.write(svg_text)
        subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), "--output", target, source],
                       check=True)
        with open(target, "rb") as f:
            return read_png(f.read())


# ---- the icon file ----

def dib_image(size, rows):
    """BITMAPINFOHEADER, BGRA rows bottom-up, and the AND mask (set where fully transparent)."""
    pixels = bytearray()
    for row in reversed(rows):
        for x in range(size):
            r, g, b, a = row[4 * x:4 * x + 4]
            pixels += bytes((b, g, r, a))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x in range(size):
            if row[4 * x + 3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def ico_file(images):
    """images: (size, rows) from the smallest up; 256 pixels goes in as PNG."""
    blobs = [make_images.png_file(size, size, rows) if size == 256 else dib_image(size, rows)
             for size, rows in images]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for (size, _), blob in zip(images, blobs):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    return bytes(out)


# ---- the four icons ----

def program_icon():
    with open(SCALABLE) as f:
        scalable = f.read()
    with open(APP_48) as f:
        drawn_48 = f.read()
    pixel = {16: make_images.app_picture(make_images.APP_16), 32: make_images.app_picture(make_images.APP_32)}
    images = []
    for size in SIZES:
        if size in pixel:
            images.append(from_pixel_drawing(pixel[size]))
        else:
            images.append(render(drawn_48 if size == 48 else scalable, size))
    return images


def tray_icon(name):
    with open(TRAY_SVG) as f:
        svg = f.read()
    for drawn, wanted in zip(TRAY_SVG_GROUND, make_images.GROUNDS[name]):
        svg = svg.replace(drawn, wanted)
    doubled = make_images.tray_picture(name)[0]
    pixel_16 = make_images.from_art(make_images.TRAY_16, make_images.tray_legend(name))
    images = []
    for size in SIZES:
        if size == 16:
            images.append(from_pixel_drawing((16, 16) + pixel_16[1:]))
        elif size == 32:
            images.append(from_pixel_drawing(doubled))
        else:
            images.append(render(svg, size))
    return images


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "resources", "images", "win32")
    os.makedirs(outdir, exist_ok=True)
    icons = {"quillon": program_icon()}
    for name in make_images.GROUNDS:
        icons[name] = tray_icon(name)
    for name, images in icons.items():
        assert [size for size, _ in images] == list(SIZES), name
        with open(os.path.join(outdir, name + ".ico"), "wb") as f:
            f.write(ico_file(images))


if __name__ == "__main__":
    main()

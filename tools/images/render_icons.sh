#!/bin/sh
# Renders the program icon's larger sizes in the desktop's icon theme from their SVG drawings:
#   render_icons.sh [THEMEDIR]      (default: resources/icons/hicolor)
# 48 and 64 pixels each have a drawing of their own, its edges on that size's pixels; 128
# pixels is the scalable icon itself, drawn on a 128 unit grid. 16 and 32 pixels are the pixel
# drawings of make_images.py (its --hicolor). The PNGs are committed, so a build needs none of
# this; rendering needs rsvg-convert (Debian's librsvg2-bin).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
theme=${1:-$here/../../resources/icons/hicolor}
scalable=$here/../../resources/icons/hicolor/scalable/apps/quillon.svg

render() {
    mkdir -p "$theme/$1x$1/apps"
    rsvg-convert --width "$1" --height "$1" --output "$theme/$1x$1/apps/quillon.png" "$2"
}

render 48 "$here/quillon-48.svg"
render 64 "$here/quillon-64.svg"
render 128 "$scalable"

#!/bin/sh
# Renders res/icon.svg into res/Quorvane.ico: seven square images, the
# 256 px one stored as PNG (Vista and later read it so, and it keeps the
# file small), the others as 32-bit BMP entries with alpha for older
# shells and for LoadIconMetric's exact small and large sizes.
# The .ico is committed, so building the program needs neither tool;
# run this again after editing the SVG.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
svg="$root/res/icon.svg"
ico="$root/res/Quorvane.ico"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 256 128 64 48 32 24 16; do
    rsvg-convert --width="$size" --height="$size" --format=png \
        --output="$work/$size.png" "$svg"
done

# The order of the arguments is the order of the entries in the file.
icotool --create --output="$ico" \
    --raw="$work/256.png" \
    "$work/128.png" "$work/64.png" "$work/48.png" \
    "$work/32.png" "$work/24.png" "$work/16.png"

icotool --list "$ico"
